/*
 * Maps a template's font name to a system font, measures a font once for its base units, and
 * scales dialog units to pixels by them through MulDiv.
 */
#include "ui/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <cstdint>
#include <cstdlib>

#include "platform/ascii_case.h"

namespace corvane::ui {

namespace {

// The letters the platform averages its dialog base width over.
constexpr char kAverageAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// a * b / c rounded half away from zero, as the platform's MulDiv.
int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  const int64_t product = static_cast<int64_t>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  // Half the divisor is added before dividing: 5 units at a base width of 6 give (30 + 2) / 4 = 8,
  // and -5 units give -8. The 64-bit product cannot overflow.
  const int64_t magnitude = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace

QFont DialogFont(std::string_view fontName, int pointSize) {
  const std::string name = AsciiLower(fontName);
  const bool fixed = name.find("courier") != std::string::npos || name.find("fixedsys") != std::string::npos;
  QFont font = QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
  font.setPointSize(pointSize > 0 ? pointSize : 8);
  if (name == "system") font.setBold(true);
  return font;
}

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QString::fromLatin1(kAverageAlphabet));
  // The alphabet has 52 letters, so dividing by 26, adding 1 and halving rounds the average: 340
  // pixels give 13, then 7; 330 give 12, then 6.
  baseX_ = (width / 26 + 1) / 2;
  baseY_ = metrics.height();
}

int DialogUnits::X(int dialogUnits) const { return MulDiv(dialogUnits, baseX_, 4); }
int DialogUnits::Y(int dialogUnits) const { return MulDiv(dialogUnits, baseY_, 8); }

QRect DialogUnits::ToPixels(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

QSize DialogUnits::ToPixels(int cx, int cy) const { return QSize(X(cx), Y(cy)); }

}  // namespace corvane::ui
