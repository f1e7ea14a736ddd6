/*
 * Turns tab positions given in dialog units into pixels, then moves each tab in a list entry's
 * text to its next stop. Measuring and painting split the text through the same ForEachPiece and
 * advance through the same Next, so the width sizeHint reserves matches what paint draws in the
 * same font.
 */
#include "ui/tab_stops.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace corvane::ui {

namespace {

// Dialog units across are quarters of the average character width.
int DluToPixels(int dlu, int averageCharWidth) { return (dlu * averageCharWidth + 2) / 4; }

// Calls piece for each run between tabs, telling it whether a tab ended the run. "a\tb" gives
// ("a", true), then ("b", false); empty text still gives one empty piece.
template <typename Piece>
void ForEachPiece(std::string_view text, Piece piece) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = text.find('\t', start);
    piece(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start),
          tab != std::string_view::npos);
    if (tab == std::string_view::npos) return;
    start = tab + 1;
  }
}

}  // namespace

TabStops TabStops::FromDialogUnits(std::span<const int> dialogUnits, int averageCharWidth) {
  TabStops stops;
  if (dialogUnits.empty()) {
    stops.step_ = std::max(1, DluToPixels(kDefaultTabStopDlu, averageCharWidth));
  } else if (dialogUnits.size() == 1) {
    // A lone value is an interval and not a place, so it goes to step_; at least 1 keeps Next
    // moving.
    stops.step_ = std::max(1, DluToPixels(dialogUnits[0], averageCharWidth));
  } else {
    for (int dlu : dialogUnits) stops.pixels_.push_back(DluToPixels(dlu, averageCharWidth));
    // Next takes the first larger place and reads the last interval off the end, so both need
    // ascending order.
    std::sort(stops.pixels_.begin(), stops.pixels_.end());
  }
  return stops;
}

int TabStops::Next(int x) const {
  for (int stop : pixels_)
    if (stop > x) return stop;
  int step = step_;
  int base = 0;
  if (!pixels_.empty()) {
    // Past the last place, on at the last interval.
    base = pixels_.back();
    // With places 20 and 50 the interval is 30, so x = 85 gives 50 + (35 / 30 + 1) * 30 = 110.
    step = pixels_.size() >= 2 ? pixels_.back() - pixels_[pixels_.size() - 2] : pixels_.back();
  }
  // Two equal last places, or a default-constructed object, leave no interval; one pixel on avoids
  // dividing by zero.
  if (step <= 0) return x + 1;
  return base + ((x - base) / step + 1) * step;
}

int TabStops::TextWidth(const QFontMetrics& metrics, std::string_view text) const {
  int x = 0;
  ForEachPiece(text, [&](std::string_view piece, bool tabFollows) {
    x += metrics.horizontalAdvance(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
    if (tabFollows) x = Next(x);
  });
  return x;
}

void TabbedItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const std::string text = opt.text.toStdString();
  // With the text emptied, the style draws the background, selection and icon, and the pieces go
  // on top.
  opt.text.clear();
  const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
  const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
  painter->save();
  painter->setFont(opt.font);
  painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  const QFontMetrics metrics(opt.font);
  int x = 0;
  ForEachPiece(text, [&](std::string_view piece, bool tabFollows) {
    const QString part = QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
    painter->drawText(QRect(area.left() + x, area.top(), area.width() - x, area.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
    x += metrics.horizontalAdvance(part);
    if (tabFollows) x = stops_.Next(x);
  });
  painter->restore();
}

QSize TabbedItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  const QFontMetrics metrics(option.font);
  size.setWidth(std::max(size.width(), stops_.TextWidth(metrics, index.data().toString().toStdString())));
  return size;
}

}  // namespace corvane::ui
