/*
 * Cuts a line at its tabs and paints the pieces on one baseline, carrying a pixel offset from each
 * piece to the next stop.
 */
#include "scheduler/windows/tabbed_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>

namespace corvane::scheduler {

void DrawTabbedLine(QPainter& painter, int x, int top, std::string_view line, int averageCharWidth) {
  const QFontMetrics metrics = painter.fontMetrics();
  const int stop = kTabStopChars * std::max(1, averageCharWidth);
  const int baseline = top + metrics.ascent();
  int offset = 0;
  std::size_t begin = 0;
  while (begin <= line.size()) {
    std::size_t tab = line.find('\t', begin);
    std::size_t end = tab == std::string_view::npos ? line.size() : tab;
    QString piece = QString::fromLocal8Bit(line.data() + begin, static_cast<qsizetype>(end - begin));
    painter.drawText(x + offset, baseline, piece);
    offset += metrics.horizontalAdvance(piece);
    if (tab == std::string_view::npos) break;
    // With an average width of 6 a stop is 48 pixels: an offset of 50 moves to 96, and so does one
    // of exactly 48.
    offset = (offset / stop + 1) * stop;
    begin = tab + 1;
  }
}

}  // namespace corvane::scheduler
