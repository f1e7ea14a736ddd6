// The tree window's list: an item view over the rows of browser/tree_rows.h,
// painted row by row with the geometry of browser/row_drawing.h. Only the
// rows that are visible are painted; every row is an accessible item whose
// name is its text and whose states say whether it is expandable or expanded.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <unordered_map>

#include "browser/tree_rows.h"

class QAccessibleEvent;
class QMimeData;
class QPainter;

namespace corvane::browser {

// The row pictures, loaded on first use and shared by every list.
const QPixmap& RowIconPixmap(RowIcon icon);

// The painter side of the row drawing.
class QtRowSurface final : public RowSurface {
 public:
  QtRowSurface(QPainter& painter, const QPalette& palette);
  int TextWidth(std::string_view text) override;
  void FillTextBackground(const RowRect& rect, TextColours colours) override;
  void DrawText(RowPoint origin, std::string_view text, TextColours colours) override;
  void DrawIcon(RowIcon icon, RowPoint topLeft) override;
  void DrawDottedLine(RowPoint from, RowPoint to) override;
  void DrawFocusRect(const RowRect& rect) override;

 private:
  QPainter& painter_;
  const QPalette& palette_;
};

// The items of the list, one per row; it hears of every change of the rows.
class TreeRowModel final : public QAbstractListModel, public RowListObserver {
 public:
  explicit TreeRowModel(TreeRowList& rows, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  TreeRow* RowAt(const QModelIndex& index) const;

  void RowsAboutToBeInserted(int first, int count) override;
  void RowsInserted() override;
  void RowsAboutToBeRemoved(int first, int count) override;
  void RowsRemoved() override;
  void RowsChanged(int first, int last) override;
  void SelectionChanged() override;
  void RepaintAll() override;

  std::function<void()> onSelectionChanged;
  std::function<void()> onRepaintAll;
  // Before the rows in [first, first + count) leave the list.
  std::function<void(int first, int count)> onRowsLeaving;

 private:
  TreeRowList& rows_;
};

class CTreeListBox;

class TreeRowDelegate final : public QStyledItemDelegate {
 public:
  explicit TreeRowDelegate(CTreeListBox& list);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  CTreeListBox& list_;
};

// What a drag carries: the node's local file, or with Shift its URL.
enum class DropKind { File, Url };
// The drop data of a node; null when the text to carry is missing or empty.
std::unique_ptr<QMimeData> MakeDropData(const sitemodel::CNode& node, DropKind kind);

class CTreeListBox final : public QListView {
 public:
  // Control id of the list in its view.
  static constexpr int kControlId = 100;

  explicit CTreeListBox(QWidget* parent = nullptr);
  ~CTreeListBox() override;

  TreeRowList& rows() { return rows_; }
  const TreeRowList& rows() const { return rows_; }
  TreeRowModel& model() { return *model_; }
  QModelIndex IndexOfRow(int item) const { return model_->index(item, 0); }

  // On only while a click on a glyph is being reported as a double click.
  bool glyphClick() const { return glyphClick_; }
  // Selects the item and toggles it as a click on its glyph does.
  void ToggleRow(int item);
  // The glyph of the item, in viewport coordinates.
  QRect GlyphRectOf(int item) const;

  // What the list reports to its view: a double click (the notification,
  // Enter, or a glyph click with the flag on), the context menu at a global
  // point, and a drop that the view carries out.
  std::function<void()> onDoubleClick;
  std::function<void(const QPoint& global)> onContextMenu;
  // A typed character ("+", "-"); answers whether it was a command.
  std::function<bool(QChar)> onCharacter;
  // Runs at the start of every paint of the list.
  std::function<void()> beforePaint;
  // Starts the drag of the selected row's node (the first move while
  // tracking); shifted tells whether Shift is held. Tests replace it.
  std::function<void(bool shifted)> startDrag;

  // Tells assistive tools that the rows in [first, last] changed (texts,
  // states), for those of them on screen; `announce` hands each event on
  // (to Qt's accessibility, unless a test listens instead).
  void AnnounceChangedRows(int first, int last);
  std::function<void(QAccessibleEvent&)> announce;

  // The widest row drawn so far grows the horizontal extent; it is never
  // less than the list's width.
  void NoteRowRight(int right);
  int horizontalExtent() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class TreeListAccessible;
  TreeRowList rows_;
  std::unique_ptr<TreeRowModel> model_;
  TreeRowDelegate delegate_;
  // The accessible items made so far, by row (ids of Qt's accessible cache).
  std::unordered_map<const TreeRow*, unsigned> accessibleRows_;
  void ForgetAccessibleRows(int first, int count);
  bool glyphClick_ = false;
  bool syncingSelection_ = false;
  bool extentPending_ = false;
  int extent_ = 0;
  // The drag: tracking after a left press outside a glyph; shifted once
  // Shift was held at any move.
  bool tracking_ = false;
  bool moved_ = false;
  bool shifted_ = false;
  void ExecDrag(bool shifted);
};

// Registers the accessible interface of the list (its rows as tree items).
void InstallTreeListAccessibility();

}  // namespace corvane::browser
