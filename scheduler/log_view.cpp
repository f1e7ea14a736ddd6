/*
 * Keeps the scroll position of a text window in whole lines and columns. Layout derives the
 * maximums from the sizes, the scroll methods move the positions within them through Step, and the
 * drawing queries turn positions into pixels and back.
 */
#include "scheduler/log_view.h"

#include <algorithm>

namespace corvane::scheduler {

namespace {
constexpr int kExtraScrollLines = 2;  // room past the last line and column
}

// Both sizes are divisors later, hence the floor of 1.
LogViewGeometry::LogViewGeometry(int charWidth, int lineHeight)
    : charWidth_(std::max(1, charWidth)), lineHeight_(std::max(1, lineHeight)) {}

void LogViewGeometry::Layout(int lineCount, int clientWidth, int clientHeight) {
  clientWidth_ = clientWidth;
  clientHeight_ = clientHeight;
  vMax_ = std::max(0, lineCount - clientHeight / lineHeight_ + kExtraScrollLines);
  hMax_ = std::max(0, (kLogTextWidthChars * charWidth_ - clientWidth) / charWidth_ + kExtraScrollLines);
  vPos_ = std::min(vPos_, vMax_);
  hPos_ = std::min(hPos_, hMax_);
}

int LogViewGeometry::Step(ScrollAction action, int thumb, int pos, int max, int page) {
  int step = 0;
  switch (action) {
    case ScrollAction::LineBack: step = -1; break;
    case ScrollAction::LineForward: step = 1; break;
    case ScrollAction::PageBack: step = -std::max(1, page); break;
    case ScrollAction::PageForward: step = std::max(1, page); break;
    case ScrollAction::Thumb: step = thumb - pos; break;
    case ScrollAction::Start: step = -pos; break;
    case ScrollAction::End: step = max - pos; break;
  }
  // At position 88 of 90, a page of 12 moves by 2. This needs a maximum of at least 0, which
  // Layout ensures.
  return std::clamp(step, -pos, max - pos);
}

int LogViewGeometry::ScrollVertical(ScrollAction action, int thumb) {
  int step = Step(action, thumb, vPos_, vMax_, clientHeight_ / lineHeight_);
  vPos_ += step;
  return step;
}

int LogViewGeometry::ScrollHorizontal(ScrollAction action, int thumb) {
  int step = Step(action, thumb, hPos_, hMax_, clientWidth_ / charWidth_);
  hPos_ += step;
  return step;
}

int LogViewGeometry::FirstLineIn(int top) const { return std::max(0, vPos_ + top / lineHeight_ - 1); }

int LogViewGeometry::LastLineIn(int bottom) const { return vPos_ + bottom / lineHeight_; }

}  // namespace corvane::scheduler
