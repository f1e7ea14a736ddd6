// Starting programs: the old start call (a command line and a show value in,
// an instance handle or an error code below 32 out) over posix_spawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"

namespace corvane::scheduler {

inline constexpr unsigned kFirstInstanceHandle = 32;  // codes below are errors
inline constexpr unsigned kFileNotFound = 2;
inline constexpr unsigned kPathNotFound = 3;
inline constexpr unsigned kInsufficientMemory = 8;
inline constexpr unsigned kInvalidExe = 11;

struct LaunchResult {
  unsigned errorCode = 0;  // 0 when started; otherwise the start call's code (1..31)
  uint16_t instance = 0;   // the started program's handle, when started
  int pid = -1;
  int exitFd = -1;  // readable once the program has ended (-1: cannot be watched)
  bool started() const { return errorCode == 0; }
};

class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  virtual LaunchResult Launch(std::string_view commandLine, int show) = 0;
};

// The text of a start call's error code ("" for the codes without one).
std::string StartErrorText(unsigned code);

// The nearest start-call code for an errno of posix_spawn.
unsigned StartErrorCode(int error, const std::string& program);

// Runs programs with posix_spawn (PATH lookup for bare names), standard input
// from /dev/null, in a process group of their own. The show value has no
// meaning to programs here and is not passed on.
class SpawnLauncher : public ProgramLauncher {
 public:
  LaunchResult Launch(std::string_view commandLine, int show) override;
};

// Reaps a program started by SpawnLauncher; closes its exit descriptor.
void ReapProgram(int pid, int exitFd);

// Runs argv and waits at most timeoutMs for it; true when it exited with 0.
// A program still running at the limit is sent SIGTERM and counts as failed.
bool RunAndWait(const std::vector<std::string>& argv, int timeoutMs);

}  // namespace corvane::scheduler
