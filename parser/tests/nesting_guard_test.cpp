#include "parser/nesting_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(NestingGuard, Placeholder) { EXPECT_EQ(EstimateNestingDepth("<div><div></div></div>", 22), 2u); }

}  // namespace
}  // namespace corvane
