/*
 * Checks the rectangle arithmetic behind reopening a window where it was closed: taking the frame
 * off the stored outer rectangle, putting it back, and shifting a window whose title bar lies on
 * no screen. It needs no real window.
 */
#include "scheduler/window_placement.h"

#include <gtest/gtest.h>

namespace corvane::scheduler {
namespace {

// Unless the two conversions cancel out exactly, a window would creep by the size of its frame
// each time it is closed and reopened. The margins {1, 20, 1, 5} turn {10, 10, 610, 210} into {11,
// 30, 609, 205}.
TEST(WindowPlacement, TheClientAreaAndTheWindowRectangleUndoEachOther) {
  const WindowRect stored{10, 10, 610, 210};
  const FrameMargins frames[] = {{}, {1, 20, 1, 5}, {4, 30, 4, 4}};
  for (const FrameMargins& frame : frames) {
    const WindowRect client = ClientRect(stored, frame);
    EXPECT_EQ(client, (WindowRect{10 + frame.left, 10 + frame.top, 610 - frame.right, 210 - frame.bottom}));
    // Open, close, open again: the same rectangle each time, frame or no frame.
    EXPECT_EQ(WindowRectAround(client, frame), stored);
    EXPECT_EQ(ClientRect(WindowRectAround(client, frame), frame), client);
  }
}

// The window is moved, never resized. One that is 200 high and lies below a screen of 768 gets the
// top 768 - 200 = 568. If it is taller than the screen its top edge wins, because the title bar is
// what the user needs to drag it.
TEST(WindowPlacement, ATitleBarOffEveryScreenIsMovedBackOntoTheNearest) {
  const std::vector<WindowRect> one = {{0, 0, 1024, 768}};
  const std::vector<WindowRect> two = {{0, 0, 1024, 768}, {1024, 0, 2944, 1080}};
  struct Case {
    const char* name;
    WindowRect window;
    std::vector<WindowRect> screens;
    WindowRect placed;
  } cases[] = {
      {"on the screen: unchanged", {10, 10, 610, 210}, one, {10, 10, 610, 210}},
      {"partly off to the right, its title bar still reached", {900, 10, 1500, 210}, one, {900, 10, 1500, 210}},
      {"title bar above the top", {7, -50, 613, 225}, one, {7, 0, 613, 275}},
      {"title bar cut by the top edge", {9, -10, 611, 215}, one, {9, 0, 611, 225}},
      {"below the bottom", {10, 900, 610, 1100}, one, {10, 568, 610, 768}},
      {"far to the left", {-2000, 10, -1400, 210}, one, {0, 10, 600, 210}},
      {"on the second screen: unchanged", {1500, 700, 2100, 900}, two, {1500, 700, 2100, 900}},
      {"below the second screen: onto it", {1500, 1200, 2100, 1400}, two, {1500, 880, 2100, 1080}},
      {"taller than the screen: its top on it", {10, -100, 610, 2000}, one, {10, 0, 610, 2100}},
      {"no screens known: unchanged", {7, -50, 613, 225}, {}, {7, -50, 613, 225}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeepTitleBarOnScreen(c.window, c.screens, 20), c.placed) << c.name;
}

}  // namespace
}  // namespace corvane::scheduler
