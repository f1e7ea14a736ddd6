// Starting the programs Lumetra hands work to (tools, the browser, wizards),
// without a shell and without waiting for them:
//
//   ProcessStart start{"/srv/www/admin/sorvik", {"sorvik", "-r", "web1"}, "/srv/www/admin"};
//   ProcessRecord& sorvik = ToolProcesses().sorvik;
//   sorvik.End();                     // the previous instance, if any
//   StartProcess(start, &sorvik);
//
// The child gets its working folder from the start itself (our own current
// folder never changes), none of our descriptors but 0, 1 and 2, a session of
// its own (our terminal's signals do not reach it) and our environment. A
// record follows its program through a process descriptor taken at start, so
// ending it can never reach another program that was given the same id.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::browser {

struct ProcessStart {
  std::string program;            // the file to run (no PATH search here)
  std::vector<std::string> argv;  // its words, argv[0] first
  std::string workingFolder;      // "" runs it in our own current folder
};

class ProcessRecord {
 public:
  ProcessRecord() = default;
  ProcessRecord(const ProcessRecord&) = delete;
  ProcessRecord& operator=(const ProcessRecord&) = delete;

  bool empty() const { return child_ == nullptr; }
  int pid() const;
  // True while the program it names has not ended.
  bool Running() const;
  // Ends the program the record names and waits until it is gone (asked
  // politely first, then killed after kEndGraceMs), then clears the record.
  void End();
  // Forgets the program without ending it.
  void Clear() { child_.reset(); }

  struct Child;

 private:
  friend bool StartProcess(const ProcessStart&, ProcessRecord*, int*);
  std::shared_ptr<Child> child_;
};

// How long End waits after asking a program to end, before it kills it.
inline constexpr int kEndGraceMs = 2000;

// Starts `start`; the new program replaces what `record` held (null: no
// record kept). False when it could not be started; `error` gets the errno.
bool StartProcess(const ProcessStart& start, ProcessRecord* record = nullptr, int* error = nullptr);

// Collects every started program that has ended, so none stays a zombie.
// Runs by itself at each start and end; the windows also call it when a
// program's descriptor reports its end.
void ReapEndedChildren();

// Windows collect an ended program at once: the watch gets, for each
// program started, a descriptor of its own that becomes readable when the
// program ends, and closes it. Answers the previous watch.
using ExitWatch = std::function<void(int fd)>;
ExitWatch SetExitWatch(ExitWatch watch);

// The records shared by every window: the three tools, the browser preview
// and the last wizard (a wizard's record is overwritten, never ended).
struct ToolProcessRecords {
  ProcessRecord sorvik;
  ProcessRecord mapEditor;
  ProcessRecord serverAdmin;
  ProcessRecord browser;
  ProcessRecord wizard;
};
ToolProcessRecords& ToolProcesses();

// An executable file at `path`.
bool IsExecutableFile(const std::string& path);
// `name` looked up in the folders of $PATH, as the shell would find it;
// none when `name` is empty, holds a "/" or is found nowhere.
std::optional<std::string> FindOnPath(std::string_view name);

}  // namespace corvane::browser
