// Network waits on several threads at once, each in a network context of its
// own, beside the main thread's waits on the program's state.
#include "sitemodel/network_context.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sitemodel/app_state.h"
#include "sitemodel/network_wait.h"

namespace corvane::sitemodel {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A connected pair of non-blocking sockets: the wait reads `reader`.
struct SocketPair {
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0) {
      reader = fds[0];
      writer = fds[1];
    }
  }
  ~SocketPair() {
    if (reader >= 0) ::close(reader);
    if (writer >= 0) ::close(writer);
  }
  int reader = -1;
  int writer = -1;
};

struct Received {
  std::string bytes;
  WaitStatus status = WaitStatus::CannotStart;
  milliseconds took{0};
};

Received ReadOnce(int socket, milliseconds limit) {
  Received out;
  char buffer[64];
  auto start = Clock::now();
  std::size_t got = ReceiveWithTimeout(socket, buffer, sizeof buffer, out.status, limit);
  out.took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  out.bytes.assign(buffer, got);
  return out;
}

TEST(NetworkContext, WaitsOnManyThreadsAtOnceEachGetTheirOwnAnswer) {
  constexpr int kThreads = 8;
  std::array<SocketPair, kThreads> pairs;
  std::array<Received, kThreads> answers;
  std::atomic<int> waiting{0};
  std::vector<std::thread> threads;
  App().net = NetworkWaitState{};
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_GE(pairs[i].reader, 0);
    threads.emplace_back([&, i] {
      NetworkContext context;
      NetworkContextScope scope(context);
      ++waiting;
      answers[i] = ReadOnce(pairs[i].reader, milliseconds(5000));
      // The thread's own state was used, and left idle.
      EXPECT_FALSE(context.waitState().waiting);
      EXPECT_EQ(context.loop().WatchedSockets(), 0u);
      EXPECT_EQ(context.loop().PendingTimers(), 0u);
    });
  }
  while (waiting.load() < kThreads) std::this_thread::yield();
  // Each wait is under way at once; the main thread's own wait runs beside them.
  SocketPair mine;
  ASSERT_EQ(::write(mine.writer, "main", 4), 4);
  Received main = ReadOnce(mine.reader, milliseconds(5000));
  EXPECT_EQ(main.status, WaitStatus::Done);
  EXPECT_EQ(main.bytes, "main");
  // Written in reverse order: every thread still reads its own socket's bytes.
  for (int i = kThreads - 1; i >= 0; --i) {
    std::string text = "answer " + std::to_string(i);
    ASSERT_EQ(::write(pairs[i].writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(answers[i].status, WaitStatus::Done) << i;
    EXPECT_EQ(answers[i].bytes, "answer " + std::to_string(i));
  }
  EXPECT_FALSE(App().net.waiting);
}

TEST(NetworkContext, AStopEndsOnlyThatThreadsWaitAndLeavesTheProgramsRequestAlone) {
  SocketPair stopped;
  SocketPair timed;
  NetworkContext stopping;
  Received stoppedAnswer;
  Received timedAnswer;
  std::atomic<bool> started{false};
  ClearStopRequest();
  std::thread first([&] {
    NetworkContextScope scope(stopping);
    started = true;
    stoppedAnswer = ReadOnce(stopped.reader, milliseconds(10000));
    // Asked once, the stop stays: the next wait of the same fetch ends too.
    Received again = ReadOnce(stopped.reader, milliseconds(10000));
    EXPECT_EQ(again.status, WaitStatus::Stopped);
  });
  std::thread second([&] {
    NetworkContext context;
    NetworkContextScope scope(context);
    timedAnswer = ReadOnce(timed.reader, milliseconds(400));
  });
  while (!started.load()) std::this_thread::yield();
  std::this_thread::sleep_for(milliseconds(100));
  stopping.RequestStop();
  first.join();
  second.join();
  EXPECT_EQ(stoppedAnswer.status, WaitStatus::Stopped);
  EXPECT_LT(stoppedAnswer.took, milliseconds(3000));
  EXPECT_EQ(timedAnswer.status, WaitStatus::TimedOut);
  // The main thread never saw a stop.
  EXPECT_FALSE(PollStopRequest());
}

bool g_interrupted = false;
bool Interrupted() { return __atomic_load_n(&g_interrupted, __ATOMIC_RELAXED); }

TEST(NetworkContext, AWorkerWaitAlsoEndsWhenTheProgramIsInterrupted) {
  SocketPair pair;
  NetworkContext context(Interrupted);
  Received answer;
  std::thread worker([&] {
    NetworkContextScope scope(context);
    answer = ReadOnce(pair.reader, milliseconds(10000));
  });
  std::this_thread::sleep_for(milliseconds(100));
  __atomic_store_n(&g_interrupted, true, __ATOMIC_RELAXED);
  worker.join();
  __atomic_store_n(&g_interrupted, false, __ATOMIC_RELAXED);
  EXPECT_EQ(answer.status, WaitStatus::Stopped);
  EXPECT_LT(answer.took, milliseconds(3000));
}

}  // namespace
}  // namespace corvane::sitemodel
