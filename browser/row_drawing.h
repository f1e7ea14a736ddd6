// How one row of a tree window is drawn, without any window code: the
// geometry in logical pixels (96 dpi), the icons a row shows, and the drawing
// steps, given to a surface that the window implements. Tests replay the steps
// on a recording surface; the window paints them with its own painter.
#pragma once

#include <cstdint>
#include <string_view>

#include "sitemodel/node.h"

namespace corvane::browser {

class TreeRow;

// The icons of the rows, in resource order.
enum class RowIcon : uint8_t {
  Html,
  Gif,
  Cgi,
  Audio,
  Video,
  Unknown,
  Text,
  MailTo,
  Telnet,
  Sr,
  ImageMap,
  Stats,
  ZeroStats,
  CycleA,
  CycleE,
  CycleAE,
  Directory,
  External,
  Virtual,
  IsMap,
  NotVer,
  Broken,
  Inlined,
  Expand,
  Collapse,
};
inline constexpr int kRowIconCount = static_cast<int>(RowIcon::Collapse) + 1;

// The resource name ("HTML_ICON").
std::string_view RowIconName(RowIcon icon);
// The icon of a node kind; Postscript and unknown values show UNKNOWN_ICON.
RowIcon KindIcon(sitemodel::NodeKind kind);
// The status icons of the flags, in drawing order; answers how many (at most 5).
inline constexpr int kMaxStatusIcons = 5;
int StatusIcons(uint32_t flags, RowIcon (&out)[kMaxStatusIcons]);

struct RowPoint {
  int x = 0;
  int y = 0;
};
// Right and bottom edges excluded.
struct RowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Contains(RowPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  int width() const { return right - left; }
};

namespace row_geometry {
inline constexpr int kRowHeight = 20;
inline constexpr int kIndent = 20;  // per level
inline constexpr int kGlyphSize = 9;
inline constexpr int kIconSize = 16;    // kind and status icons
inline constexpr int kStatusStep = 16;  // from one status icon to the next
inline constexpr int kTextPadding = 4;  // text rectangle beyond the text width
inline constexpr int kTextInset = 2;    // text drawn this far inside its rectangle
inline constexpr int kOverlayGap = 2;   // status icons after the text rectangle

// x0 = L + 20n + 20: where the row's own connector meets its kind icon.
inline int X0(int left, int level) { return left + kIndent * level + kIndent; }
// The 9 by 9 expand/collapse glyph, from (x0 - 14, T + 6).
inline RowRect GlyphRect(int left, int top, int level) {
  const int x = X0(left, level) - 14;
  return {x, top + 6, x + kGlyphSize, top + 6 + kGlyphSize};
}
inline int TextLeft(int left, int level) { return left + kIndent * level + 2 * kIndent; }
inline RowRect TextRect(int left, int top, int level, int textWidth) {
  const int l = TextLeft(left, level);
  return {l, top, l + textWidth + kTextPadding, top + kRowHeight};
}
inline RowPoint TextOrigin(const RowRect& textRect) { return {textRect.left + kTextInset, textRect.top + kTextInset}; }
inline RowPoint KindIconAt(int left, int top, int level) { return {X0(left, level) + 2, top + 1}; }
inline RowPoint StatusIconAt(const RowRect& textRect, int index) {
  return {textRect.right + kOverlayGap + kStatusStep * index, textRect.top + 1};
}
// The vertical connector of level i runs at x = L + 20i + 10.
inline int ConnectorX(int left, int level) { return left + kIndent * level + kIndent / 2; }
inline int MidY(int top) { return top + kRowHeight / 2; }
}  // namespace row_geometry

// What the row drawing needs of the window's painter.
enum class TextColours { Normal, Highlight };
class RowSurface {
 public:
  virtual ~RowSurface() = default;
  virtual int TextWidth(std::string_view text) = 0;
  // Fills the rectangle with the Window or the Highlight colour.
  virtual void FillTextBackground(const RowRect& rect, TextColours colours) = 0;
  virtual void DrawText(RowPoint origin, std::string_view text, TextColours colours) = 0;
  virtual void DrawIcon(RowIcon icon, RowPoint topLeft) = 0;
  // Every other pixel from (x1, y1) towards (x2, y2), the end point excluded;
  // lines are vertical or horizontal.
  virtual void DrawDottedLine(RowPoint from, RowPoint to) = 0;
  virtual void DrawFocusRect(const RowRect& rect) = 0;
};

// Which part of the row the window asks for (draw-entire and selection
// changes draw everything; a focus change only the focus frame and icons).
enum class RowDrawAction { Entire, Select, Focus };

struct RowDrawRequest {
  RowRect item;  // the item rectangle; its left is L, its top T
  RowDrawAction action = RowDrawAction::Entire;
  bool selected = false;
  bool focused = false;
};

struct RowDrawResult {
  RowRect glyph;     // the glyph hit rectangle, in the item's coordinates
  int rightEnd = 0;  // the right end of the text and status icons
};

// Draws the row as the tree window shows it.
RowDrawResult DrawRow(const TreeRow& row, RowSurface& surface, const RowDrawRequest& request);

// The status icons of a node at 16-pixel steps from `start`.
void DrawStatusIcons(const sitemodel::CNode& node, RowSurface& surface, RowPoint start);

}  // namespace corvane::browser
