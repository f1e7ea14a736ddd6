/*
 * Checks the Qt event loop that runs timers and socket watches for the network code. Callbacks are
 * registered first and run while the test pumps; PumpUntil repeats that until a condition holds or
 * time runs out. The cases cover order, cancelling, and callbacks that change the loop they are
 * called from. The last one checks that a scope installs the loop and then puts the former one
 * back.
 */
#include "ui/qt_event_loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "ui/tests/ui_test_app.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class QtEventLoopTest : public testing::QtTest {};

// Pumps until the condition holds, at most `limit`.
template <typename Condition>
bool PumpUntil(QtEventLoop& loop, Condition condition, std::chrono::milliseconds limit = 2000ms) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    // Tested between pumps, so the limit can be overrun by one Pump; this relies on Pump returning
    // even when nothing happens.
    if (Clock::now() > end) return false;
    loop.Pump();
  }
  return true;
}

TEST_F(QtEventLoopTest, TimersFireOnceAndAKilledOneNever) {
  QtEventLoop loop;
  std::vector<std::string> fired;
  // Started first but due last: the expected order "now", "late" shows that timers fire by due
  // time, not by the order they were started.
  loop.StartTimer(40ms, [&] { fired.push_back("late"); });
  loop.StartTimer(0ms, [&] { fired.push_back("now"); });
  const uintptr_t killed = loop.StartTimer(10ms, [&] { fired.push_back("killed"); });
  EXPECT_NE(killed, 0u);
  loop.KillTimer(killed);
  ASSERT_TRUE(PumpUntil(loop, [&] { return fired.size() >= 2; }));
  // Long enough for the killed one to have come, had it stayed.
  for (int i = 0; i < 3; ++i) loop.Pump();
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "late"}));
  EXPECT_EQ(loop.PendingTimers(), 0u);
}

TEST_F(QtEventLoopTest, ATimerCallbackMayStartTheNextTimer) {
  QtEventLoop loop;
  int rounds = 0;
  // A named std::function, because the callback has to pass itself on. Rounds 1 and 2 each start
  // another timer; round 3 starts none.
  std::function<void()> again = [&] {
    if (++rounds < 3) loop.StartTimer(0ms, again);
  };
  loop.StartTimer(0ms, again);
  ASSERT_TRUE(PumpUntil(loop, [&] { return rounds == 3; }));
}

TEST_F(QtEventLoopTest, SocketReadinessArrivesUntilUnwatchedFromItsOwnCallback) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  QtEventLoop loop;
  int reads = 0;
  loop.WatchSocket(fds[0], true, false, [&](int fd, bool readable, bool writable) {
    EXPECT_EQ(fd, fds[0]);
    EXPECT_TRUE(readable);
    EXPECT_FALSE(writable);
    ++reads;
    // The byte is never read, so the socket stays readable; only this call keeps reads at 1
    // through the extra pumps.
    loop.UnwatchSocket(fd);
  });
  EXPECT_EQ(loop.WatchedSockets(), 1u);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  ASSERT_TRUE(PumpUntil(loop, [&] { return reads > 0; }));
  for (int i = 0; i < 3; ++i) loop.Pump();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(loop.WatchedSockets(), 0u);

  int writes = 0;
  // A fresh socket has room to send, so it is writable at once. This watch stays on and may fire
  // more than once, hence the wait for more than zero.
  loop.WatchSocket(fds[1], false, true, [&](int, bool readable, bool writable) {
    EXPECT_FALSE(readable);
    EXPECT_TRUE(writable);
    ++writes;
  });
  ASSERT_TRUE(PumpUntil(loop, [&] { return writes > 0; }));
  // Unwatched before closing, as the system may give the same descriptor number to something else.
  loop.UnwatchSocket(fds[1]);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(QtEventLoopTest, PumpReturnsWithinItsBoundWhenNothingHappens) {
  QtEventLoop loop;
  const auto started = Clock::now();
  loop.Pump();
  // One second is a loose upper bound, so a slow machine doesn't fail the test.
  EXPECT_LT(Clock::now() - started, 1s);
}

TEST_F(QtEventLoopTest, TheScopeInstallsTheLoopForTheNetworkWaits) {
  // Held as a reference so that addresses can be compared: the same loop object has to be back
  // after the scope.
  EventLoop& before = NetworkEventLoop();
  {
    QtEventLoop loop;
    ScopedNetworkEventLoop use(loop);
    EXPECT_EQ(&NetworkEventLoop(), &loop);
  }
  EXPECT_EQ(&NetworkEventLoop(), &before);
}

}  // namespace
}  // namespace corvane::ui
