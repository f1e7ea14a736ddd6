// Tab stops of a list's entries, as the platform's list boxes keep them:
// none given, a stop every kDefaultTabStopDlu dialog units; one given, a
// stop at every multiple of it; several, those places, then on at the last
// interval. Entries are drawn with each tab moved to the next stop, and
// their width is measured the same way.
#pragma once

#include <QStyledItemDelegate>
#include <span>
#include <string_view>
#include <vector>

class QFontMetrics;

namespace corvane::ui {

inline constexpr int kDefaultTabStopDlu = 32;

class TabStops {
 public:
  TabStops() = default;
  // Places in pixels from the entry's left edge.
  explicit TabStops(std::vector<int> pixels) : pixels_(std::move(pixels)) {}
  // From dialog units, with the dialog's average character width.
  static TabStops FromDialogUnits(std::span<const int> dialogUnits, int averageCharWidth);

  // The first stop to the right of x.
  int Next(int x) const;
  // The text's width with its tabs moved to their stops.
  int TextWidth(const QFontMetrics& metrics, std::string_view text) const;

 private:
  std::vector<int> pixels_;
  int step_ = 0;  // the default interval when no places are given
  friend class TabbedItemDelegate;
};

// Draws a list's entries with their tabs at the stops.
class TabbedItemDelegate : public QStyledItemDelegate {
 public:
  TabbedItemDelegate(TabStops stops, QObject* parent) : QStyledItemDelegate(parent), stops_(std::move(stops)) {}
  void SetStops(TabStops stops) { stops_ = std::move(stops); }
  const TabStops& stops() const { return stops_; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TabStops stops_;
};

}  // namespace corvane::ui
