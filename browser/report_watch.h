// lumetra --report --watch: after the walk, the site's folders are watched
// with the tree windows' directory watchers; each batch of changes has the
// tree examined again where it changed (a walk over the kept tree makes each
// node current, as a refresh of the windows does), and only the rows whose
// state or reason changed are printed.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "browser/node_field.h"
#include "browser/report_formats.h"

namespace corvane::browser {

// One printed row as the watch compares it.
struct WatchedRow {
  std::string key;    // the links from the root down to it, each with its number among equal ones
  std::string state;  // its states and its reason
  bool problem = false;
  std::string line;  // the row as printed, without its line feed
};

// Records the rows a walk prints, each as `format` prints it, and hands
// each on to `forward` (may be null) to print as usual; with `onlyProblems`
// only the problem rows.
class RowRecorder : public RowFormatter {
 public:
  RowRecorder(ReportFormat format, NodeField view, bool onlyProblems, RowFormatter* forward);
  void Begin(std::string& out) override;
  void Row(std::string& out, const ReportRow& row) override;
  void End(std::string& out, const ReportSummary& summary) override;
  std::vector<WatchedRow> TakeRows() { return std::move(rows_); }

 private:
  struct Level {
    std::string key;
    std::vector<std::pair<std::string, unsigned>> seen;  // links met below it, and how often
  };
  std::unique_ptr<RowFormatter> own_;
  bool onlyProblems_;
  RowFormatter* forward_;
  std::vector<Level> path_;
  std::vector<WatchedRow> rows_;
};

enum class RowChange { New, Fixed, Changed };

struct ChangedRow {
  RowChange change;
  const WatchedRow* row;
};

// What a new walk changed: its rows that are new or whose state or reason
// changed (fixed: a problem no longer), in its order; then the problem rows
// of the old walk that are gone (fixed). With `onlyProblems`, only changes
// of which one side is a problem.
std::vector<ChangedRow> ChangedRows(const std::vector<WatchedRow>& before, const std::vector<WatchedRow>& after,
                                    bool onlyProblems);

// A change as printed: JSON rows get "change" first, text rows "new: ",
// "fixed: " or "changed: " before them.
std::string ChangeLine(const ChangedRow& changed, ReportFormat format);

// Said once when the system refuses a watch.
inline constexpr const char* kWatchLimitText =
    "not every folder of the site is watched for changes: the system's limit of watches is reached "
    "(raise fs.inotify.max_user_watches)";

// Waits for changes below `folders` and runs `refresh` once for each batch
// (changes that follow each other within kSettleTime are one batch: an
// editor's save writes a temporary file and renames it), until `stopped`
// says so or `refresh` answers false. While it waits it wakes for nothing
// else: the watchers' threads never get `endingSignals`, which interrupt the
// wait. `watching` runs once every watcher has started; `limitReached` (on
// a watcher's thread) when the system refused a watch.
inline constexpr int kSettleMilliseconds = 200;
struct WatchHooks {
  std::function<void()> watching;
  std::function<bool()> refresh;
  std::function<void()> limitReached;
};
void WatchFolders(const std::vector<std::string>& folders, std::span<const int> endingSignals, bool (*stopped)(),
                  const WatchHooks& hooks);

}  // namespace corvane::browser
