/*
 * Runs a program for a test: feeds its input, gathers its output and ends it if it takes too long.
 * The StartedProgram constructor sets up pipes or terminals, spawns the program, writes the input
 * and starts a thread on Collect(). Collect() fulfils a promise once the output has closed; Wait()
 * waits for that, reaps the program, joins the thread and only then takes the text. RunProgram
 * does both steps in one call. The functions at the end pick library names out of a loader trace.
 */
#include "platform/testsupport/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace corvane::testing {

namespace {

// How often the collector looks whether it was told to stop.
constexpr int kCollectorPollMs = 50;
// How long a program whose output has closed is given to be reaped between looks.
constexpr auto kReapPoll = std::chrono::milliseconds(1);

// Resets the descriptor to -1, so closing it again does nothing and cannot hit a number that has
// since been reused.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Both ends close with the programs the test starts next, never inside them.
void Pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

// openpty has no close-on-exec option, so the flag is set on both ends afterwards.
void Terminal(int& ours, int& theirs) {
  if (::openpty(&ours, &theirs, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  ::fcntl(ours, F_SETFD, FD_CLOEXEC);
  ::fcntl(theirs, F_SETFD, FD_CLOEXEC);
}

// Without a '=', find gives npos and the whole entry is the name.
std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The test's environment with `given` put over it.
std::vector<std::string> Environment(const std::vector<std::string>& given) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    // An inherited entry is dropped when the caller gives one of the same name. With both present,
    // a program would usually see the first, which is the inherited one.
    const std::string_view name = NameOf(*e);
    if (std::none_of(given.begin(), given.end(), [name](const std::string& g) { return NameOf(g) == name; }))
      entries.emplace_back(*e);
  }
  entries.insert(entries.end(), given.begin(), given.end());
  return entries;
}

// The pointers lead into the strings of `words`, which must stay alive and unchanged until the
// spawn. The closing null is what ends argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

StartedProgram::StartedProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const ProgramSetup& setup) {
  // The child's ends, closed here once it has them.
  int childIn = -1, childOut = -1, childErr = -1;
  // The destructor does not run when a constructor throws, so each failure below has to close the
  // descriptors itself.
  auto closeAll = [&] {
    for (int* fd : {&childIn, &childOut, &childErr, &inputFd_, &outputFds_[0], &outputFds_[1]}) CloseFd(*fd);
  };
  try {
    if (setup.inputKind == Input::Terminal) {
      Terminal(inputFd_, childIn);
    } else {
      int p[2];
      Pipe(p);
      childIn = p[0];
      inputFd_ = p[1];
    }
    switch (setup.output) {
      case Output::Pipes:
      case Output::ReaderGone: {
        int out[2], err[2];
        Pipe(out);
        outputFds_[0] = out[0];
        childOut = out[1];
        Pipe(err);
        outputFds_[1] = err[0];
        childErr = err[1];
        // With no reader left, the program's writes to stdout fail or raise SIGPIPE; its stderr is
        // still collected.
        if (setup.output == Output::ReaderGone) CloseFd(outputFds_[0]);
        break;
      }
      case Output::Terminal: Terminal(outputFds_[0], childOut); break;
      // childOut and childErr stay at -1, so nothing is redirected and the program writes to the
      // test's own output.
      case Output::Inherited: break;
    }
  } catch (...) {
    closeAll();
    throw;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 lose the close-on-exec flag, so the program keeps these while the
  // originals close.
  posix_spawn_file_actions_adddup2(&actions, childIn, STDIN_FILENO);
  if (childOut >= 0) posix_spawn_file_actions_adddup2(&actions, childOut, STDOUT_FILENO);
  // On a terminal both go to the one the output went to.
  if (childErr >= 0 || setup.output == Output::Terminal)
    posix_spawn_file_actions_adddup2(&actions, childErr >= 0 ? childErr : childOut, STDERR_FILENO);
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> env = Environment(setup.env);
  std::vector<char*> argv = Pointers(words);
  std::vector<char*> envp = Pointers(env);
  // posix_spawn returns the error number itself. It takes the program as a path and does not
  // search PATH.
  const int spawned = posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // As long as this process held a write end, the collector would never see the output end.
  CloseFd(childIn);
  CloseFd(childOut);
  CloseFd(childErr);
  if (spawned != 0) {
    pid_ = 0;
    closeAll();
    throw std::runtime_error("cannot start " + words[0]);
  }

  if (!setup.input.empty() && ::write(inputFd_, setup.input.data(), setup.input.size()) < 0) {
    // The program may already have ended without reading; what it printed still counts.
  }
  // A pipe ends the input here; a terminal stays open until the program ends, as a person's would.
  if (setup.inputKind == Input::Pipe) CloseFd(inputFd_);
  // Started last, because destroying a running std::thread through a later throw would terminate
  // the whole test.
  collector_ = std::thread([this] { Collect(); });
}

void StartedProgram::Collect() {
  // poll skips negative descriptors, so a stream that has closed needs no special case.
  pollfd fds[2] = {{outputFds_[0], POLLIN, 0}, {outputFds_[1], POLLIN, 0}};
  auto open = [&fds] { return fds[0].fd >= 0 || fds[1].fd >= 0; };
  while (open() && !stop_) {
    // The timeout brings the loop back to stop_ even when nothing arrives, for instance when a
    // grandchild still holds the output open after the program was killed.
    if (::poll(fds, 2, kCollectorPollMs) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up can come without POLLIN; it still needs the read below to find the end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        collected_[i].append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // The end of a pipe, or EIO from a terminal nobody holds any more.
        CloseFd(outputFds_[i]);
        fds[i].fd = -1;
      }
    }
  }
  // Set on every way out of the loop, since Wait() may be waiting for it.
  allCollected_.set_value();
}

void StartedProgram::Signal(int signalNumber) const {
  // Once reaped, the process number may belong to another process, so no signal is sent.
  if (pid_ > 0 && !reaped_) ::kill(pid_, signalNumber);
}

ProgramResult StartedProgram::Wait(std::chrono::milliseconds timeLimit) {
  ProgramResult result;
  // A second call gives an empty result. It also keeps get_future below to one call, as a second
  // would throw.
  if (pid_ <= 0 || reaped_) return result;
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  // Output still open at the deadline counts as a timeout, even if the program itself has ended.
  bool killed = allCollected_.get_future().wait_until(deadline) != std::future_status::ready;
  int status = 0;
  // Closed output does not mean the program has ended, so it gets the rest of the same deadline to
  // exit.
  while (!killed && ::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      killed = true;
    } else {
      std::this_thread::sleep_for(kReapPoll);
    }
  }
  if (killed) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  reaped_ = true;
  stop_ = true;
  // The thread uses the descriptors and the collected text, so it must be finished before they are
  // closed and moved.
  collector_.join();
  CloseFd(inputFd_);
  for (int& fd : outputFds_) CloseFd(fd);
  if (!killed) {
    // A death by signal follows the shell's custom: SIGTERM, 15, gives 143. After a timeout both
    // fields keep their defaults, but the output so far is still returned.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  result.out = std::move(collected_[0]);
  result.err = std::move(collected_[1]);
  return result;
}

StartedProgram::~StartedProgram() {
  // For a program nobody waited for: it is killed and reaped so that it does not outlive the test
  // object.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  stop_ = true;
  if (collector_.joinable()) collector_.join();
  CloseFd(inputFd_);
  for (int& fd : outputFds_) CloseFd(fd);
}

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const ProgramSetup& setup, std::chrono::seconds timeLimit) {
  StartedProgram started(program, args, setup);
  return started.Wait(timeLimit);
}

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input, Input kind, std::chrono::seconds timeLimit) {
  ProgramSetup setup;
  setup.input = input;
  setup.inputKind = kind;
  return RunProgram(program, args, setup, timeLimit);
}

std::vector<std::string> LoadedLibraries(const std::string& err) {
  // Each library's first line reads "PID:\tfile=NAME [NAMESPACE];  needed by ..."
  // or "...;  dynamically loaded by ...".
  std::vector<std::string> libraries;
  std::string_view rest = err;
  constexpr std::string_view kFile = "\tfile=";
  // Each search starts after the last match. From "12:\tfile=libm.so.6 [0];  needed by ..." it
  // takes "libm.so.6", the text up to " [".
  for (std::size_t at = rest.find(kFile); at != std::string_view::npos; at = rest.find(kFile)) {
    rest.remove_prefix(at + kFile.size());
    const std::size_t end = rest.find(" [");
    if (end == std::string_view::npos) break;
    std::string name(rest.substr(0, end));
    // Repeats are dropped and the order of first appearance is kept.
    if (std::find(libraries.begin(), libraries.end(), name) == libraries.end()) libraries.push_back(std::move(name));
  }
  return libraries;
}

bool LoadsLibrary(const std::vector<std::string>& libraries, std::string_view stem) {
  // Only the file name is compared, and only its beginning: "libssl" matches
  // "/usr/lib/libssl.so.3", and it would match "libssl3.so" too.
  return std::any_of(libraries.begin(), libraries.end(), [stem](const std::string& path) {
    return std::filesystem::path(path).filename().string().starts_with(stem);
  });
}

}  // namespace corvane::testing
