/*
 * Builds the main window and keeps its caption, menu bar, command states and status bar in step
 * with the active tree window. Create() has to run before tree windows are added, because it makes
 * the MDI area, the router and the bars that the other methods work on. A change of the active
 * child arrives in OnActiveChildChanged, which rewrites the caption, picks the menu and refreshes
 * the commands. Long work reports through SetStatusText and ShowProgress, which repaint at once. A
 * CTreeFrame holds one view of a document, and its destructor removes that view before it reports
 * through onClosed.
 */
#include "browser/windows/main_frame.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "browser/tree_rows.h"
#include "browser/windows/arbor_doc.h"
#include "browser/windows/arbor_view.h"
#include "resources/lumetra_resources.h"
#include "resources/string_table.h"
#include "sitemodel/app_state.h"
#include "ui/icons.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace lm = resources::lumetra;

namespace {

constexpr QSize kMinTreeWindow(320, 200);
constexpr int kProgressWidth = 200;  // the status bar's progress of a long expansion
constexpr int kCascadeStep = 24;

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string ProgramTitle() { return std::string(resources::LoadString(lm::kProgram, lm::kTitleString)); }

}  // namespace

CMainFrame::CMainFrame() : commands_(nullptr) {
  setObjectName(QStringLiteral("CMainFrame"));
  setWindowTitle(Text(ProgramTitle()));
  resize(800, 600);
}

CMainFrame::~CMainFrame() {
  // The tree windows go while the frame's tables still exist.
  if (mdi_ != nullptr) {
    // Deleting the area takes its windows down, and an activation signal sent meanwhile would run
    // OnActiveChildChanged on a half-destroyed area.
    disconnect(mdi_, nullptr, this, nullptr);
    delete mdi_;
    mdi_ = nullptr;
  }
}

bool CMainFrame::Create() {
  mdi_ = new QMdiArea(this);
  mdi_->setAccessibleName(QStringLiteral("Tree windows"));
  setCentralWidget(mdi_);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { OnActiveChildChanged(); });

  // The active view is looked up anew at each call of this function, so the chain follows the
  // active window without being told of a change.
  router_ = std::make_unique<ui::CommandRouter>(this, lm::kProgram, [this] {
    std::vector<ui::CommandTable*> chain;
    if (CArborView* view = ActiveView()) chain.push_back(&view->Commands());
    chain.push_back(&commands_);
    return chain;
  });

  // The check handler tests toolBar_ because the command enters the table before BuildToolBar has
  // returned and set the pointer.
  commands_.Add({resources::kIdViewToolbar, "&Toolbar", "", [this] { toolBar_->setVisible(!toolBar_->isVisible()); },
                 [this](ui::CmdUI& ui) { ui.SetCheck(toolBar_ != nullptr && toolBar_->isVisible()); }});
  commands_.Add({resources::kIdViewStatusBar, "&Status Bar", "",
                 [this] { statusBar()->setVisible(!statusBar()->isVisible()); },
                 [this](ui::CmdUI& ui) { ui.SetCheck(statusBar()->isVisible()); }});
  commands_.Add({resources::kIdAppExit, "E&xit", "", [this] { close(); }, {}});
  commands_.Add({resources::kIdWindowCascade, "&Cascade", "", [this] { mdi_->cascadeSubWindows(); },
                 [this](ui::CmdUI& ui) { ui.Enable(!mdi_->subWindowList().isEmpty()); }});
  commands_.Add({resources::kIdWindowTile, "&Tile", "", [this] { mdi_->tileSubWindows(); },
                 [this](ui::CmdUI& ui) { ui.Enable(!mdi_->subWindowList().isEmpty()); }});
  // Open needs a tree window's view; it is never the frame's own.
  commands_.Add({resources::kIdFileOpen, "&Open...", "", [] {}, [](ui::CmdUI& ui) { ui.Enable(false); }});

  toolBar_ = router_->BuildToolBar(lm::kMainFrameResource,
                                   [](int id) { return ui::LoadIcon(lm::kProgram, "toolbar-" + std::to_string(id)); });
  // Leaving here means that messagePane_, progress_ and workWatch_ are still null, and no menu bar
  // has been built.
  if (toolBar_ == nullptr) return false;
  toolBar_->setObjectName(QStringLiteral("Toolbar"));
  toolBar_->setWindowTitle(QStringLiteral("Toolbar"));
  toolBar_->setAccessibleName(QStringLiteral("Toolbar"));
  toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
  toolBar_->setIconSize(QSize(16, 15));
  addToolBar(Qt::TopToolBarArea, toolBar_);

  messagePane_ = new QLabel(Text(kIdleStatusText), this);
  messagePane_->setObjectName(QStringLiteral("MessagePane"));
  // The stretch of 1 gives the message pane the room that the permanent progress widget leaves
  // free.
  statusBar()->addWidget(messagePane_, 1);
  statusBar()->setAccessibleName(QStringLiteral("Status Bar"));

  router_->InstallAccelerators(lm::kMainFrameResource);
  ShowMenu(lm::kMainFrameResource);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("Progress"));
  progress_->setAccessibleName(QStringLiteral("Progress"));
  progress_->setMaximumWidth(kProgressWidth);
  progress_->hide();
  statusBar()->addPermanentWidget(progress_);
  // Made last, because its callbacks use the router, the progress bar and the message pane.
  workWatch_ = std::make_unique<TreeWorkWatch>(
      // The loop may not wait again before a walk ends: grey what waits for it now.
      [this] { router_->UpdateAll(); },
      // Whatever the work showed meanwhile ("Parsing ...", "Connecting to ..."),
      // and however it ended (done, stopped, failed).
      [this] {
        progress_->hide();
        ShowIdlePrompt();
      },
      [this](int done, int total) { ShowProgress(done, total); });
  return true;
}

void CMainFrame::ShowProgress(int done, int total) {
  // A total of 0 would set the range 0 to 0, which Qt shows as a busy bar without an end. With a
  // total of 200, a done of 50 fills a quarter of the bar.
  if (progress_ == nullptr || total <= 0) return;
  progress_->setRange(0, total);
  progress_->setValue(done);
  if (!progress_->isVisible()) progress_->show();
  // Now: the work does not return to the event loop until it ends.
  statusBar()->repaint();
}

void CMainFrame::ShowIdlePrompt() {
  // The one place where the idle prompt comes back: after a walk, and
  // wherever the program asks for the idle text. A message that is to stay
  // until the user next acts is the one thing that would be kept here.
  ShowPaneText(kIdleStatusText);
}

void CMainFrame::SetStatusText(std::string_view text) {
  if (text == kIdleStatusText) {
    ShowIdlePrompt();
    return;
  }
  ShowPaneText(text);
}

void CMainFrame::ShowPaneText(std::string_view text) {
  if (messagePane_ == nullptr) return;
  const QString next = Text(text);
  // Work that reports the same text again and again costs no repaint.
  if (messagePane_->text() == next) return;
  messagePane_->setText(next);
  // Now, not at the next pass of the event loop: long work may not get there.
  statusBar()->repaint();
}

std::string CMainFrame::StatusText() const { return messagePane_ ? messagePane_->text().toStdString() : std::string(); }

void CMainFrame::AddTreeFrame(CTreeFrame* frame) {
  QMdiSubWindow* sub = mdi_->addSubWindow(frame);
  // Closing the sub window deletes it together with its CTreeFrame, and that destructor is what
  // runs onClosed.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowTitle(Text(frame->document().title()));
  sub->setWindowIcon(ui::LoadIcon(lm::kProgram, "HTML_ICON"));
  // Read before the new window is shown and activated; afterwards the active window would be the
  // new one, and there would be nothing to cascade from.
  QMdiSubWindow* previous = mdi_->activeSubWindow();
  if (isVisible()) {
    FitTreeWindow(sub, previous);
  } else {
    // The first window comes before the frame has its size.
    pendingFit_ = sub;
  }
  sub->show();
  mdi_->setActiveSubWindow(sub);
  // Called directly too, so that caption and menu are right on return whether or not the
  // activation signal has come.
  OnActiveChildChanged();
}

void CMainFrame::FitTreeWindow(QMdiSubWindow* sub, QMdiSubWindow* previous) {
  // Most of the frame, cascaded from the active one, as new windows come.
  const QSize area = mdi_->viewport()->size();
  // An area of 1000 by 600 gives a window of 750 by 450. One of 400 by 200 would give 300 by 150,
  // so the minimum of 320 by 200 applies.
  sub->resize(std::max(area.width() * 3 / 4, kMinTreeWindow.width()),
              std::max(area.height() * 3 / 4, kMinTreeWindow.height()));
  if (previous != nullptr && previous != sub) sub->move(previous->pos() + QPoint(kCascadeStep, kCascadeStep));
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // pendingFit_ is a QPointer, so a window closed before the first show reads as null here.
  // Clearing it afterwards keeps later show events from undoing a size the user has chosen.
  if (pendingFit_) FitTreeWindow(pendingFit_, nullptr);
  pendingFit_ = nullptr;
}

void CMainFrame::RetitleTreeWindows(const CArborDoc& doc) {
  std::vector<QMdiSubWindow*> windows;
  // Creation order keeps the numbers steady; another order could renumber the windows whenever a
  // different one is activated.
  for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder)) {
    auto* frame = dynamic_cast<CTreeFrame*>(sub->widget());
    // A window being closed is no longer counted.
    if (frame != nullptr && &frame->document() == &doc && frame->view() != nullptr && !sub->isHidden())
      windows.push_back(sub);
  }
  for (std::size_t i = 0; i < windows.size(); ++i) {
    std::string caption = doc.title();
    // Two windows of a document titled "Site" become "Site:1" and "Site:2". When one of them
    // closes, the other is plain "Site" again.
    if (windows.size() > 1) caption += ":" + std::to_string(i + 1);
    windows[i]->setWindowTitle(Text(caption));
  }
  OnActiveChildChanged();
}

CTreeFrame* CMainFrame::ActiveTreeFrame() const {
  if (mdi_ == nullptr) return nullptr;
  QMdiSubWindow* sub = mdi_ ? mdi_->activeSubWindow() : nullptr;
  // Qt can report no active sub window while the application itself is not active. The current one
  // still stands for it, so the caption and menu do not fall back to the empty state.
  if (sub == nullptr && mdi_ != nullptr && !mdi_->subWindowList().isEmpty()) sub = mdi_->currentSubWindow();
  return sub ? dynamic_cast<CTreeFrame*>(sub->widget()) : nullptr;
}

CArborView* CMainFrame::ActiveView() const {
  CTreeFrame* frame = ActiveTreeFrame();
  return frame ? frame->view() : nullptr;
}

void CMainFrame::OnActiveChildChanged() {
  CTreeFrame* frame = ActiveTreeFrame();
  std::string title = ProgramTitle();
  if (frame != nullptr) {
    // The sub window's caption carries the ":2" that RetitleTreeWindows adds, which the document's
    // title lacks. The title serves only a frame without a parent.
    const QWidget* sub = frame->parentWidget();
    title += " - " + (sub != nullptr ? sub->windowTitle().toStdString() : frame->document().title());
  }
  setWindowTitle(Text(title));
  ShowMenu(frame != nullptr ? lm::kTreeMenu : lm::kMainFrameResource);
  if (router_) router_->UpdateAll();
}

void CMainFrame::ShowMenu(int menuId) {
  // setMenuBar deletes the bar it replaces, so moving between two tree windows, which share
  // kTreeMenu, leaves the bar alone.
  if (menuShown_ == menuId || !router_) return;
  menuShown_ = menuId;
  setMenuBar(router_->BuildMenuBar(menuId, [this](QMenu* menu) { FillWindowList(menu); }));
}

void CMainFrame::FillWindowList(QMenu* menu) {
  int number = 0;
  QMdiSubWindow* active = mdi_->activeSubWindow();
  for (QMdiSubWindow* sub : mdi_->subWindowList()) {
    ++number;
    // The title is filled in last, so a percent sign in it is not taken for a place marker.
    QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(number).arg(sub->windowTitle()));
    action->setCheckable(true);
    action->setChecked(sub == active);
    // The action can outlive the window it names; the guarded pointer then turns null and the
    // click does nothing.
    QPointer<QMdiSubWindow> target(sub);
    connect(action, &QAction::triggered, this, [this, target] {
      if (target) mdi_->setActiveSubWindow(target);
    });
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Asked before any tree window is closed, so a refusal leaves them as they were.
  if (closeGuard_ && !closeGuard_()) {
    event->ignore();
    return;
  }
  // Every tree window closes first; the documents go with their last window.
  mdi_->closeAllSubWindows();
  // A window whose CTreeFrame refused to close is still listed and keeps the main window open,
  // though others may already have closed.
  if (!mdi_->subWindowList().isEmpty()) {
    event->ignore();
    return;
  }
  event->accept();
}

CTreeFrame::CTreeFrame(CArborDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new CArborView(doc, this);
  layout->addWidget(view_);
  // Focus given to the tree window goes on to its view, which takes the keys.
  setFocusProxy(view_);
  setAccessibleName(Text(doc.title()));
}

CTreeFrame::~CTreeFrame() {
  CArborDoc& doc = doc_;
  auto closed = std::move(onClosed);
  // Deleted by hand, because QWidget would delete this child only after the body, too late for
  // onClosed. With view_ null, RetitleTreeWindows no longer counts this window if the callback
  // calls it. The callback is the last use of the document here.
  delete view_;
  view_ = nullptr;
  if (closed) closed(doc);
}

void CTreeFrame::closeEvent(QCloseEvent* event) {
  if (!doc_.CanCloseFrame()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace corvane::browser
