/*
 * Checks the arithmetic behind showing and printing the log: scroll ranges and positions, the
 * split of a printer setting into its parts, and the lines on a page. The geometry tests call
 * Layout before scrolling, because Layout sets the maximums that positions are held to. No window
 * or printer is needed.
 */
#include "scheduler/log_view.h"

#include <gtest/gtest.h>

#include "scheduler/print_plan.h"

namespace corvane::scheduler {
namespace {

constexpr int kCharWidth = 8;
constexpr int kLineHeight = 16;

// The vertical maximum is the lines less the whole lines that fit, plus 2; the horizontal one is
// 102 less the whole characters that fit. 400 px hold 50 characters, hence 52. Neither goes below
// 0.
TEST(LogViewGeometry, MaximumsFollowLinesAndClientSize) {
  struct Case {
    int lines;
    int width;
    int height;
    int vMax;
    int hMax;
  } cases[] = {
      {3, 400, 10 * kLineHeight, 0, 52},        // 3 lines in 10: no scrolling
      {20, 400, 10 * kLineHeight, 12, 52},      // 20 - 10 + 2
      {20, 400, 10 * kLineHeight + 5, 12, 52},  // only whole lines count
      {0, 800, 0, 2, 2},
      {5, 900, 160, 0, 0},  // wider than the text: at least 0
  };
  for (const Case& c : cases) {
    LogViewGeometry g(kCharWidth, kLineHeight);
    g.Layout(c.lines, c.width, c.height);
    EXPECT_EQ(g.verticalMax(), c.vMax) << c.lines << " lines, " << c.height << " px";
    EXPECT_EQ(g.horizontalMax(), c.hMax) << c.width << " px";
  }
}

// A scroll call returns the distance moved, not the new position. After 10 and 1 the position is
// 11, so a thumb at 40 gives 29, and the next page is cut to 2 at the maximum of 42.
TEST(LogViewGeometry, ScrollingStaysBetweenZeroAndTheMaximum) {
  LogViewGeometry g(kCharWidth, kLineHeight);
  g.Layout(50, 400, 10 * kLineHeight);  // vMax 42, page 10
  EXPECT_EQ(g.ScrollVertical(ScrollAction::LineBack), 0);
  EXPECT_EQ(g.ScrollVertical(ScrollAction::PageForward), 10);
  EXPECT_EQ(g.ScrollVertical(ScrollAction::LineForward), 1);
  EXPECT_EQ(g.ScrollVertical(ScrollAction::Thumb, 40), 29);
  EXPECT_EQ(g.ScrollVertical(ScrollAction::PageForward), 2);
  EXPECT_EQ(g.verticalPos(), 42);
  EXPECT_EQ(g.ScrollVertical(ScrollAction::Start), -42);
  EXPECT_EQ(g.ScrollVertical(ScrollAction::End), 42);
  EXPECT_EQ(g.ScrollHorizontal(ScrollAction::PageForward), 50);
  EXPECT_EQ(g.ScrollHorizontal(ScrollAction::PageForward), 2);
  // At position 52 the text starts at 8 * (1 - 52) = -408, since position 0 leaves a margin of one
  // character.
  EXPECT_EQ(g.LineX(), kCharWidth * (1 - 52));
  // A bigger window lowers the positions to the new maximums.
  g.Layout(50, 800, 40 * kLineHeight);
  EXPECT_EQ(g.verticalPos(), 12);
  EXPECT_EQ(g.horizontalPos(), 2);
  // The line at the scroll position is drawn one line height below the top.
  EXPECT_EQ(g.LineY(12), kLineHeight);
  // A window lower than one line still pages by one.
  g.Layout(50, 4, 4);
  g.ScrollVertical(ScrollAction::Start);
  EXPECT_EQ(g.ScrollVertical(ScrollAction::PageForward), 1);
}

// The name ends at the first comma, while driver and port may be parted by a comma or a space. A
// setting without a port, or with empty parts, names no printer.
TEST(PrintPlan, ReadsTheDeviceAndCountsLinesPerPage) {
  struct Case {
    const char* device;
    bool found;
    const char* name;
    const char* driver;
    const char* port;
  } cases[] = {
      {",,,", false, "", "", ""},
      {"", false, "", "", ""},
      {"HP LaserJet III,HPPCL,LPT1:", true, "HP LaserJet III", "HPPCL", "LPT1:"},
      {"Office,PDF /tmp/out.pdf", true, "Office", "PDF", "/tmp/out.pdf"},
      {"Office,PDF", false, "", "", ""},
  };
  for (const Case& c : cases) {
    auto d = ParseDeviceSetting(c.device);
    ASSERT_EQ(d.has_value(), c.found) << c.device;
    if (!d) continue;
    EXPECT_EQ(d->name, c.name);
    EXPECT_EQ(d->driver, c.driver);
    EXPECT_EQ(d->port, c.port);
  }
  // 1100 / 20 is 55 lines, of which 50 take text. A page too low for that still takes one line,
  // and the first line starts two line heights down.
  EXPECT_EQ(LinesPerPage(1100, 20), 50);
  EXPECT_EQ(LinesPerPage(100, 20), 1);
  EXPECT_EQ(PrintedLineTop(0, 20), 40);
}

}  // namespace
}  // namespace corvane::scheduler
