#include "platform/testsupport/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace corvane::testing {

namespace {

void ClosePair(int fds[2]) {
  for (int i = 0; i < 2; ++i)
    if (fds[i] >= 0) ::close(fds[i]);
}

}  // namespace

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input, Input kind, std::chrono::seconds timeLimit) {
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, inFds[2] = {-1, -1};  // inFds: child's end, our end
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  if (kind == Input::Terminal) {
    if (::openpty(&inFds[1], &inFds[0], nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(inFds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(inFds[1], F_SETFD, FD_CLOEXEC);
  } else {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    inFds[0] = p[0];
    inFds[1] = p[1];
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ::close(inFds[0]);
  outPipe[1] = errPipe[1] = inFds[0] = -1;
  if (spawned != 0) {
    ClosePair(outPipe);
    ClosePair(errPipe);
    ClosePair(inFds);
    throw std::runtime_error("cannot start " + words[0]);
  }

  ProgramResult result;
  if (!input.empty() && ::write(inFds[1], input.data(), input.size()) < 0) {
    // The program may already have ended without reading; what it printed still counts.
  }
  // A pipe ends the input here; a terminal stays open until the program ends, as a person's would.
  if (kind == Input::Pipe) {
    ::close(inFds[1]);
    inFds[1] = -1;
  }

  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  bool killed = false;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (inFds[1] >= 0) ::close(inFds[1]);
  if (!killed) result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace corvane::testing
