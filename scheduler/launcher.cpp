/*
 * Starts programs as child processes and reports failures in the numbering of the old Windows
 * start errors. Launch returns at once with the pid, a 16-bit handle and a descriptor that tells
 * of the exit; ReapProgram later collects the child and closes that descriptor. RunAndWait does
 * the whole round itself, within a time limit. Both ways of starting share Spawn, which gives the
 * child its signals, input and process group.
 */
#include "scheduler/launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include "platform/ending_signals.h"

extern char** environ;

namespace corvane::scheduler {

namespace {

// The signals this program ignores, which the started one must not inherit.
constexpr std::array<int, 2> kStartedWithDefaultSignals = {SIGPIPE, SIGCHLD};

// The index is the error code, so the empty texts hold the places of codes without a message: 2
// gives "File not found" and 11 the invalid .EXE text.
constexpr std::array<const char*, 19> kStartErrorTexts = {
    "Out of memory",
    "",
    "File not found",
    "Path not found",
    "",
    "Attempt to dynamically link to a task",
    "Library requires separate data segments for each task",
    "",
    "Insufficient memory to start application",
    "",
    "Incorrect Windows version",
    "Invalid .EXE file (non-Windows .EXE or error in .EXE image)",
    "OS/2 application",
    "DOS 4.0 application",
    "Unknown .EXE type",
    "Attempt in protected (standard or 386 enhanced) mode to load an .EXE created for an "
    "earlier version of Windows",
    "Attempt to load a second instance of an .EXE containing multiple, writeable data segments",
    "Attempt in large-frame EMS mode to load a second instance of an application that links to "
    "certain nonshareable DLLs already in use",
    "Attempt in real mode to load an application marked for protected mode only",
};

// The descriptor becomes readable when the process ends, and the caller must close it. Callers
// have to cope with -1, where the system lacks the call or refuses it.
int OpenExitFd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

struct SpawnedChild {
  int error = 0;
  pid_t pid = -1;
};

SpawnedChild Spawn(const std::vector<std::string>& words) {
  SpawnedChild child;
  if (words.empty() || words.front().empty()) {
    child.error = ENOENT;
    return child;
  }
  std::vector<char*> argv;
  // argv borrows the strings of words, which must stay unchanged until the spawn call returns.
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Group 0 gives the child a process group of its own, so Ctrl+C in the terminal does not reach
  // it. This needs the POSIX_SPAWN_SETPGROUP flag passed on the next line.
  posix_spawnattr_setpgroup(&attr, 0);
  StartWithDefaultSignals(attr, kStartedWithDefaultSignals, POSIX_SPAWN_SETPGROUP);

  // A name without a slash is searched for in PATH; with one it is used as a path.
  bool bare = words.front().find('/') == std::string::npos;
  int rc = bare ? posix_spawnp(&child.pid, argv[0], &actions, &attr, argv.data(), environ)
                : posix_spawn(&child.pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The spawn functions return the error number instead of setting errno.
  if (rc != 0) {
    child.error = rc;
    child.pid = -1;
  }
  return child;
}

}  // namespace

std::string StartErrorText(unsigned code) { return code < kStartErrorTexts.size() ? kStartErrorTexts[code] : ""; }

unsigned StartErrorCode(int error, const std::string& program) {
  switch (error) {
    case ENOMEM:
    case EAGAIN:
    case E2BIG: return kInsufficientMemory;
    case ENOEXEC:
    case EACCES:
    case EISDIR:
    case ETXTBSY:
    case ELIBBAD: return kInvalidExe;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case ENOENT: {
      // A missing folder on the way is the old "path not found".
      std::filesystem::path path(program);
      std::error_code ec;
      // For "gone/app" with no folder "gone" the result is path not found; a bare "app" is file
      // not found. Passing ec keeps is_directory from throwing.
      if (program.find('/') != std::string::npos && path.has_parent_path() &&
          !std::filesystem::is_directory(path.parent_path(), ec))
        return kPathNotFound;
      return kFileNotFound;
    }
    default: return kFileNotFound;
  }
}

LaunchResult SpawnLauncher::Launch(std::string_view commandLine, int /*show*/) {
  std::vector<std::string> words = SplitProgramCommand(commandLine);
  SpawnedChild child = Spawn(words);
  LaunchResult result;
  if (child.pid < 0) {
    result.errorCode = StartErrorCode(child.error, words.empty() ? std::string() : words.front());
    return result;
  }
  result.pid = child.pid;
  // The old handles were 16-bit and never 0 (0 marks a free slot).
  result.instance = static_cast<uint16_t>(child.pid & 0xffff);
  // Pid 65536 has zero low bits and becomes 0xffff. Different pids can share a handle, so the full
  // pid is kept beside it.
  if (result.instance == 0) result.instance = 0xffff;
  result.exitFd = OpenExitFd(child.pid);
  return result;
}

void ReapProgram(int pid, int exitFd) {
  if (pid > 0) {
    int status = 0;
    // WNOHANG never blocks: a child still running is left uncollected, so call this once the child
    // has ended.
    while (waitpid(pid, &status, WNOHANG) < 0 && errno == EINTR) {
    }
  }
  if (exitFd >= 0) ::close(exitFd);
}

bool RunAndWait(const std::vector<std::string>& argv, int timeoutMs) {
  SpawnedChild child = Spawn(argv);
  if (child.pid < 0) return false;
  int fd = OpenExitFd(child.pid);
  bool finished = true;
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    // The deadline is fixed before the loop, so a signal does not lengthen the wait: of 5000 ms,
    // interrupted after 2000, 3000 remain.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int rc;
    do {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      rc = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
    } while (rc < 0 && errno == EINTR);
    finished = rc > 0;
    ::close(fd);
  }
  // The wait below follows even after a timeout, so that the ended child does not stay a zombie.
  // Without a descriptor finished stays true and the time limit does not apply.
  if (!finished) kill(child.pid, SIGTERM);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace corvane::scheduler
