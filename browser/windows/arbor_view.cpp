/*
 * Hosts the list box that shows one site tree and carries the commands that act on its selected
 * row. The tree is built from the event loop after the first show, not in the constructor, so the
 * list and root_ may be null in any method called earlier. A refresh takes several steps:
 * ScheduleRefresh sets a mark and asks for a paint, the paint queues a timer, and the timer walks
 * the tree. If other tree work is running by then, the mark stays set and the idle hook starts the
 * round again.
 */
#include "browser/windows/arbor_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "browser/tree_rows.h"
#include "browser/windows/arbor_doc.h"
#include "browser/windows/find_node.h"
#include "browser/windows/tree_list_box.h"
#include "resources/lumetra_resources.h"
#include "resources/menu_table.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

using namespace resources::lumetra;
constexpr int kIdOpen = resources::kIdFileOpen;

struct ViewModeCommand {
  NodeField field;
  const char* text;
};
constexpr ViewModeCommand kViewModes[] = {
    {NodeField::Hyperlink, "&Hyperlink"},
    {NodeField::FileName, "&File Name"},
    {NodeField::Title, "T&itle"},
    {NodeField::Label, "&Label"},
    {NodeField::Url, "&URL"},
};

// Made on first use and shared by the views of every document, so that the idle hook can reach
// them all.
std::vector<CArborView*>& Views() {
  static std::vector<CArborView*> views;
  return views;
}

// Once the last running expansion, refresh or search ends, the views whose
// refresh it held off are drawn again, which runs it.
void InstallIdleHook() {
  // Static, so that one watch serves the program however many views are made.
  static TreeWorkWatch watch(nullptr, [] {
    for (CArborView* view : Views()) {
      if (view->refreshPending()) view->ScheduleRefresh();
    }
  });
}

// The arrow comes back however the work ends.
class WaitCursorScope {
 public:
  WaitCursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursorScope() { QApplication::restoreOverrideCursor(); }
  // Qt stacks override cursors, so each set needs exactly one restore; a copy would restore twice.
  WaitCursorScope(const WaitCursorScope&) = delete;
  WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

}  // namespace

const std::vector<CArborView*>& CArborView::all() { return Views(); }

CArborView::CArborView(CArborDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc), commands_(this) {
  InstallIdleHook();
  setFocusPolicy(Qt::StrongFocus);
  doc_.AddView(this);
  Views().push_back(this);
  AddCommands();
}

CArborView::~CArborView() {
  // The list goes first: it lets go of the nodes, then our copy of the tree goes.
  delete list_;
  // Cleared so that SelectedRow and viewMode, which test it, answer as for a view without a list.
  list_ = nullptr;
  ownRoot_.reset();
  std::erase(Views(), this);
  doc_.RemoveView(this);
}

TreeRow* CArborView::SelectedRow() const { return list_ != nullptr ? list_->rows().selected() : nullptr; }

CNode* CArborView::SelectedNode() const {
  TreeRow* row = SelectedRow();
  return row != nullptr ? row->node : nullptr;
}

NodeField CArborView::viewMode() const { return list_ != nullptr ? list_->rows().viewMode() : NodeField::Hyperlink; }

// Does nothing once root_ is set, so the calls queued by repeated shows are harmless. After a
// failure root_ stays null and the next show tries again, with the list box and any copied root
// kept from the first attempt.
bool CArborView::BuildTree() {
  if (root_ != nullptr) return true;
  if (doc_.root() == nullptr) return false;
  if (list_ == nullptr) {
    list_ = new CTreeListBox(this);
    list_->setGeometry(rect());
    list_->onDoubleClick = [this] { OnDoubleClick(); };
    list_->onContextMenu = [this](const QPoint& global) { ShowRowMenu(global); };
    list_->onCharacter = [this](QChar c) {
      // The character counts as handled whatever Execute answers, so the list does not go on to
      // treat + or - as its own.
      if (c == '+') return commands_.Execute(kIdExpand) || true;
      if (c == '-') return commands_.Execute(kIdCollapse) || true;
      return false;
    };
    list_->beforePaint = [this] { RefreshIfPending(); };
    list_->show();
  }
  CNode* root = doc_.root();
  // The constructor has already added this view, so a count of 1 means it is alone and shows the
  // document's own root. With 2 or more it grows a copy, made once, so that its rows do not share
  // nodes with the other window.
  if (doc_.views().size() > 1) {
    // A window more on the same tree: a tree of its own, grown afresh.
    if (!ownRoot_) ownRoot_ = doc_.root()->CopyNode();
    root = ownRoot_.get();
    if (MakeCurrent(doc_.session(), *root) != Readiness::Current) return false;
  }
  // Set only after the checks above, as a non-null root_ is what marks the tree as built.
  root_ = root;
  list_->rows().ShowRoot(doc_.session(), *root_);
  // Focus may have come to the view before there was a list for focusInEvent to pass it to.
  if (hasFocus()) list_->setFocus();
  if (onTreeBuilt) onTreeBuilt();
  return true;
}

void CArborView::ScheduleRefresh() {
  refreshPending_ = true;
  update();
  // The list covers the view, so its own paint is asked for too; that runs beforePaint and so
  // RefreshIfPending. A hidden window is not painted, and its refresh waits until it shows.
  if (list_ != nullptr) list_->viewport()->update();
}

void CArborView::RefreshIfPending() {
  // The refresh runs off the paint that found it pending: it dispatches
  // events and repaints, which a paint must not do.
  if (!refreshPending_ || refreshQueued_) return;
  // Apart from refreshPending_, which says a refresh is wanted, this says a timer is already on
  // its way: three paints in a row queue one refresh.
  refreshQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshQueued_ = false;
    // Checked again, as a timer's delay lies between the paint and this call. Without a list or a
    // root the mark stays set for a later paint.
    if (!refreshPending_ || list_ == nullptr || root_ == nullptr) return;
    if (TreeWorkScope::Running()) return;  // the idle hook draws us again
    // Cleared first: the walk dispatches events, and a change reported
    // meanwhile must leave the mark set for the refresh after this one.
    refreshPending_ = false;
    list_->rows().RefreshTree();
  });
}

void CArborView::SetViewMode(NodeField field) {
  if (list_ != nullptr) list_->rows().SetViewMode(field);
}

void CArborView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Queued, so that the show event returns before the tree is examined.
  if (root_ == nullptr) QTimer::singleShot(0, this, [this] { BuildTree(); });
}

void CArborView::paintEvent(QPaintEvent*) {
  // The view draws nothing itself; its drawing is where a pending refresh runs.
  RefreshIfPending();
}

void CArborView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (list_ != nullptr) list_->setGeometry(0, 0, width(), height());
}

void CArborView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (list_ != nullptr) list_->setFocus();
}

void CArborView::keyPressEvent(QKeyEvent* event) {
  // The list normally holds the focus; Qt hands a key that the list ignores up to this parent.
  if (event->key() == Qt::Key_Escape) {
    RequestStop();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CArborView::OnDoubleClick() {
  TreeRow* row = SelectedRow();
  if (row == nullptr || TreeWorkScope::Running()) return;  // held off while a walk runs
  // A double click on the expansion glyph toggles the row, one elsewhere opens the node. A row
  // neither expanded nor expandable does nothing on its glyph.
  if (!list_->glyphClick()) {
    commands_.Execute(kIdOpen);
    return;
  }
  TreeRowList& rows = list_->rows();
  if (row->expanded) {
    rows.CollapseRow(*row);
  } else if (row->expandable) {
    WaitCursorScope wait;
    // Drawing is off while the rows go in, so the list is repainted once at the end. It must be
    // switched on again before RepaintList.
    rows.SetDrawing(false);
    rows.ExpandRow(*row);
    rows.SetDrawing(true);
    rows.RepaintList();
    ShowStatus(doc_.session(), kIdleStatusText);
  }
}

// Does not test for running tree work itself; the command entry for kIdExpand does, through idle.
void CArborView::ExpandSelected() {
  TreeRow* row = SelectedRow();
  if (row == nullptr) return;
  WaitCursorScope wait;
  list_->rows().ExpandRow(*row);
}

void CArborView::CollapseSelected() {
  if (TreeRow* row = SelectedRow()) list_->rows().CollapseRow(*row);
}

void CArborView::AddCommands() {
  // These helpers are copied into the entries because the locals end with this method. They hold
  // only the view and look the selection up at each call, so an entry acts on the row selected
  // when it runs.
  auto selected = [this] { return SelectedRow() != nullptr; };
  auto idle = [] { return !TreeWorkScope::Running(); };
  auto node = [this] { return SelectedNode(); };

  commands_.Add({kIdOpen, "&Open...", "",
                 [this, node] {
                   if (CNode* n = node(); n && doc_.actions().open) doc_.actions().open(*this, *n);
                 },
                 [=, this](ui::CmdUI& ui) { ui.Enable(selected() && idle() && doc_.actions().open != nullptr); }});

  // Makes the handler for one page of the property sheet. General and Activity are enabled without
  // a selected row, so the properties action can be handed a null node.
  auto properties = [this, node](int page) {
    return [this, node, page] {
      if (doc_.actions().properties) doc_.actions().properties(*this, node(), page);
    };
  };
  commands_.Add({kIdProperties, "&Properties", "", properties(kIdGeneral),
                 [=, this](ui::CmdUI& ui) { ui.Enable(selected() && doc_.actions().properties != nullptr); }});
  commands_.Add({kIdGeneral, "&General...", "", properties(kIdGeneral),
                 [this](ui::CmdUI& ui) { ui.Enable(doc_.actions().properties != nullptr); }});
  // The order of the tests matters: node() is null without a selection, and selected() keeps it
  // from being dereferenced. Access Control below relies on the same order.
  commands_.Add({kIdDiagnostics, "&Diagnostics...", "", properties(kIdDiagnostics), [=, this](ui::CmdUI& ui) {
                   ui.Enable(selected() && node()->kind() == NodeKind::Html && doc_.actions().properties != nullptr);
                 }});
  commands_.Add({kIdAccessControl, "&Access Control...", "", properties(kIdAccessControl), [=, this](ui::CmdUI& ui) {
                   ui.Enable(selected() && !node()->HasFlag(kFlagExternal) && doc_.actions().properties != nullptr);
                 }});
  commands_.Add({kIdActivity, "A&ctivity...", "", properties(kIdActivity),
                 [this](ui::CmdUI& ui) { ui.Enable(doc_.actions().properties != nullptr); }});
  commands_.Add({kIdBrowserPreview, "&Browser Preview...", "",
                 [this, node] {
                   if (CNode* n = node(); n && doc_.actions().browserPreview) doc_.actions().browserPreview(*this, *n);
                 },
                 // Always available in a tree window; with no row selected it does nothing.
                 [this](ui::CmdUI& ui) { ui.Enable(doc_.actions().browserPreview != nullptr); }});
  commands_.Add({kIdWizards, "&Wizards...", "",
                 [this, node] {
                   if (doc_.actions().wizards) doc_.actions().wizards(*this, node());
                 },
                 [=, this](ui::CmdUI& ui) {
                   // A wizard makes a document of a type; a Virtual node has no file of its own.
                   const CNode* n = node();
                   const char* type = n != nullptr ? n->mimeType() : nullptr;
                   ui.Enable(n != nullptr && !n->HasFlag(kFlagVirtual) && type != nullptr && *type != '\0' &&
                             doc_.actions().wizards != nullptr);
                 }});

  commands_.Add({kIdExpand, "&Expand", "", [this] { ExpandSelected(); },
                 [=, this](ui::CmdUI& ui) { ui.Enable(idle() && selected() && SelectedRow()->expandable); }});
  commands_.Add({kIdCollapse, "&Collapse", "", [this] { CollapseSelected(); },
                 [=, this](ui::CmdUI& ui) { ui.Enable(idle() && selected() && SelectedRow()->expanded); }});
  for (const ViewModeCommand& mode : kViewModes) {
    const NodeField field = mode.field;
    // The command id is the base id plus the field's value, so the order of kViewModes sets only
    // the order of adding. A new field needs a command id at the matching offset.
    commands_.Add({kIdViewHyperlink + static_cast<int>(field), mode.text, "", [this, field] { SetViewMode(field); },
                   [this, field](ui::CmdUI& ui) { ui.SetCheck(viewMode() == field); }});
  }
  // Refreshes at once, without the paint and timer of ScheduleRefresh, and leaves refreshPending_
  // as it is.
  commands_.Add({kIdRefresh, "&Refresh", "",
                 [this] {
                   if (list_ != nullptr && root_ != nullptr) list_->rows().RefreshTree();
                 },
                 [=](ui::CmdUI& ui) { ui.Enable(idle()); }});
  // Has no enabling test, unlike Refresh and Expand, since it is wanted just while a walk runs.
  commands_.Add({kIdStop, "&Stop", "", [] { RequestStop(); }, {}});
  AddFindCommands(*this, commands_);
}

std::unique_ptr<QMenu> CArborView::MakeRowMenu() {
  // The first popup of menu 148, its entries greyed as this view's commands say.
  resources::lumetra::RegisterResources();
  const resources::MenuTemplate* table = resources::FindMenu(kProgram, kRowMenu);
  // The popup at entry 0 becomes the menu itself, so a table that starts with anything else gives
  // null.
  if (table == nullptr || table->entries.empty() || table->entries[0].kind != resources::MenuEntryKind::Popup)
    return nullptr;
  auto menu =
      std::make_unique<QMenu>(QString::fromUtf8(table->entries[0].text.data(), table->entries[0].text.size()), this);
  // The stack of menus being filled; new entries go to its top. For Popup, Item, Popup, Item, End,
  // End its depth runs 1, 1, 2, 2, 1, 0. At 0 the first popup is complete and the loop ends, so
  // any popups after it in the table are left out.
  std::vector<QMenu*> open{menu.get()};
  for (size_t i = 1; i < table->entries.size() && !open.empty(); ++i) {
    const resources::MenuEntry& entry = table->entries[i];
    const QString text = QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
    switch (entry.kind) {
      case resources::MenuEntryKind::Popup: open.push_back(open.back()->addMenu(text)); break;
      case resources::MenuEntryKind::End: open.pop_back(); break;
      case resources::MenuEntryKind::Separator: open.back()->addSeparator(); break;
      case resources::MenuEntryKind::Item: {
        const int id = entry.id;
        QAction* action = open.back()->addAction(text);
        // The state is read once, while the menu is built; ShowRowMenu builds a new one each time.
        // An id without a command in this view is shown greyed.
        action->setEnabled(commands_.Query(id).enabled && commands_.Has(id));
        connect(action, &QAction::triggered, this, [this, id] { commands_.Execute(id); });
        break;
      }
      case resources::MenuEntryKind::WindowList: break;
    }
  }
  return menu;
}

void CArborView::ShowRowMenu(const QPoint& global) {
  // exec returns once the menu has closed, so the menu can be destroyed at the end of this scope.
  // A null menu shows nothing.
  if (std::unique_ptr<QMenu> menu = MakeRowMenu()) menu->exec(global);
}

}  // namespace corvane::browser
