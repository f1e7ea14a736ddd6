// The log window's scrolling arithmetic, kept apart from the window so that
// it can be checked on its own.
#pragma once

namespace corvane::scheduler {

inline constexpr int kLogTextWidthChars = 100;

enum class ScrollAction { LineBack, LineForward, PageBack, PageForward, Thumb, Start, End };

class LogViewGeometry {
 public:
  // The font's average character width and line height, in pixels.
  LogViewGeometry(int charWidth, int lineHeight);

  // New line count or client size: both maximums again, positions lowered
  // to them when larger.
  void Layout(int lineCount, int clientWidth, int clientHeight);

  int verticalMax() const { return vMax_; }
  int horizontalMax() const { return hMax_; }
  int verticalPos() const { return vPos_; }
  int horizontalPos() const { return hPos_; }
  void ShowNewest() { vPos_ = vMax_; }

  // The step actually taken (position kept between 0 and the maximum).
  int ScrollVertical(ScrollAction action, int thumb = 0);
  int ScrollHorizontal(ScrollAction action, int thumb = 0);

  // Where line k is drawn: x and y of its top left corner.
  int LineX() const { return charWidth_ * (1 - hPos_); }
  int LineY(int line) const { return (line - vPos_ + 1) * lineHeight_; }
  // The lines that meet the band [top, bottom) of the client area.
  int FirstLineIn(int top) const;
  int LastLineIn(int bottom) const;

 private:
  static int Step(ScrollAction action, int thumb, int pos, int max, int page);
  int charWidth_;
  int lineHeight_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  int vMax_ = 0;
  int hMax_ = 0;
  int vPos_ = 0;
  int hPos_ = 0;
};

}  // namespace corvane::scheduler
