// Text drawn the way the old tabbed text output drew it: each tab moves to
// the next stop, stops every 8 average character widths from the line's start.
#pragma once

#include <string_view>

class QPainter;

namespace corvane::scheduler {

inline constexpr int kTabStopChars = 8;

// Draws `line` with its top left corner at (x, top).
void DrawTabbedLine(QPainter& painter, int x, int top, std::string_view line, int averageCharWidth);

}  // namespace corvane::scheduler
