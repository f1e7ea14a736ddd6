/*
 * Shows a site's tree as a flat list of indented rows in a Qt list view. The row list holds the
 * rows and the selection and reports changes to the model, which passes them on to Qt; the
 * delegate paints each row through a small drawing surface. Mouse and key events become
 * selections, drags or calls to callbacks set from outside. The selection exists both in the row
 * list and in Qt, and one flag keeps the two from echoing each other. Rows also have accessibility
 * objects, made on request, which must be dropped before their rows go.
 */
#include "browser/windows/tree_list_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <array>

#include "browser/node_properties.h"
#include "resources/icon_table.h"
#include "resources/lumetra_icons.h"
#include "sitemodel/app_state.h"
#include "sitemodel/node.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

constexpr std::string_view kIconProgram = "lumetra";
// The drag pictures are stored as icons named by their number, so 162 is looked up as "162".
constexpr int kNoDropCursorId = 162;
constexpr int kDropCursorId = 163;

// The size is passed along because a string_view need not end in a null character.
QString FromText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The returned reference stays good for the rest of the run: nothing is erased from the cache, and
// a std::map does not move its entries when others are added. RowIconPixmap relies on this by
// keeping pointers. A name without a picture is cached too, as a null pixmap, so callers have to
// test isNull.
const QPixmap& NamedPixmap(std::string_view name) {
  static std::map<std::string, QPixmap, std::less<>> cache;
  auto it = cache.find(name);
  if (it == cache.end()) {
    // Comes before the lookup so that FindIcon can find the tree icons; it runs again for every
    // name not yet cached.
    resources::lumetra::RegisterTreeIcons();
    QPixmap pixmap;
    if (const resources::IconResource* icon = resources::FindIcon(kIconProgram, name); icon && !icon->xpm.empty()) {
      pixmap = QPixmap(icon->xpm.data());
    }
    it = cache.emplace(std::string(name), pixmap).first;
  }
  return it->second;
}

QCursor DragCursor(int id) {
  const QPixmap& picture = NamedPixmap(std::to_string(id));
  return picture.isNull() ? QCursor(Qt::ForbiddenCursor) : QCursor(picture, 0, 0);
}

}  // namespace

// Painting asks for icons constantly, so each one's address is kept by enum value and the search
// by name happens once per icon. The value is not range-checked: it must be below kRowIconCount.
const QPixmap& RowIconPixmap(RowIcon icon) {
  static std::array<const QPixmap*, kRowIconCount> loaded{};
  const auto index = static_cast<size_t>(icon);
  if (loaded[index] == nullptr) loaded[index] = &NamedPixmap(RowIconName(icon));
  return *loaded[index];
}

// --- painting ---------------------------------------------------------------

QtRowSurface::QtRowSurface(QPainter& painter, const QPalette& palette) : painter_(painter), palette_(palette) {}

// Measures in the painter's current font, so the font has to be set before the surface is used, as
// the delegate does.
int QtRowSurface::TextWidth(std::string_view text) { return painter_.fontMetrics().horizontalAdvance(FromText(text)); }

void QtRowSurface::FillTextBackground(const RowRect& rect, TextColours colours) {
  const QColor colour =
      colours == TextColours::Highlight ? palette_.color(QPalette::Highlight) : palette_.color(QPalette::Base);
  // QRect takes a width and a height, while RowRect holds edges whose right and bottom lie just
  // outside the area.
  painter_.fillRect(QRect(rect.left, rect.top, rect.width(), rect.bottom - rect.top), colour);
}

void QtRowSurface::DrawText(RowPoint origin, std::string_view text, TextColours colours) {
  painter_.setPen(colours == TextColours::Highlight ? palette_.color(QPalette::HighlightedText)
                                                    : palette_.color(QPalette::Text));
  const QFontMetrics metrics = painter_.fontMetrics();
  // The origin is the top left of the text, but Qt draws from the baseline, hence the ascent: a
  // top of 20 and an ascent of 12 put the baseline at 32.
  painter_.drawText(QPoint(origin.x, origin.y + metrics.ascent()), FromText(text));
  painter_.setPen(palette_.color(QPalette::Text));
}

void QtRowSurface::DrawIcon(RowIcon icon, RowPoint topLeft) {
  const QPixmap& picture = RowIconPixmap(icon);
  if (!picture.isNull()) painter_.drawPixmap(topLeft.x, topLeft.y, picture);
}

void QtRowSurface::DrawDottedLine(RowPoint from, RowPoint to) {
  // Every other pixel, starting with the first; the end point is left out.
  const QColor colour = palette_.color(QPalette::Text);
  // One pixel per step on each axis, so the line heads for its end point only when it is
  // horizontal, vertical or at 45 degrees. From (0,0) to (5,0) the length is 5 and the dots fall
  // at x = 0, 2 and 4.
  const int dx = to.x > from.x ? 1 : (to.x < from.x ? -1 : 0);
  const int dy = to.y > from.y ? 1 : (to.y < from.y ? -1 : 0);
  const int length = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
  for (int i = 0; i < length; i += 2) painter_.fillRect(from.x + dx * i, from.y + dy * i, 1, 1, colour);
}

void QtRowSurface::DrawFocusRect(const RowRect& rect) {
  // The dotted frame just inside the rectangle, every other pixel.
  const int right = rect.right - 1;
  // Right and bottom are exclusive, so a rectangle from 0 to 10 has its last row of pixels at 9.
  const int bottom = rect.bottom - 1;
  // The sides run clockwise, and each leaves its end corner to the next side, which starts there.
  DrawDottedLine({rect.left, rect.top}, {right, rect.top});
  DrawDottedLine({right, rect.top}, {right, bottom});
  DrawDottedLine({right, bottom}, {rect.left, bottom});
  DrawDottedLine({rect.left, bottom}, {rect.left, rect.top});
}

// --- the model ----------------------------------------------------------------

TreeRowModel::TreeRowModel(TreeRowList& rows, QObject* parent) : QAbstractListModel(parent), rows_(rows) {
  // From here on the row list reports every change to this model. The model does not unhook
  // itself; the destructor of CTreeListBox does that while both still exist.
  rows_.SetObserver(this);
}

// To Qt this is a flat list: a row never has children, and its depth in the tree is only the level
// kept in the row.
int TreeRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

// Null for an invalid or outdated index; both data and the delegate's paint test for it.
TreeRow* TreeRowModel::RowAt(const QModelIndex& index) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return nullptr;
  return rows_.at(index.row());
}

// The delegate draws from the row itself, so only the text roles are answered here; icons and
// colours never pass through the model.
QVariant TreeRowModel::data(const QModelIndex& index, int role) const {
  const TreeRow* row = RowAt(index);
  if (row == nullptr) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
    const char* text = row->text();
    QString shown = text != nullptr ? QString::fromUtf8(text) : QString();
    // The tip over a problem's row, its state icons included, also says why.
    if (role == Qt::ToolTipRole && row->node != nullptr && row->node->hasReason()) {
      shown += '\n' + QString::fromStdString(ReasonLine(*row->node));
    }
    return shown;
  }
  return {};
}

// Qt wants the last row inclusive: 3 rows from row 5 are 5 to 7. The count must be at least 1, and
// the matching end call must follow once the rows are in place.
void TreeRowModel::RowsAboutToBeInserted(int first, int count) { beginInsertRows({}, first, first + count - 1); }
void TreeRowModel::RowsInserted() { endInsertRows(); }
void TreeRowModel::RowsAboutToBeRemoved(int first, int count) {
  // Called while the rows are still in the list, because the receiver looks them up by index to
  // drop their accessibility objects.
  if (onRowsLeaving) onRowsLeaving(first, count);
  beginRemoveRows({}, first, first + count - 1);
}
void TreeRowModel::RowsRemoved() { endRemoveRows(); }
void TreeRowModel::RowsChanged(int first, int last) { emit dataChanged(index(first, 0), index(last, 0)); }
void TreeRowModel::SelectionChanged() {
  if (onSelectionChanged) onSelectionChanged();
}
void TreeRowModel::RepaintAll() {
  if (onRepaintAll) onRepaintAll();
}

// --- the delegate ---------------------------------------------------------------

TreeRowDelegate::TreeRowDelegate(CTreeListBox& list) : QStyledItemDelegate(&list), list_(list) {}

void TreeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!list_.rows().drawing()) return;
  const TreeRow* row = list_.model().RowAt(index);
  if (row == nullptr) return;
  painter->save();
  painter->setFont(option.font);
  QtRowSurface surface(*painter, option.palette);
  RowDrawRequest request;
  // QRect's right() is the last pixel inside, so 1 is added for the exclusive edge: a row at 0
  // that is 100 wide has right() 99 and is passed as 100.
  request.item = {option.rect.left(), option.rect.top(), option.rect.right() + 1, option.rect.bottom() + 1};
  request.selected = (option.state & QStyle::State_Selected) != 0;
  request.focused = (option.state & QStyle::State_HasFocus) != 0;
  const RowDrawResult result = DrawRow(*row, surface, request);
  painter->restore();
  // Measured from the row's own left edge, so sideways scrolling does not count: scrolled by 40, a
  // row starts at -40, and text ending at 260 is noted as 300.
  list_.NoteRowRight(result.rightEnd - option.rect.left());
}

QSize TreeRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // The same for every row, as uniform item sizes require. Qt may keep the size it was given, so a
  // wider extent shows only after a new layout.
  return {list_.horizontalExtent(), row_geometry::kRowHeight};
}

// --- drop data -------------------------------------------------------------------

std::unique_ptr<QMimeData> MakeDropData(const CNode& node, DropKind kind) {
  // A node lacking the wanted text gives null, and the caller goes on with the other kind or with
  // no drag.
  const char* text = kind == DropKind::File ? node.localFile() : node.url();
  if (text == nullptr || *text == '\0') return nullptr;
  auto data = std::make_unique<QMimeData>();
  const QString value = QString::fromUtf8(text);
  const QUrl url = kind == DropKind::File ? QUrl::fromLocalFile(value) : QUrl(value);
  data->setData("text/uri-list", url.toEncoded() + "\r\n");
  data->setData("text/plain", value.toUtf8());
  return data;
}

namespace {

// Answers with the file's data or, once Shift was held at any move of the
// drag, the URL's: the target asks only when the drop happens.
class NodeDropData final : public QMimeData {
 public:
  NodeDropData(std::unique_ptr<QMimeData> file, std::unique_ptr<QMimeData> url, std::shared_ptr<const bool> shifted)
      : file_(std::move(file)), url_(std::move(url)), shifted_(std::move(shifted)) {}
  // Announced before it is known which source will answer, so both sources must hold exactly these
  // formats; MakeDropData sets these two.
  QStringList formats() const override { return {"text/uri-list", "text/plain"}; }
  bool hasFormat(const QString& type) const override { return formats().contains(type); }

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    // Shift chooses the URL only if there is one, otherwise the file answers; a node without a
    // file gives its URL with or without Shift.
    const QMimeData* chosen = *shifted_ && url_ ? url_.get() : (file_ ? file_.get() : url_.get());
    if (chosen == nullptr) return {};
    return chosen->data(type);
  }

 private:
  std::unique_ptr<QMimeData> file_;
  std::unique_ptr<QMimeData> url_;
  std::shared_ptr<const bool> shifted_;  // read when the target asks, which may be late
};

// Notes Shift at every move and key of a running drag.
class ShiftWatcher final : public QObject {
 public:
  explicit ShiftWatcher(std::shared_ptr<bool> shifted) : shifted_(std::move(shifted)) {
    // A filter on the application sees events for every object, so the keys and moves of a drag
    // are noticed whichever widget receives them.
    qApp->installEventFilter(this);
  }
  ~ShiftWatcher() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseMove:
        // The flag is only ever set, so letting go of Shift before the drop does not bring the
        // file back.
        if (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier) *shifted_ = true;
        break;
      case QEvent::DragMove:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        // These are not mouse events, so the cast above would be wrong for them; the state of the
        // keys is asked from the system instead.
        if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) *shifted_ = true;
        break;
      default: break;
    }
    // The filter only watches. Returning true would swallow the events for the whole application,
    // the drag included.
    return false;
  }

 private:
  std::shared_ptr<bool> shifted_;
};

}  // namespace

// --- the list ----------------------------------------------------------------------

CTreeListBox::CTreeListBox(QWidget* parent)
    : QListView(parent), model_(std::make_unique<TreeRowModel>(rows_)), delegate_(*this) {
  // Comes first so that the factory is in place before an assistive tool can ask for this list;
  // later lists find it already installed.
  InstallTreeListAccessibility();
  setObjectName("tree list");
  setModel(model_.get());
  setItemDelegate(&delegate_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setMouseTracking(false);
  setDragEnabled(false);  // the list drags by itself, from the first move

  startDrag = [this](bool shifted) { ExecDrag(shifted); };
  rows_.SetWaitCursor([](bool on) {
    if (on) {
      // Qt stacks override cursors, so every call with true needs exactly one with false, or the
      // wait cursor stays.
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  });
  model_->onSelectionChanged = [this] {
    if (syncingSelection_) return;
    // A change that starts in the row list moves Qt's current index, which would call Select on
    // the row list again. The flag stops that echo here, and stops the opposite one in the
    // currentChanged handler below.
    syncingSelection_ = true;
    const int item = rows_.SelectedIndex();
    if (item >= 0) {
      setCurrentIndex(IndexOfRow(item));
      scrollTo(IndexOfRow(item));
    } else {
      clearSelection();
    }
    syncingSelection_ = false;
    if (QAccessible::isActive() && item >= 0) {
      if (QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this)) {
        // Asking for the child makes its accessibility object if the row has none yet, which is
        // why this is done only while a tool is active.
        if (QAccessibleInterface* child = list->child(item)) {
          QAccessibleEvent focus(child, QAccessible::Focus);
          QAccessible::updateAccessibility(&focus);
        }
      }
    }
  };
  model_->onRepaintAll = [this] { viewport()->update(); };
  model_->onRowsLeaving = [this](int first, int count) { ForgetAccessibleRows(first, count); };
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    if (syncingSelection_) return;
    syncingSelection_ = true;
    // The other direction: a click or an arrow key moved Qt's current index, and the row list
    // follows. An invalid index becomes -1, no selection.
    rows_.Select(current.isValid() ? current.row() : -1);
    syncingSelection_ = false;
  });
  announce = [](QAccessibleEvent& event) { QAccessible::updateAccessibility(&event); };
  connect(model_.get(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& first, const QModelIndex& last) {
            if (QAccessible::isActive()) AnnounceChangedRows(first.row(), last.row());
          });
  // Rows came or went, so a tool has to read the list's children again; one event for the whole
  // list does for any number of rows.
  auto reorder = [this] {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
  };
  connect(model_.get(), &QAbstractItemModel::rowsInserted, this, reorder);
  connect(model_.get(), &QAbstractItemModel::rowsRemoved, this, reorder);
}

CTreeListBox::~CTreeListBox() {
  // Rows are not drawn while the list goes.
  rows_.SetDrawing(false);
  // Has to come while the row list can still name its rows and report to nobody new; each object
  // holds a bare pointer to its row.
  ForgetAccessibleRows(0, rows_.size());
  rows_.SetObserver(nullptr);
  // Members are destroyed before the QListView base, so the view lets go of the model here while
  // the model still exists.
  setModel(nullptr);
}

void CTreeListBox::AnnounceChangedRows(int first, int last) {
  // Only the rows on screen: a change of the view mode relabels every row,
  // and an event for each of 17,000 rows an assistive tool once read kept
  // the window from answering for 20 seconds. The tool reads the other rows'
  // names and states afresh when it next asks for them.
  if (rows_.size() == 0) return;
  // indexAt gives an invalid index where no row is drawn. A list too short to fill the viewport
  // therefore falls back to its last row for the bottom.
  const QModelIndex top = indexAt(QPoint(0, 0));
  const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
  first = std::max(first, top.isValid() ? top.row() : 0);
  // With rows 40 to 69 on screen, a change of rows 0 to 16999 is cut down to those 30.
  last = std::min(last, bottom.isValid() ? bottom.row() : rows_.size() - 1);
  for (int item = first; item <= last; ++item) {
    auto it = accessibleRows_.find(rows_.at(item));
    // A row without an object has never been asked for, so no tool holds a name or state of it
    // that could be out of date.
    if (it == accessibleRows_.end()) continue;
    QAccessibleInterface* child = QAccessible::accessibleInterface(it->second);
    // The bits set here say which states may have changed, not their new values; the tool reads
    // those from the row's state().
    QAccessible::State changed;
    changed.expanded = true;
    changed.expandable = true;
    QAccessibleStateChangeEvent state(child, changed);
    announce(state);
    QAccessibleEvent name(child, QAccessible::NameChanged);
    announce(name);
  }
}

// Call this while the rows are still in the list, as they are found by index. The map is keyed by
// row address, so an entry left behind could hand a later row at the same address an object made
// for the old one.
void CTreeListBox::ForgetAccessibleRows(int first, int count) {
  if (accessibleRows_.empty()) return;
  for (int item = first; item < first + count && item < rows_.size(); ++item) {
    auto it = accessibleRows_.find(rows_.at(item));
    if (it == accessibleRows_.end()) continue;
    // Deletes the object itself as well as its registration, so neither the pointer nor the id may
    // be used afterwards.
    QAccessible::deleteAccessibleInterface(it->second);
    accessibleRows_.erase(it);
  }
}

void CTreeListBox::ToggleRow(int item) {
  if (item < 0 || item >= rows_.size()) return;
  // The handler is given no row, so the selection has to tell it which one is meant.
  rows_.Select(item);
  // Set only during the call, so the handler can tell a toggle from an ordinary double click. The
  // list must survive the handler, since the flag is cleared after it.
  glyphClick_ = true;
  if (onDoubleClick) onDoubleClick();
  glyphClick_ = false;
}

QRect CTreeListBox::GlyphRectOf(int item) const {
  // An empty rectangle contains no point, so hit tests on a bad index simply fail.
  if (item < 0 || item >= rows_.size()) return {};
  const QRect itemRect = visualRect(IndexOfRow(item));
  const RowRect glyph = row_geometry::GlyphRect(itemRect.left(), itemRect.top(), rows_.at(item)->level);
  return {glyph.left, glyph.top, glyph.width(), glyph.bottom - glyph.top};
}

void CTreeListBox::NoteRowRight(int right) {
  rows_.NoteRowRight(right);
  // One timer serves a whole paint: if rows ending at 420 and 510 are both too wide, the first
  // starts it, the second only raises the widest row, and a single layout follows with 510.
  if (right <= horizontalExtent() || extentPending_) return;
  // The extent grows after the paint, never during it.
  extentPending_ = true;
  QTimer::singleShot(0, this, [this] {
    extentPending_ = false;
    if (rows_.widestRow() > extent_) {
      extent_ = rows_.widestRow();
      scheduleDelayedItemsLayout();
    }
  });
}

// Chosen here: not the fixed 1000 pixels, but the widest row drawn so far,
// and never less than the list is wide, so short rows bring no scroll bar.
int CTreeListBox::horizontalExtent() const { return std::max(extent_, viewport()->width()); }

void CTreeListBox::paintEvent(QPaintEvent* event) {
  // Runs before the drawing check, so a change it makes to the rows or to the drawing switch
  // counts for this very paint.
  if (beforePaint) beforePaint();
  if (!rows_.drawing()) return;
  QListView::paintEvent(event);
}

void CTreeListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // Select the row under the pointer as a left click would, without
    // toggling its glyph or starting a drag, then the menu.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) rows_.Select(index.row());
    if (onContextMenu) onContextMenu(event->globalPosition().toPoint());
    event->accept();
    return;
  }
  // Comes first because it moves Qt's current index, and with it the row list's selection, to the
  // clicked row; the toggle below acts on that selection.
  QListView::mousePressEvent(event);
  // A left press while the right button is down neither toggles nor arms a drag.
  if (event->button() != Qt::LeftButton || (event->buttons() & Qt::RightButton)) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && GlyphRectOf(index.row()).contains(event->position().toPoint())) {
    glyphClick_ = true;
    if (onDoubleClick) onDoubleClick();
    glyphClick_ = false;
    // Leaves before tracking is armed, so a press on the glyph never turns into a drag.
    return;
  }
  tracking_ = true;
  moved_ = false;
  shifted_ = false;
}

// Qt delivers the second press of a double click here. Toggling again on the glyph would undo what
// the first press did; elsewhere on the row the handler runs with glyphClick_ false.
void CTreeListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid() &&
      GlyphRectOf(index.row()).contains(event->position().toPoint())) {
    event->accept();  // the first click already toggled the node
    return;
  }
  QListView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && index.isValid() && onDoubleClick) onDoubleClick();
}

void CTreeListBox::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_) {
    QListView::mouseMoveEvent(event);
    return;
  }
  // Any movement at all starts the drag: there is no threshold.
  if (event->modifiers() & Qt::ShiftModifier) shifted_ = true;
  if (!moved_) {
    moved_ = true;
    // Cleared before the drag starts: exec runs its own event loop, and the button's release may
    // go to the drag rather than to this widget. Left set, the next plain move would start another
    // drag.
    tracking_ = false;
    if (startDrag) startDrag(shifted_);
  }
}

void CTreeListBox::mouseReleaseEvent(QMouseEvent* event) {
  tracking_ = false;
  moved_ = false;
  QListView::mouseReleaseEvent(event);
}

void CTreeListBox::ExecDrag(bool shifted) {
  TreeRow* row = rows_.selected();
  if (row == nullptr || row->node == nullptr) return;
  auto file = MakeDropData(*row->node, DropKind::File);
  auto url = MakeDropData(*row->node, DropKind::Url);
  // A node with neither a file nor a URL has nothing to drop, so no drag begins.
  if (!file && !url) return;
  // Shared with the drop data: the target asks for the data when the drop
  // happens, and that may be after exec has returned here.
  auto shift = std::make_shared<bool>(shifted);
  auto* data = new NodeDropData(std::move(file), std::move(url), shift);
  // Qt deletes the drag object by itself once the drag is over, and the drag in turn owns the
  // data. The guarded pointer becomes null then instead of dangling.
  QPointer<QDrag> drag = new QDrag(this);
  drag->setMimeData(data);
  drag->setPixmap(RowIconPixmap(row->kindIcon));
  // A standard cursor shape has no pixmap, so when the picture is missing Qt receives a null one
  // and shows the platform's own drag cursor.
  drag->setDragCursor(DragCursor(kDropCursorId).pixmap(), Qt::CopyAction);
  drag->setDragCursor(DragCursor(kNoDropCursorId).pixmap(), Qt::IgnoreAction);
  // Lives on the stack just as long as exec blocks; leaving the function takes the filter off the
  // application again.
  ShiftWatcher watcher(shift);
  // Copy is the only action offered, so a target cannot ask for a move and expect the source to
  // vanish.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void CTreeListBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (event->modifiers() & Qt::AltModifier) break;  // Alt+Enter is Properties
      if (onDoubleClick) onDoubleClick();
      event->accept();
      return;
    case Qt::Key_Escape:
      // The key is accepted here, so it does not travel on to a parent widget as well.
      RequestStop();
      event->accept();
      return;
    default: break;
  }
  // Keys such as the arrows carry no text and go straight on to Qt, as does a character the
  // callback declines by returning false.
  if (onCharacter && event->text().size() == 1 && onCharacter(event->text().at(0))) {
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void CTreeListBox::contextMenuEvent(QContextMenuEvent* event) {
  // The keyboard's menu key: the menu of the selected row, at the row.
  if (event->reason() == QContextMenuEvent::Mouse) return;  // handled at the press
  if (onContextMenu) {
    const int item = rows_.SelectedIndex();
    // The row's rectangle is in viewport coordinates and the menu wants a screen position. With no
    // row selected, the event's own position is used.
    const QPoint at = item >= 0 ? viewport()->mapToGlobal(visualRect(IndexOfRow(item)).center()) : event->globalPos();
    onContextMenu(at);
  }
}

// --- accessibility -------------------------------------------------------------

namespace {

// One row as an assistive tool sees it. It holds the list by a guarded pointer but the row by a
// bare one, so it must be deleted through ForgetAccessibleRows before its row is freed; a tool may
// still ask at odd times, so most answers begin with isValid.
class TreeRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: with two base classes the action part lies at another address than the
    // object, and a void pointer cannot be adjusted later.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  // A row with children toggles as a click on its glyph does.
  QStringList actionNames() const override {
    // Here expandable stands for a closed row with children and expanded for an open one, so
    // either means it can be toggled.
    if (!isValid() || !(row_->expandable || row_->expanded)) return {};
    return {toggleAction()};
  }
  void doAction(const QString& name) override {
    if (isValid() && name == toggleAction()) list_->ToggleRow(Item());
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  TreeRowAccessible(CTreeListBox* list, const TreeRow* row) : list_(list), row_(row) {}
  // The list is tested first; the row's own flag is read only while the list exists.
  bool isValid() const override { return !list_.isNull() && row_->inList; }
  // A row is no QObject, so its window and parent are answered from the list instead.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description)) return {};
    const char* text = row_->text();
    return text != nullptr ? QString::fromUtf8(text) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const int item = Item();
    const QRect r = list_->visualRect(list_->IndexOfRow(item));
    return QRect(list_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::TreeItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      // Reported alone, since no other state of a row that has left the list means anything.
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.focusable = true;
    const bool selected = list_->rows().selected() == row_;
    s.selected = selected;
    s.focused = selected && list_->hasFocus();
    s.expandable = row_->expandable || row_->expanded;
    s.expanded = row_->expanded;
    // An open row thus reports expandable and expanded, a closed one with children expandable and
    // collapsed, and a leaf none of the three.
    s.collapsed = row_->expandable;
    const QRect r = list_->visualRect(list_->IndexOfRow(Item()));
    s.offscreen = !list_->viewport()->rect().intersects(r);
    return s;
  }
  const TreeRow* row() const { return row_; }

 private:
  // Looked up on each use, because a row's index shifts whenever rows above it come or go.
  int Item() const { return list_->rows().IndexOf(row_); }
  QPointer<CTreeListBox> list_;
  const TreeRow* row_;
};

}  // namespace

// The list as a tree whose children are its rows at all depths. A row's object is made at the
// first request and remembered by row, so a tool meets the same object again even after the row's
// index has changed, and rows nobody asks about cost nothing.
class TreeListAccessible final : public QAccessibleWidget {
 public:
  explicit TreeListAccessible(CTreeListBox* list) : QAccessibleWidget(list, QAccessible::Tree) {}
  CTreeListBox* list() const { return static_cast<CTreeListBox*>(widget()); }
  int childCount() const override { return list()->rows().size(); }
  QAccessibleInterface* child(int index) const override {
    CTreeListBox* box = list();
    if (index < 0 || index >= box->rows().size()) return nullptr;
    const TreeRow* row = box->rows().at(index);
    auto it = box->accessibleRows_.find(row);
    if (it != box->accessibleRows_.end()) return QAccessible::accessibleInterface(it->second);
    auto* item = new TreeRowAccessible(box, row);
    // Registration hands the object over to Qt, which keeps it until ForgetAccessibleRows has it
    // deleted by the id stored below.
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(item);
    box->accessibleRows_.emplace(row, id);
    return item;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // The role stands in for a type check ahead of the static cast, so an object of another kind
    // with the role TreeItem must not be passed in.
    if (child == nullptr || child->role() != QAccessible::TreeItem) return -1;
    return list()->rows().IndexOf(static_cast<const TreeRowAccessible*>(child)->row());
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    CTreeListBox* box = list();
    // The tool gives screen coordinates, while indexAt expects those of the viewport.
    const QModelIndex index = box->indexAt(box->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const int item = list()->rows().SelectedIndex();
    return item >= 0 ? child(item) : nullptr;
  }
};

void InstallTreeListAccessibility() {
  static bool installed = false;
  // Every list's constructor calls this, and a second installation would leave the same factory in
  // Qt's list twice.
  if (installed) return;
  installed = true;
  QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
    // The list has no meta object of its own: it is asked for as a list view.
    if (className != QLatin1String("QListView")) return nullptr;
    // Other list views share the class name; the cast fails for them, and the null answer leaves
    // them to Qt's own factories.
    if (auto* list = dynamic_cast<CTreeListBox*>(object)) return new TreeListAccessible(list);
    return nullptr;
  });
}

}  // namespace corvane::browser
