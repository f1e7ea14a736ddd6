#include "scheduler/scheduler.h"

#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "platform/ascii_case.h"
#include "scheduler/horlo_paths.h"
#include "scheduler/print_plan.h"

namespace corvane::scheduler {

namespace {

// In TimeKey's count this is 11:06, as 11 * 60 + 6 = 666.
constexpr int kDaemonTimeKey = 666;
constexpr char kDaemonText[] =
    "\n\nThe God in heaven have mercy upon those mere mortals\n"
    "who dare to venture beyond this milestone, as this machine is posessed by\n"
    "the daemon of which it will not be deliverd...\n\n";

// The order must match kMetaTaskNames: MetaTaskIndex returns a position in that array and
// RunMetaTask switches on it.
enum MetaTask { kPrintLog, kPurgeLog, kMessage, kChangePaper, kRestartWindows, kLogEntry };

std::string Quoted(std::string_view before, std::string_view name, std::string_view after) {
  std::string text(before);
  text += '`';
  text += name;
  text += '\'';
  text += after;
  return text;
}

}  // namespace

std::tm SystemClock::LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

int MetaTaskIndex(std::string_view title) {
  for (int i = 0; i < kMetaTaskCount; ++i)
    if (EqualsNoCase(title, kMetaTaskNames[i])) return i;
  return -1;
}

Scheduler::Scheduler(const SchedulerServices& s)
    : directory_(s.directory),
      logDirectory_(s.logDirectory.empty() ? s.directory : s.logDirectory),
      horloIni_(s.directory / kHorloIniName),
      winIni_(s.directory / kWinIniName),
      desktop_(s.desktop),
      clock_(s.clock),
      launcher_(s.launcher),
      session_(s.session),
      windowsMinor_(s.windowsMinor) {
  ReadOptions();
}

void Scheduler::ReadOptions() { options_ = Options::Load(horloIni_); }

void Scheduler::ReportProblem(std::string_view text, ProblemKind kind) {
  // A Warning at a level that is neither Loud nor Soft goes to the log alone. The log line follows
  // the box, so it is dropped if End ran while the box was open.
  if (options_.errorLevel == static_cast<int>(ErrorLevel::Loud) || kind == ProblemKind::Stop) {
    desktop_->Beep();
    desktop_->MessageBox(nullptr, text, kind == ProblemKind::Stop ? BoxIcon::Stop : BoxIcon::Exclamation,
                         BoxButtons::Ok);
  } else if (options_.errorLevel == static_cast<int>(ErrorLevel::Soft)) {
    flash_ = true;
    desktop_->FlashRequested();
  }
  Log(text);
}

void Scheduler::WarningBox(std::string_view text) {
  desktop_->MessageBox(nullptr, text, BoxIcon::Exclamation, BoxButtons::Ok);
}

std::string Scheduler::LogFilePath() const { return scheduler::LogFilePath(options_.logFileName, logDirectory_); }

std::filesystem::path Scheduler::LogFile() const { return NativePath(LogFilePath()); }

bool Scheduler::WriteLogLine(std::string_view text) {
  if (!AppendToFile(LogFile(), FormatLogLine(clock_->LocalNow(), text))) {
    desktop_->MessageBox(nullptr, "Not good. Couldn't open your log file.", BoxIcon::Exclamation, BoxButtons::Ok);
    return false;
  }
  logChanged_ = true;
  desktop_->LogChanged();
  return true;
}

void Scheduler::Log(std::string_view text) {
  // The end line is the last: a box the ending dismissed logs nothing after it.
  if (options_.logging && !ended_) WriteLogLine(text);
}

void Scheduler::ReloadTasks() {
  // The table is empty while loading shows its boxes. A tick in that time returns before it
  // touches previousMinute_, so the next one still starts from the older minute.
  table_.reset();
  desktop_->SetBusyCursor(true);
  table_ = LoadTasks(horloIni_, winIni_, options_.warning, *this);
  desktop_->SetBusyCursor(false);
}

bool Scheduler::SaveTask(const TaskEntry& task) { return SaveTaskLine(horloIni_, task); }

// Changes the file only; the task stays in the table until ReloadTasks.
bool Scheduler::DeleteTask(std::string_view title) {
  // On a full disk the line stays, and a one-shot task would run again.
  if (!RemoveTaskLine(horloIni_, title)) {
    ReportProblem(Quoted("Couldn't delete task ", title, " from HORLO.INI."), ProblemKind::Warning);
    return false;
  }
  Log(Quoted("Task ", title, " deleted."));
  return true;
}

bool Scheduler::CheckSaved(bool written, std::string_view key) {
  if (!written) ReportProblem("Couldn't save " + std::string(key) + " in HORLO.INI.", ProblemKind::Warning);
  return written;
}

void Scheduler::Begin() {
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  std::filesystem::create_directories(logDirectory_, ec);
  ReadOptions();
  Log("* Horlo started. *");
  flash_ = false;
  ReloadTasks();
}

void Scheduler::End() {
  // Must precede ended_, which silences Log.
  Log("* Horlo terminated. *");
  ended_ = true;
  table_.reset();
  for (auto& [pid, program] : started_) ReapProgram(pid, program.exitFd);
  started_.clear();
}

// busy_ turns away a timer that fires while a task's box is open; that tick is dropped, not
// queued.
void Scheduler::OnTickTimer(OwnerWindow active) {
  if (!options_.enable || busy_) return;
  busy_ = true;
  RunTick(active);
  busy_ = false;
  // However many WIN.INI notices came during the tick, they cost one reload.
  if (reloadWhenIdle_) {
    reloadWhenIdle_ = false;
    ReloadTasks();
  }
}

void Scheduler::OnWinIniChanged() {
  if (busy_) {
    reloadWhenIdle_ = true;
    return;
  }
  ReloadTasks();
}

void Scheduler::RunTick(OwnerWindow owner) {
  if (!table_) return;
  std::tm now = clock_->LocalNow();
  int nowMinute = MinuteOfDay(now);
  // The first tick has no earlier minute, so it passes the current one as both ends.
  if (!previousMinute_) previousMinute_ = nowMinute;
  int previous = *previousMinute_;
  // Stored before the tasks start: if a box opened at 9:03 is closed at 9:10, the next tick still
  // counts from 9:03, minute 543.
  previousMinute_ = nowMinute;

  // The tasks are copied out: a task's box runs the message loop, and what
  // happens there may reload the table.
  std::vector<ScheduledTask> due;
  for (std::size_t index : DueTasks(*table_, previous, now)) due.push_back((*table_)[index]);
  std::vector<std::string> oneShots;
  for (const ScheduledTask& task : due) {
    // The program may end under a task's box: the tasks after it stay unstarted.
    if (ended_) break;
    StartTask(owner, task);
    // Noted even if the launch failed, as StartTask returns no result.
    if (task.oneShot) oneShots.push_back(task.title);
  }
  if (oneShots.empty()) return;
  // Runs even after End, so a one-shot task that was already started does not come back at the
  // next start of the program.
  for (auto it = oneShots.rbegin(); it != oneShots.rend(); ++it) DeleteTask(*it);
  if (!ended_) ReloadTasks();
}

void Scheduler::StartTask(OwnerWindow owner, const ScheduledTask& task) {
  // An hourly key is the bare minute, so 666 means 11:06 only for the other periods.
  if (task.timeKey == kDaemonTimeKey && task.period != kHourly) Log(kDaemonText);
  if (IsMetaTitle(task.title)) {
    RunMetaTask(owner, task);
    return;
  }
  LaunchResult result = launcher_->Launch(task.command, task.show);
  if (!result.started()) {
    ReportProblem(StartErrorText(result.errorCode) + " while attempting to execute task " + task.title + ".",
                  ProblemKind::Warning);
    return;
  }
  Log(Quoted("Task ", task.title, " successfully started."));
  if (!instances_.Insert(result.instance)) {
    desktop_->MessageBox(nullptr, "Task handle hash table full. This isn't good.", BoxIcon::Exclamation,
                         BoxButtons::Ok);
    // Instance 0 marks a program without a slot: ProgramExited still reaps it, but frees no slot
    // and logs no completion.
    if (result.pid > 0) started_[result.pid] = StartedProgram{0, result.exitFd, task.title};
  } else if (result.pid > 0) {
    started_[result.pid] = StartedProgram{result.instance, result.exitFd, task.title};
  }
  // The watch begins after the entry is in started_, so an end reported at once finds its pid.
  if (result.pid > 0 && result.exitFd >= 0) desktop_->WatchProgram(result.pid, result.exitFd);
}

void Scheduler::ProgramExited(int pid) {
  auto it = started_.find(pid);
  if (it == started_.end()) return;
  StartedProgram program = it->second;
  // Erased before reaping, so a second report of the same pid returns early.
  started_.erase(it);
  ReapProgram(pid, program.exitFd);
  // The slot is freed whether or not logging is on, so the table never fills
  // up with programs that have long ended.
  bool known = program.instance != 0 && instances_.Remove(program.instance);
  if (known) Log(Quoted("Task ", program.title, " completed."));
}

void Scheduler::RunMetaTask(OwnerWindow owner, const ScheduledTask& task) {
  switch (MetaTaskIndex(task.title)) {
    case kPrintLog:
      if (auto device = ParseDeviceSetting(winIni_.GetString("windows", "device", ",,,")))
        desktop_->PrintLog(owner, device->name, device->driver, device->port);
      break;
    case kPurgeLog: PurgeLog(); break;
    case kMessage:
      desktop_->MessageBox(owner, task.command, BoxIcon::Information, BoxButtons::Ok);
      Log("Just did a meta task message box.");
      break;
    case kChangePaper:
      if (session_->ChangeWallpaper(task.command)) {
        Log("Wallpaper changed to " + task.command + ".");
        // The change is broadcast, and with it the notice that WIN.INI changed.
        OnWinIniChanged();
      } else {
        ReportProblem("Couldn't change wallpaper to " + task.command + ".", ProblemKind::Warning);
      }
      break;
    case kRestartWindows:
      Log("Restarting Windows...");
      session_->RestartSession();
      break;
    case kLogEntry: WriteLogLine(task.command); break;
    default: ReportProblem(task.title + ": Bad meta task.", ProblemKind::Warning); break;
  }
}

void Scheduler::SetEnabled(bool enable) {
  // Takes effect in memory even if the write fails; the next ReadOptions then brings back the
  // file's value.
  options_.enable = enable;
  CheckSaved(Options::WriteFlag(horloIni_, "Enable", enable), "Enable");
  Log(enable ? "* Horlo enabled. *" : "* Horlo disabled. *");
}

bool Scheduler::PurgeLog() {
  // A log that does not exist is reported as a failure too, because unlink fails on it.
  if (::unlink(LogFile().c_str()) != 0) {
    ReportProblem("Whooops. Couldn't purge that log file.", ProblemKind::Warning);
    return false;
  }
  // Logged after the unlink, or the line would vanish with the old log.
  Log("Log file purged.");
  return true;
}

// A result other than nullptr holds a share, to be given back with ReleaseLogLines.
std::shared_ptr<const std::vector<std::string>> Scheduler::LoadLogLines() {
  SharedLogLines::Failure failure;
  auto lines = logLines_.Acquire(LogFile(), failure);
  if (failure == SharedLogLines::Failure::CannotOpen)
    ReportProblem("Ooops. Couldn't open log file.", ProblemKind::Warning);
  else if (failure == SharedLogLines::Failure::NoMemory)
    ReportProblem("Uh oh. Not enough memory to load log file.", ProblemKind::Warning);
  return lines;
}

}  // namespace corvane::scheduler
