#include "ui/controls_internal.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

namespace corvane::ui::detail {

ListBoxWidget::ListBoxWidget(QWidget* parent, bool horizontalScroll)
    : QListWidget(parent), horizontalScroll_(horizontalScroll) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Each row is as wide as its own text: with uniform sizes every row took the
  // width of the row first laid out, and scrolling sideways showed longer
  // entries cut at it.
  setTextElideMode(Qt::ElideNone);
  setWordWrap(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A plain one-pixel box, as list boxes had: the style's panel frame falls
  // between device pixels at 144 dpi and the viewport covers it.
  setFrameStyle(QFrame::Box | QFrame::Plain);
}

void ListBoxWidget::SetExtent(int pixels) {
  extent_ = std::max(0, pixels);
  ApplyExtent();
}

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
  const QModelIndex under = indexAt(event->position().toPoint());
  const bool wasSelected = under.isValid() && selectionModel()->isSelected(under);
  QListWidget::mousePressEvent(event);
  if (wasSelected && event->button() == Qt::LeftButton && selectionModel()->isSelected(under) && onReselected)
    onReselected();
}

void ListBoxWidget::updateGeometries() {
  QListWidget::updateGeometries();
  ApplyExtent();
}

void ListBoxWidget::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  ApplyExtent();
}

void ListBoxWidget::ApplyExtent() { ApplyListExtent(this, horizontalScroll_, extent_); }

ModelListBox::ModelListBox(QWidget* parent, bool horizontalScroll)
    : QListView(parent), horizontalScroll_(horizontalScroll) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  // One height for all rows: the view then lays out a million rows without
  // asking each for its size.
  setUniformItemSizes(true);
  setTextElideMode(Qt::ElideNone);
  setWordWrap(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameStyle(QFrame::Box | QFrame::Plain);  // as ListBoxWidget's
}

void ModelListBox::SetExtent(int pixels) {
  extent_ = std::max(0, pixels);
  ApplyListExtent(this, horizontalScroll_, extent_);
}

void ModelListBox::updateGeometries() {
  QListView::updateGeometries();
  ApplyListExtent(this, horizontalScroll_, extent_);
}

void ModelListBox::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  ApplyListExtent(this, horizontalScroll_, extent_);
}

void ApplyListExtent(QAbstractItemView* list, bool horizontalScroll, int extent) {
  // The list scrolls sideways only as far as its extent says, so a scroll bar
  // appears exactly when an entry the code measured is wider than the list.
  QScrollBar* bar = list->horizontalScrollBar();
  const int visible = list->viewport()->width();
  // The extent alone decides whether the bar shows. Left to the view, its own
  // measure of the rows and the extent disagree and the bar is shown and hidden
  // for ever, each change resizing the viewport and measuring again.
  const Qt::ScrollBarPolicy policy =
      horizontalScroll && extent > visible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (list->horizontalScrollBarPolicy() != policy) list->setHorizontalScrollBarPolicy(policy);
  const int range = horizontalScroll ? std::max(0, extent - visible) : 0;
  bar->setRange(0, range);
  bar->setPageStep(std::max(1, visible));
  // Qt decides "as needed" from its own measure of the rows; the extent decides here.
  list->setHorizontalScrollBarPolicy(range > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

SimpleComboWidget::SimpleComboWidget(QWidget* parent, const QRect& geometry)
    : QWidget(parent), edit_(new QLineEdit(this)), list_(new ListBoxWidget(this, false)) {
  setGeometry(geometry);
  const int editHeight = std::min(edit_->sizeHint().height(), geometry.height());
  edit_->setGeometry(0, 0, geometry.width(), editHeight);
  list_->setGeometry(0, editHeight, geometry.width(), std::max(0, geometry.height() - editHeight));
  setFocusProxy(edit_);
}

QString StripMnemonic(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace corvane::ui::detail
