// tallon-publish's commands, run in the test's own process over the shared block.
#include "counters/publish_program.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "counters/tests/block_fixture.h"

namespace corvane::counters::testing {
namespace {

// Shared by the tests of this process, so a test that uses run sets it first rather than trusting
// the value an earlier test left.
std::atomic<bool> g_stop{false};
const std::atomic<bool>& StopFlagForTests() { return g_stop; }

class PublishProgramTest : public BlockTest {
 protected:
  struct Result {
    int status;
    std::string out;
    std::string err;
  };
  // Runs one command line in this process and returns its exit status with both output streams.
  // The pointers in argv point into words, which is complete before they are taken and outlives
  // the call.
  static Result Command(std::vector<std::string> words) {
    words.insert(words.begin(), "tallon-publish");
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    std::ostringstream out, err;
    const int status = RunTallonPublish(static_cast<int>(argv.size()), argv.data(), out, err, StopFlagForTests);
    return {status, out.str(), err.str()};
  }
};

TEST_F(PublishProgramTest, SetAddShowAndRemoveTheBlock) {
  EXPECT_EQ(Command({"show"}).status, 1) << "no block yet";
  EXPECT_EQ(Command({"set", "100", "10240"}).status, 0);
  EXPECT_EQ(Command({"add", "5", "1024"}).status, 0);
  const Result show = Command({"show"});
  EXPECT_EQ(show.status, 0) << show.err;
  // Both counts are sums of the set and the add: 100 + 5 and 10240 + 1024.
  EXPECT_EQ(show.out, "count 105\nbytes 11264\n");
  EXPECT_EQ(Command({"remove"}).status, 0);
  const Result gone = Command({"show"});
  EXPECT_EQ(gone.status, 1);
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(gone.err.rfind("tallon-publish: ", 0), 0u) << gone.err;
  EXPECT_EQ(gone.out, "");

  const Result help = Command({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tallon-publish set COUNT BYTES", 0), 0u);
  const Result bare = Command({});
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.err, help.out) << "no command: the usage, as an error";
}

TEST_F(PublishProgramTest, RunAddsEverySecondUntilItsStopFlagRises) {
  g_stop = false;
  // Raised once the first addition shows; the run ends after its wait.
  std::thread stopper([] {
    // The limit makes the flag rise even if no addition ever shows, so a broken run fails the
    // checks below instead of hanging the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string error;
    while (std::chrono::steady_clock::now() < until) {
      // A new object for each try, because the block may not exist until run has created it.
      PublishedBlock seen;
      if (seen.Attach(error) && seen.Count() > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    g_stop = true;
  });
  const Result run = Command({"run", "3", "1024"});
  stopper.join();
  EXPECT_EQ(run.status, 0) << run.err;
  std::string error;
  ASSERT_TRUE(block_.Attach(error)) << error;
  EXPECT_GE(block_.Count(), 3u);
  EXPECT_EQ(block_.Count() % 3, 0u) << "whole additions only";
  // Ties the two counts together: a count of 6 means two additions and so 2048 bytes.
  EXPECT_EQ(block_.Bytes(), block_.Count() / 3 * 1024);

  const uint32_t before = block_.Count();
  // Raised before the command starts, so run has to look at the flag before its first addition.
  g_stop = true;
  EXPECT_EQ(Command({"run", "3", "1024"}).status, 0);
  EXPECT_EQ(block_.Count(), before) << "a stop already asked for adds nothing";
}

}  // namespace
}  // namespace corvane::counters::testing
