/*
 * Checks a depth estimate for raw pages, the stack size chosen from a depth, and the calls that
 * run work on another thread. Sizes are compared with each other, not with fixed byte counts. The
 * thread tests have the work write to captured locals and read them once the call has returned.
 * The last one also counts the process's threads through /proc, so it needs Linux.
 */
#include "parser/nesting_guard.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <barrier>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvane::parser {
namespace {

TEST(NestingGuard, EstimatesTheDeepestOpenElement) {
  struct Case {
    const char* page;
    std::size_t depth;
  };
  // The depth is the deepest point, not the number of tags: the third page opens three divs, but
  // at most two are open at once. In the style page only the b after the stylesheet counts, giving
  // 1.
  const Case cases[] = {
      {"", 0},
      {"plain text, no tags", 0},
      {"<div><div></div></div><div></div>", 2},
      {"<DIV><Span>x</span></DIV>", 2},
      {"<div><img src=a><br><hr/><input></div>", 1},  // empty elements
      {"<ul><li>a<li>b<li>c</ul>", 1},                // self-closing siblings
      {"<p>a<p>b<table><tr><td>1<td>2</table>", 1},
      {"<div/><div/><div/>", 0},        // written self-closed
      {"<!-- <div><div><div> -->", 0},  // comments
      {"<script>for(i=0;i<n;i++)if(a<b)x('<div>')</script>", 0},
      {"<style>a<b{}</style><b>", 1},
      {"</div></div><div>", 1},  // stray end tags
      {"a < b, 1<2, <3", 0},     // not tags
      {"<div", 1},               // cut short
      {"<div><!--", 1},
      {"<script>never closed <div><div>", 0},
  };
  for (const Case& c : cases) {
    std::string page = c.page;
    EXPECT_EQ(EstimateNestingDepth(page.data(), page.size()), c.depth) << c.page;
  }
}

TEST(NestingGuard, TheParseStackGrowsWithTheEstimateUpToTheLimit) {
  EXPECT_LT(ParseStackBytes(0), ParseStackBytes(1000));
  // Past the limit the size stays flat, so a page ten times deeper asks for no more stack.
  EXPECT_EQ(ParseStackBytes(kMaxNestingDepth), ParseStackBytes(kMaxNestingDepth * 10));
}

TEST(NestingGuard, RunsTheWorkOnAThreadOfItsOwnAndWaits) {
  int ran = 0;
  EXPECT_TRUE(RunWithStack(1 << 20, [&] { ++ran; }));
  EXPECT_EQ(ran, 1);
}

std::size_t ThreadsOfThisProcess() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST(NestingGuard, EachCallingThreadHasAParseThreadOfItsOwnThatEndsWithIt) {
  constexpr int kCallers = 4;
  const std::size_t before = ThreadsOfThisProcess();
  std::mutex lock;
  std::set<pthread_t> parseThreads;
  std::set<pthread_t> callers;
  // The callers stay until all have run, so no thread's id is reused for another.
  std::barrier allRan(kCallers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCallers; ++i) {
    threads.emplace_back([&] {
      // Repeated rounds show reuse: a fresh thread per call could leave up to 12 ids in the set
      // instead of 4.
      for (int round = 0; round < 3; ++round) {
        pthread_t ranOn{};
        ASSERT_TRUE(RunOnParseStack([&] { ranOn = pthread_self(); }));
        std::lock_guard<std::mutex> hold(lock);
        parseThreads.insert(ranOn);
        callers.insert(pthread_self());
      }
      allRan.arrive_and_wait();
    });
  }
  for (std::thread& thread : threads) thread.join();
  // One parse thread per caller, kept across its calls, none of them a caller.
  EXPECT_EQ(parseThreads.size(), static_cast<std::size_t>(kCallers));
  for (pthread_t caller : callers) EXPECT_EQ(parseThreads.count(caller), 0u);
  // A joined thread leaves the process's list a moment after the join returns.
  std::size_t after = ThreadsOfThisProcess();
  // Waits at most 500 times 10 ms, about five seconds, and stops early once the count is back to
  // the baseline.
  for (int wait = 0; wait < 500 && after > before; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    after = ThreadsOfThisProcess();
  }
  EXPECT_EQ(after, before) << "a caller's parse thread outlived it";
}

}  // namespace
}  // namespace corvane::parser
