/*
 * Runs the poll-based event loop on real timers and a socket pair, then swaps the loop that
 * network code uses. Callbacks run from inside RunOnce, so a test first registers them, then turns
 * the loop and looks at what they recorded. The installed loop is program-wide state and is put
 * back before its test ends.
 */
#include "platform/event_loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(PollEventLoop, TimersFireOnceInTheOrderTheyAreDue) {
  PollEventLoop loop;
  std::vector<std::string> fired;
  loop.StartTimer(30ms, [&] { fired.push_back("late"); });
  loop.StartTimer(0ms, [&] { fired.push_back("now"); });
  uintptr_t killed = loop.StartTimer(10ms, [&] { fired.push_back("killed"); });
  EXPECT_NE(killed, 0u);
  loop.KillTimer(killed);
  // RunOnce may return before both timers are due, so it is repeated; the deadline keeps a lost
  // timer from hanging the test.
  auto until = std::chrono::steady_clock::now() + 2s;
  while (fired.size() < 2 && std::chrono::steady_clock::now() < until) loop.RunOnce(50ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "late"}));
  EXPECT_EQ(loop.PendingTimers(), 0u);
}

TEST(PollEventLoop, SocketsReportReadinessUntilUnwatched) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  PollEventLoop loop;
  int readable = 0;
  int writable = 0;
  loop.WatchSocket(pair[0], true, false, [&](int fd, bool canRead, bool canWrite) {
    EXPECT_EQ(fd, pair[0]);
    readable += canRead;
    writable += canWrite;
  });
  loop.RunOnce(0ms);
  EXPECT_EQ(readable, 0);  // nothing sent yet
  ASSERT_EQ(write(pair[1], "x", 1), 1);
  loop.RunOnce(1s);
  EXPECT_EQ(readable, 1);
  EXPECT_EQ(writable, 0);  // not asked for

  // A callback may unwatch its own socket.
  loop.WatchSocket(pair[0], true, true, [&](int fd, bool, bool) { loop.UnwatchSocket(fd); });
  // The byte sent earlier is still unread, so the socket is ready at once and this single turn
  // reaches the callback.
  loop.RunOnce(1s);
  EXPECT_EQ(loop.WatchedSockets(), 0u);
  close(pair[0]);
  close(pair[1]);
}

TEST(PollEventLoop, RunOnceWaitsNoLongerThanAsked) {
  PollEventLoop loop;
  bool fired = false;
  loop.StartTimer(10s, [&] { fired = true; });
  auto started = std::chrono::steady_clock::now();
  loop.RunOnce(20ms);
  // The bound lies far above 20ms to allow for a busy machine, yet well below the 10s a wait for
  // the timer would take.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_FALSE(fired);
}

TEST(NetworkEventLoop, AnInstalledLoopTakesOverAndTheBuiltInComesBack) {
  EventLoop& builtIn = NetworkEventLoop();
  PollEventLoop mine;
  // Null stands for the built-in loop, both as the answer here and as the argument that brings it
  // back below.
  EXPECT_EQ(SetNetworkEventLoop(&mine), nullptr);
  EXPECT_EQ(&NetworkEventLoop(), &mine);
  EXPECT_EQ(SetNetworkEventLoop(nullptr), &mine);
  EXPECT_EQ(&NetworkEventLoop(), &builtIn);
}

}  // namespace
}  // namespace corvane
