/*
 * Starts a program with posix_spawn, its standard output and error going to two files in a
 * temporary directory, and polls until it ends or its time is up. Because the output goes to
 * files, a program that prints a lot cannot block on a full pipe. The files are read only after
 * the child has been waited for.
 */
#include "counters/tests/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/testsupport/test_support.h"

extern char** environ;

namespace tallon::testing {

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         int timeoutSeconds) {
  corvane::testing::TempDir dir;
  const std::string outPath = (dir / "out").string();
  const std::string errPath = (dir / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argvText = {program.string()};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argvText, so it must not grow or change from here until the spawn.
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + program.string());

  ProgramResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // A death by signal is reported as shells do it: SIGSEGV, number 11, gives 139.
      result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child so that it does not stay a zombie; exitStatus keeps its -1.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.out = corvane::testing::ReadFile(outPath);
  result.err = corvane::testing::ReadFile(errPath);
  return result;
}

}  // namespace tallon::testing
