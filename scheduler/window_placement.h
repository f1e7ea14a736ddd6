// Where the log window goes: the rectangle HORLO.INI keeps is the whole
// window, frame and title bar included, as the old platform measured it, and
// the one written on closing is the one read on opening. Kept apart from the
// window so that it can be checked without one.
#pragma once

#include <vector>

#include "scheduler/options.h"

namespace corvane::scheduler {

// The frame the window manager draws around the client area, in pixels
// (all 0 where none is drawn).
struct FrameMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const FrameMargins&) const = default;
};

// The client area inside a window rectangle, and the window rectangle
// around a client area: each undoes the other.
WindowRect ClientRect(const WindowRect& window, const FrameMargins& frame);
WindowRect WindowRectAround(const WindowRect& client, const FrameMargins& frame);

// Height taken for the title bar while the window manager has not yet said
// how high its frame is.
inline constexpr int kAssumedTitleBarHeight = 24;
// How much of the title bar must lie on a screen for it to be reached with
// the mouse.
inline constexpr int kTitleBarReach = 40;

// The window rectangle unchanged when its title bar (the band `titleHeight`
// high along its top) lies on some screen, with at least kTitleBarReach of
// its width; otherwise moved, keeping its size, so that the title bar lies on
// the screen nearest to it. No screens: unchanged.
WindowRect KeepTitleBarOnScreen(const WindowRect& window, const std::vector<WindowRect>& screens, int titleHeight);

}  // namespace corvane::scheduler
