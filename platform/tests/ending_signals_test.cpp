// Catching the signals that ask a program to end, and ending by one of them.
#include "platform/ending_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testsupport/test_support.h"

// Raises signals in this process, in a spawned child and in death-test children, and checks which
// handlers run, in what order, and how a process ends. Record leaves its findings in three
// atomics, which the first test reads once raise has returned. Handlers, ignored signals and the
// signal mask belong to the process or thread, not to a test, so the tests that change them here
// put them back for the tests that follow. The spawned program reports its own signal state
// through /proc.
extern char** environ;

namespace corvane {
namespace {

std::atomic<int> g_caught{0};
std::atomic<int> g_nested{0};
std::atomic<int> g_running{0};

// Raises the other signal from inside: that one must wait until this returns.
void Record(int signalNumber) {
  // exchange answers the value from before, so a nonzero answer means another Record has not yet
  // returned.
  if (g_running.exchange(1) != 0) g_nested = signalNumber;
  if (signalNumber == SIGUSR1) ::raise(SIGUSR2);
  // SIGUSR2 is raised before this line. With the usual Linux numbers 10 and 12, waiting gives 10
  // and then 1012; a nested run would store 12 first and end at 1210.
  g_caught = g_caught * 100 + signalNumber;
  g_running = 0;
}

TEST(EndingSignalsTest, CaughtSignalsWaitForEachOtherAndGoBackToTheirDefault) {
  const std::array<int, 2> signals = {SIGUSR1, SIGUSR2};
  CatchSignals(signals, Record);
  ::raise(SIGUSR1);
  EXPECT_EQ(g_nested.load(), 0) << "a handler ran inside another";
  EXPECT_EQ(g_caught.load(), SIGUSR1 * 100 + SIGUSR2);
  DefaultSignals(signals);
  struct sigaction now {};
  sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(EndingSignalsTest, StopOnInterruptRaisesItsFlagAndEndsNothing) {
  const std::atomic<bool>& stop = StopOnInterrupt();
  EXPECT_FALSE(stop.load());
  ::raise(SIGTERM);
  EXPECT_TRUE(stop.load());
  EXPECT_EQ(&StopOnInterrupt(), &stop) << "one flag for the program";
  DefaultSignals(kInterruptSignals);
}

// The mask of a SigIgn/SigBlk line of /proc/PID/status, as the started program wrote it.
uint64_t StatusMask(const std::string& status, const std::string& field) {
  // The 2 skips the colon and the tab; 16 hex digits make 64 bits. A missing field gives all ones,
  // which fails a comparison with 0.
  const std::size_t at = status.find(field + ":\t");
  return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + field.size() + 2, 16), nullptr, 16);
}

TEST(EndingSignalsTest, AStartedProgramBeginsWithTheDefaultsItIsGiven) {
  // This program ignores SIGUSR1 and SIGPIPE and blocks SIGUSR2.
  ::signal(SIGUSR1, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t blocked, saved;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  // Blocked and ignored signals survive fork and exec, so without the spawn attributes the child
  // would start with them.
  pthread_sigmask(SIG_BLOCK, &blocked, &saved);

  testing::TempDir dir;
  const std::string out = (dir / "status").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  const std::array<int, 1> toDefault = {SIGUSR1};
  StartWithDefaultSignals(attributes, toDefault, POSIX_SPAWN_SETPGROUP);
  std::vector<std::string> words = {"/bin/cat", "/proc/self/status"};
  std::vector<char*> argv = {words[0].data(), words[1].data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  int exit = 0;
  ASSERT_EQ(::waitpid(pid, &exit, 0), pid);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::signal(SIGUSR1, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);

  const std::string status = testing::ReadFile(out);
  // Signal n is bit n - 1 of the mask: signal 10 is 0x200.
  const auto bit = [](int signalNumber) { return 1ull << (signalNumber - 1); };
  EXPECT_EQ(StatusMask(status, "SigBlk"), 0u) << status;
  EXPECT_EQ(StatusMask(status, "SigIgn") & bit(SIGUSR1), 0u) << "given its default";
  EXPECT_NE(StatusMask(status, "SigIgn") & bit(SIGPIPE), 0u) << "not given: still ignored";
  EXPECT_NE(status.find("\nNSpgid:\t" + std::to_string(pid)), std::string::npos) << "the other flags apply too";
}

void EndByHangUpFromItsHandler() {
  const std::array<int, 1> hangUp = {SIGHUP};
  CatchSignals(hangUp, [](int signalNumber) { EndBySignal(signalNumber); });
  ::raise(SIGHUP);
  ::_exit(0);
}

void EndByTerm() {
  // If this returned, the exit with 0 below would fail the KilledBySignal check.
  EndBySignal(SIGTERM);
  ::_exit(0);
}

TEST(EndingSignalsDeathTest, EndBySignalEndsTheProgramByIt) {
  // Even from a handler, where the signal itself is held back.
  EXPECT_EXIT(EndByHangUpFromItsHandler(), ::testing::KilledBySignal(SIGHUP), "");
  EXPECT_EXIT(EndByTerm(), ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace corvane
