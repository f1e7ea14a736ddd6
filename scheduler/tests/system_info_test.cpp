/*
 * Checks the texts for uptime and task count, and the lock file that admits one holder at a time.
 */
#include "scheduler/system_info.h"

#include <gtest/gtest.h>

#include "platform/testsupport/test_support.h"

namespace corvane::scheduler {
namespace {

// Numbers are padded to two places and grow beyond that when needed. Leftover milliseconds are
// dropped, so 59 minutes and 59999 ms still show as 59.
TEST(InfoTexts, UptimeAndTaskCount) {
  constexpr uint64_t kMinute = 60000, kHour = 60 * kMinute, kDay = 24 * kHour;
  EXPECT_EQ(FormatUptime(0), "Up  0 day(s),  0 hour(s) and  0 minute(s).");
  EXPECT_EQ(FormatUptime(3 * kDay + 4 * kHour + 59 * kMinute + 59999), "Up  3 day(s),  4 hour(s) and 59 minute(s).");
  EXPECT_EQ(FormatUptime(120 * kDay + 23 * kHour), "Up 120 day(s), 23 hour(s) and  0 minute(s).");
  EXPECT_EQ(FormatTaskCount(3), " 3 task(s) in HORLO.INI.");
  EXPECT_GT(MillisecondsSinceBoot(), 0u);
}

TEST(SingleInstanceLock, OnlyOneHolderAtATime) {
  corvane::testing::TempDir dir;
  auto file = dir / "horlo.lock";
  {
    auto first = SingleInstanceLock::Acquire(file);
    ASSERT_TRUE(first);
    // The lock holds even against the same process, and it is freed when first goes out of scope.
    EXPECT_FALSE(SingleInstanceLock::Acquire(file));
  }
  EXPECT_TRUE(SingleInstanceLock::Acquire(file));
  EXPECT_FALSE(SingleInstanceLock::Acquire(dir / "no-dir" / "horlo.lock"));
}

}  // namespace
}  // namespace corvane::scheduler
