// lumetra --report --watch: after the walk, the site's folders are watched
// with the tree windows' directory watchers; each batch of changes has the
// site walked again, which examines again what the changes reach, and only
// the rows whose state or reason changed are printed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "browser/node_field.h"
#include "browser/report_formats.h"

namespace corvane::browser {

// What the watch keeps of a printed row between walks.
struct WatchedRow {
  std::string state;  // its states and its reason
  bool problem = false;
  std::string line;  // the row as printed, kept for a problem row only (to say when it went)
};

enum class RowChange { New, Fixed, Changed };

// How a row changed since the last walk (`before` null: it was not there);
// none when it did not, or when with `onlyProblems` neither side is a problem.
std::optional<RowChange> ChangeOf(const WatchedRow* before, const WatchedRow& now, bool onlyProblems);

// A change as printed: JSON rows get "change" first, text rows "new: ",
// "fixed: " or "changed: " before them.
std::string ChangeLine(RowChange change, std::string_view line, ReportFormat format);

// The rows of the walks of one watch. A row is known by the links that lead
// from the root down to it, each with its number among equal links of its
// page; each such way gets a number once, kept for every later walk.
class WatchedWalks {
 public:
  WatchedWalks(ReportFormat format, NodeField view, bool onlyProblems);

  // Takes the rows of one walk, handing each on to `forward` (may be null)
  // as it comes; with the options' --only problems, the problem rows alone.
  class Recorder : public RowFormatter {
   public:
    Recorder(WatchedWalks& walks, RowFormatter* forward);
    void Begin(std::string& out) override;
    void Row(std::string& out, const ReportRow& row) override;
    void End(std::string& out, const ReportSummary& summary) override;

   private:
    struct Level {
      uint64_t way = 0;
      std::unordered_map<std::string, unsigned> links;  // met below it, and how often
    };
    WatchedWalks& walks_;
    RowFormatter* forward_;
    std::vector<Level> path_;
    std::unordered_map<uint64_t, WatchedRow> rows_;
    std::string changes_;
    friend class WatchedWalks;
  };

  // Ends the recorder's walk: the lines of what changed since the last one
  // (the changed rows in walk order, then the problems that went), each with
  // its line feed. The first walk is what later ones are compared with.
  std::string Finish(Recorder& recorder);

 private:
  uint64_t WayOf(uint64_t parent, std::string_view link, unsigned number);

  std::unique_ptr<RowFormatter> own_;
  ReportFormat format_;
  bool onlyProblems_;
  bool first_ = true;
  std::unordered_map<std::string, uint64_t> ways_;
  std::unordered_map<uint64_t, WatchedRow> rows_;  // of the last walk
};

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
