// Horlo's program state and the operations that every face of it shares:
// problem reports, the log writer, the task table, the one-minute tick, the
// meta tasks, and enabling and disabling. No window code: the windows hand
// in a Desktop for boxes, beeps and printing.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scheduler/due.h"
#include "scheduler/launcher.h"
#include "scheduler/log_file.h"
#include "scheduler/options.h"
#include "scheduler/profile.h"
#include "scheduler/task.h"
#include "scheduler/task_store.h"

namespace corvane::scheduler {

using OwnerWindow = void*;  // the window that owns a box; nullptr for none

enum class BoxIcon { Stop, Question, Information, Exclamation };
enum class BoxButtons { Ok, OkCancel };

// What the scheduler asks of the user's session. Every box has the caption
// "Horlo".
class Desktop {
 public:
  virtual ~Desktop() = default;
  // True when the user chose OK.
  virtual bool MessageBox(OwnerWindow owner, std::string_view text, BoxIcon icon, BoxButtons buttons) = 0;
  virtual void Beep() = 0;
  // A line was logged: an open log window repaints.
  virtual void LogChanged() {}
  // Prints the log on the printer that WIN.INI's `device` names.
  virtual void PrintLog(OwnerWindow /*owner*/, const std::string& /*deviceName*/, const std::string& /*driver*/,
                        const std::string& /*port*/) {}
  // The wait cursor while the task table loads.
  virtual void SetBusyCursor(bool /*busy*/) {}
  // The flash flag was set: the icon is to flash.
  virtual void FlashRequested() {}
  // A started program can be watched for its end through exitFd.
  virtual void WatchProgram(int /*pid*/, int /*exitFd*/) {}
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::tm LocalNow() = 0;
};

class SystemClock : public Clock {
 public:
  std::tm LocalNow() override;
};

// The wallpaper and session-end commands of the meta tasks.
class SessionActions {
 public:
  virtual ~SessionActions() = default;
  virtual bool ChangeWallpaper(const std::string& file) = 0;
  virtual void RestartSession() = 0;
};

inline constexpr char kMetaTaskNames[6][18] = {"#print_log",    "#purge_log",       "#message",
                                               "#change_paper", "#restart_windows", "#log_entry"};
inline constexpr int kMetaTaskCount = 6;
// Index of a meta task name (compared without case), or -1.
int MetaTaskIndex(std::string_view title);

struct SchedulerServices {
  std::filesystem::path directory;  // Horlo's directory: HORLO.INI, WIN.INI
  Desktop* desktop = nullptr;
  Clock* clock = nullptr;
  ProgramLauncher* launcher = nullptr;
  SessionActions* session = nullptr;
  int windowsMinor = 1;                // 0 takes the old platform's 3.0 paths
  std::filesystem::path logDirectory;  // the log's, when its name has no folder; empty: `directory`
};

class Scheduler : public ProblemReporter {
 public:
  explicit Scheduler(const SchedulerServices& services);

  const ProfileFile& horloIni() const { return horloIni_; }
  const ProfileFile& winIni() const { return winIni_; }
  const std::filesystem::path& directory() const { return directory_; }
  Options& options() { return options_; }
  const Options& options() const { return options_; }
  int windowsMinor() const { return windowsMinor_; }
  Desktop& desktop() { return *desktop_; }
  Clock& clock() { return *clock_; }

  // Settings read afresh from HORLO.INI.
  void ReadOptions();

  // Problems: a box and a beep when ErrorLevel is 0 or the kind is Stop, the
  // flash flag at ErrorLevel 1; logged when logging is on.
  void ReportProblem(std::string_view text, ProblemKind kind) override;
  void WarningBox(std::string_view text) override;

  // Appends a line whatever `Logging` says; a box when the file won't open.
  bool WriteLogLine(std::string_view text);
  // WriteLogLine when logging is on.
  void Log(std::string_view text);
  std::string LogFilePath() const;
  std::filesystem::path LogFile() const;

  // The task table (nullopt while no task is loaded) and its reload.
  const std::optional<TaskTable>& table() const { return table_; }
  std::size_t taskCount() const { return table_ ? table_->size() : 0; }
  void ReloadTasks();
  bool SaveTask(const TaskEntry& task);
  // False, after reporting it, when the line could not be removed; then
  // nothing is logged as deleted.
  bool DeleteTask(std::string_view title);
  // A setting that could not be written to HORLO.INI is a problem to report;
  // answers `written`.
  bool CheckSaved(bool written, std::string_view key);

  // The start sequence's own steps (the window does boxes and timers).
  void Begin();
  void End();

  // Timer 1: a tick unless disabled or a tick is already running.
  void OnTickTimer(OwnerWindow active);
  void RunTick(OwnerWindow owner);
  void StartTask(OwnerWindow owner, const ScheduledTask& task);
  void RunMetaTask(OwnerWindow owner, const ScheduledTask& task);
  bool busy() const { return busy_; }
  std::optional<int> previousMinute() const { return previousMinute_; }

  // The platform reported a change of WIN.INI; waits for a running tick.
  void OnWinIniChanged();

  void SetEnabled(bool enable);

  // Flags of the icon and the log window.
  bool flash() const { return flash_; }
  void ClearFlash() { flash_ = false; }
  bool ShouldFlash() const { return flash_ && options_.errorLevel != static_cast<int>(ErrorLevel::Off); }
  bool logChanged() const { return logChanged_; }
  void ClearLogChanged() { logChanged_ = false; }

  // Deletes the log file, logging or reporting the result.
  bool PurgeLog();

  // The log's lines, shared by the log window and printing; a failure is
  // reported and answers nullptr (and holds no share).
  std::shared_ptr<const std::vector<std::string>> LoadLogLines();
  void ReleaseLogLines() { logLines_.Release(); }
  int logLineUsers() const { return logLines_.users(); }

  // A program that a task started has ended.
  void ProgramExited(int pid);
  const InstanceTable& instances() const { return instances_; }

 private:
  std::filesystem::path directory_;
  std::filesystem::path logDirectory_;
  ProfileFile horloIni_;
  ProfileFile winIni_;
  Desktop* desktop_;
  Clock* clock_;
  ProgramLauncher* launcher_;
  SessionActions* session_;
  int windowsMinor_;

  Options options_;
  std::optional<TaskTable> table_;
  std::optional<int> previousMinute_;
  bool busy_ = false;
  bool ended_ = false;  // End() ran, perhaps under a box of a running tick
  bool reloadWhenIdle_ = false;
  bool flash_ = false;
  bool logChanged_ = false;
  InstanceTable instances_;
  SharedLogLines logLines_;
  struct StartedProgram {
    uint16_t instance;
    int exitFd;
    std::string title;
  };
  std::map<int, StartedProgram> started_;
};

}  // namespace corvane::scheduler
