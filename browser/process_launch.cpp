#include "browser/process_launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/ending_signals.h"

extern char** environ;

namespace corvane::browser {

struct ProcessRecord::Child {
  pid_t pid = -1;
  int pidfd = -1;  // -1 only where the kernel has no process descriptors
  bool reaped = false;
  ~Child() {
    if (pidfd >= 0) ::close(pidfd);
  }
};

namespace {

// A killed program gets this long to go before End gives up waiting.
constexpr int kKillWaitMs = 5000;
// What this program ignores or catches for itself is not the started one's affair.
constexpr std::array<int, 4> kStartedWithDefaultSignals = {SIGPIPE, SIGCHLD, SIGINT, SIGTERM};

using ChildPtr = std::shared_ptr<ProcessRecord::Child>;

// The C library's own wrappers lack C linkage in some versions; the calls
// themselves are plain.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSendSignal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

ExitWatch& CurrentExitWatch() {
  static ExitWatch watch;
  return watch;
}

// Every started program not yet collected, whether a record still names it or not.
std::vector<ChildPtr>& Unreaped() {
  static std::vector<ChildPtr> children;
  return children;
}

// Collects `child` when it has ended; true when it is gone.
bool TryReap(ProcessRecord::Child& child, bool wait) {
  if (child.reaped) return true;
  int status = 0;
  pid_t rc;
  do {
    rc = ::waitpid(child.pid, &status, wait ? 0 : WNOHANG);
  } while (rc < 0 && errno == EINTR);
  if (rc == child.pid || (rc < 0 && errno == ECHILD)) child.reaped = true;
  return child.reaped;
}

bool WaitForExit(const ProcessRecord::Child& child, int timeoutMs) {
  if (child.pidfd < 0) return false;
  pollfd p{child.pidfd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

void Signal(const ProcessRecord::Child& child, int sig) {
  if (child.pidfd >= 0) {
    PidfdSendSignal(child.pidfd, sig);
  } else if (!child.reaped) {
    // Only without process descriptors: an uncollected child's id cannot
    // have been given to another program yet.
    ::kill(child.pid, sig);
  }
}

}  // namespace

int ProcessRecord::pid() const { return child_ ? child_->pid : -1; }

bool ProcessRecord::Running() const {
  if (!child_ || child_->reaped) return false;
  if (child_->pidfd >= 0) return !WaitForExit(*child_, 0);
  return !TryReap(*child_, false);
}

void ProcessRecord::End() {
  if (child_ && !child_->reaped) {
    Signal(*child_, SIGTERM);
    if (!WaitForExit(*child_, kEndGraceMs)) {
      Signal(*child_, SIGKILL);
      WaitForExit(*child_, kKillWaitMs);
    }
    TryReap(*child_, child_->pidfd < 0);
  }
  child_.reset();
  ReapEndedChildren();
}

bool StartProcess(const ProcessStart& start, ProcessRecord* record, int* error) {
  ReapEndedChildren();
  auto fail = [error](int code) {
    if (error != nullptr) *error = code;
    return false;
  };
  if (start.program.empty() || start.argv.empty()) return fail(ENOENT);

  std::vector<char*> argv;
  argv.reserve(start.argv.size() + 1);
  for (const std::string& word : start.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (!start.workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, start.workingFolder.c_str());
  // Nothing of ours (the store, sockets, watches) goes with the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  StartWithDefaultSignals(attr, kStartedWithDefaultSignals, POSIX_SPAWN_SETSID);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, start.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(rc);

  auto child = std::make_shared<ProcessRecord::Child>();
  child->pid = pid;
  // Taken before anything could collect the child, so it names this program.
  child->pidfd = PidfdOpen(pid);
  Unreaped().push_back(child);
  if (record != nullptr) record->child_ = child;
  if (const ExitWatch& watch = CurrentExitWatch(); watch && child->pidfd >= 0) {
    const int own = ::fcntl(child->pidfd, F_DUPFD_CLOEXEC, 0);
    if (own >= 0) watch(own);
  }
  if (error != nullptr) *error = 0;
  return true;
}

void ReapEndedChildren() {
  auto& children = Unreaped();
  children.erase(
      std::remove_if(children.begin(), children.end(), [](const ChildPtr& child) { return TryReap(*child, false); }),
      children.end());
}

ExitWatch SetExitWatch(ExitWatch watch) {
  ExitWatch previous = std::move(CurrentExitWatch());
  CurrentExitWatch() = std::move(watch);
  return previous;
}

ToolProcessRecords& ToolProcesses() {
  static ToolProcessRecords records;
  return records;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindOnPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace corvane::browser
