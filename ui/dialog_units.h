// Dialog units to pixels, as the platform the tables were drawn for does it:
// the base units are the dialog font's average character width, measured over
// "A..Za..z", and its height; x pixels = x * width / 4, y pixels = y * height / 8,
// rounded to the nearest pixel.
//
//   ui::DialogUnits du(ui::DialogFont("MS Sans Serif", 8));
//   QRect r = du.ToPixels(10, 30, 99, 111);
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <string_view>

namespace corvane::ui {

// The font a template names, mapped to this platform: the proportional names
// ("MS Sans Serif", "Helv", "System", ...) become the default sans font at the
// same point size, "System" in bold; "Courier" names become the fixed font.
QFont DialogFont(std::string_view fontName, int pointSize);

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}

  int baseX() const { return baseX_; }  // average character width, pixels
  int baseY() const { return baseY_; }  // character height, pixels

  int X(int dialogUnits) const;
  int Y(int dialogUnits) const;
  QRect ToPixels(int x, int y, int cx, int cy) const;
  QSize ToPixels(int cx, int cy) const;

 private:
  int baseX_;
  int baseY_;
};

}  // namespace corvane::ui
