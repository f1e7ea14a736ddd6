#include "parser/nesting_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(NestingGuard, EstimatesTheDeepestOpenElement) {
  struct Case {
    const char* page;
    std::size_t depth;
  };
  const Case cases[] = {
      {"", 0},
      {"plain text, no tags", 0},
      {"<div><div></div></div><div></div>", 2},
      {"<DIV><Span>x</span></DIV>", 2},
      {"<div><img src=a><br><hr/><input></div>", 1},        // empty elements
      {"<ul><li>a<li>b<li>c</ul>", 1},                       // self-closing siblings
      {"<p>a<p>b<table><tr><td>1<td>2</table>", 1},
      {"<div/><div/><div/>", 0},                              // written self-closed
      {"<!-- <div><div><div> -->", 0},                        // comments
      {"<script>for(i=0;i<n;i++)if(a<b)x('<div>')</script>", 0},
      {"<style>a<b{}</style><b>", 1},
      {"</div></div><div>", 1},                               // stray end tags
      {"a < b, 1<2, <3", 0},                                  // not tags
      {"<div", 1},                                            // cut short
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
  EXPECT_EQ(ParseStackBytes(kMaxNestingDepth), ParseStackBytes(kMaxNestingDepth * 10));
}

TEST(NestingGuard, RunsTheWorkOnAThreadOfItsOwnAndWaits) {
  int ran = 0;
  EXPECT_TRUE(RunWithStack(1 << 20, [&] { ++ran; }));
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace corvane
