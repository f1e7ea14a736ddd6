/*
 * Converts between window and client rectangles and brings a stray window back within reach.
 * KeepTitleBarOnScreen tests the screens in turn, remembering the closest, and moves the window
 * only when none of them passes.
 */
#include "scheduler/window_placement.h"

#include <algorithm>
#include <climits>

namespace corvane::scheduler {

namespace {

int Width(const WindowRect& r) { return r.right - r.left; }
int Height(const WindowRect& r) { return r.bottom - r.top; }

// The band must fit the screen's height entirely, but only part of its width has to. The overlap
// goes negative when window and screen lie apart sideways, which fails the test, and a window
// narrower than kTitleBarReach must lie wholly within the screen's width.
bool TitleBarReachable(const WindowRect& window, const WindowRect& screen, int titleHeight) {
  const bool inside = window.top >= screen.top && window.top + titleHeight <= screen.bottom;
  const int overlap = std::min(window.right, screen.right) - std::max(window.left, screen.left);
  return inside && overlap >= std::min(kTitleBarReach, Width(window));
}

// Squared distance from the title bar's top edge centre to the screen.
long long DistanceTo(const WindowRect& window, const WindowRect& screen) {
  const long long x = (static_cast<long long>(window.left) + window.right) / 2;
  const long long y = window.top;
  const long long dx = x < screen.left ? screen.left - x : (x > screen.right ? x - screen.right : 0);
  const long long dy = y < screen.top ? screen.top - y : (y > screen.bottom ? y - screen.bottom : 0);
  return dx * dx + dy * dy;
}

}  // namespace

WindowRect ClientRect(const WindowRect& window, const FrameMargins& frame) {
  return {window.left + frame.left, window.top + frame.top, window.right - frame.right, window.bottom - frame.bottom};
}

WindowRect WindowRectAround(const WindowRect& client, const FrameMargins& frame) {
  return {client.left - frame.left, client.top - frame.top, client.right + frame.right, client.bottom + frame.bottom};
}

WindowRect KeepTitleBarOnScreen(const WindowRect& window, const std::vector<WindowRect>& screens, int titleHeight) {
  if (screens.empty()) return window;
  const WindowRect* nearest = nullptr;
  long long best = LLONG_MAX;
  for (const WindowRect& screen : screens) {
    if (TitleBarReachable(window, screen, titleHeight)) return window;
    const long long d = DistanceTo(window, screen);
    // Strictly less, so of two equally near screens the earlier in the list wins.
    if (d < best) {
      best = d;
      nearest = &screen;
    }
  }
  const WindowRect& s = *nearest;
  // The whole window on that screen where it fits; else its left and top edges on it.
  const int left = std::max(s.left, std::min(window.left, s.right - Width(window)));
  // On a screen from 0 to 1080, a window 300 high at top 1070 moves to 780. One 1200 high counts
  // as 1080 and lands at 0, its bottom edge running off the screen.
  const int top =
      std::max(s.top, std::min(window.top, s.bottom - std::max(titleHeight, std::min(Height(window), Height(s)))));
  return {left, top, left + Width(window), top + Height(window)};
}

}  // namespace corvane::scheduler
