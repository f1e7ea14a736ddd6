// Runs a program of the build as a child process, the way a user's shell
// would, and collects what it printed.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvane::testing {

struct ProgramResult {
  // The exit code; 128 + the signal when a signal ended it, as a shell says;
  // -1 when it did not end by itself in time (it is then killed).
  int exitStatus = -1;
  std::string out;
  std::string err;
  // The signal that ended it; 0 when it exited (or was killed for its time).
  int signal = 0;
};

enum class Input { Pipe, Terminal };

enum class Output {
  Pipes,       // standard output and error each on a pipe, collected in out and err
  Terminal,    // both on one pseudo terminal, as a user's shell starts it; collected in out
  ReaderGone,  // standard output on a pipe whose reader has already gone (`| head`); error in err
  Inherited,   // the test's own standard output and error; nothing collected
};

struct ProgramSetup {
  // "NAME=value" entries that replace or add to the test's own environment.
  std::vector<std::string> env;
  // What it reads on standard input: a pipe ending after `input`, or a pseudo
  // terminal, open until it ends, so that it may ask questions.
  std::string input;
  Input inputKind = Input::Pipe;
  Output output = Output::Pipes;
};

// A program started and not waited for, so that a test can act on it (a
// signal, a connection) while it runs. Its output is collected on a thread of
// its own, so it never stalls on a full pipe. Killed when it goes out of scope
// still running.
class StartedProgram {
 public:
  // Throws std::runtime_error when it cannot be started.
  StartedProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const ProgramSetup& setup = {});
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signalNumber) const;
  // Waits for it to end and close its output, at most `timeLimit`; kills it
  // after that. Answers once; later calls answer an empty result.
  ProgramResult Wait(std::chrono::milliseconds timeLimit);

 private:
  void Collect();

  pid_t pid_ = 0;
  bool reaped_ = false;
  int inputFd_ = -1;             // our end of its input, while it stays open
  int outputFds_[2] = {-1, -1};  // our ends of what is collected: out, err
  std::string collected_[2];
  std::atomic<bool> stop_{false};
  std::promise<void> allCollected_;
  std::thread collector_;
};

// Runs `program` with `args` and the current environment; `input` is what it
// reads on standard input (a pipe, or a pseudo terminal so that it may ask
// questions). Killed after `timeLimit` if it has not ended.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input = "", Input kind = Input::Pipe,
                         std::chrono::seconds timeLimit = std::chrono::seconds(20));

// The same with an environment of its own and a choice of where its output goes.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const ProgramSetup& setup, std::chrono::seconds timeLimit = std::chrono::seconds(20));

// With this in a run's environment the dynamic loader names on standard
// error every library it loads, those the program links and those it loads
// later alike; LoadedLibraries reads them back from the run's error text.
inline constexpr const char* kTraceLoadedLibraries = "LD_DEBUG=files";
std::vector<std::string> LoadedLibraries(const std::string& err);
// Whether one of `libraries` has a file name that begins with `stem` ("libQt").
bool LoadsLibrary(const std::vector<std::string>& libraries, std::string_view stem);

}  // namespace corvane::testing
