// Lumetra's main window: the MDI frame around the tree windows, with the
// toolbar, the one-pane status bar and the two menu bars (128 while no tree
// window is open, 129 while one is active). Commands go to the active tree
// window's view first, then to the frame's own table.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/command_router.h"
#include "ui/commands.h"

class QLabel;
class QProgressBar;
class QMdiArea;
class QMdiSubWindow;
class QToolBar;

namespace corvane::browser {

class CArborDoc;
class CArborView;
class CTreeFrame;
class TreeWorkWatch;

class CMainFrame : public QMainWindow {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // The window's create step: menus, toolbar and status bar. False when a
  // bar cannot be made (the program then cannot start).
  bool Create();

  // Shows `text` in the message pane and repaints the status bar at once, so
  // progress appears during work that does not return to the event loop.
  virtual void SetStatusText(std::string_view text);
  std::string StatusText() const;
  // "Corvane Lumetra" in the message pane: after every walk of a tree (an
  // expansion, a refresh, a search, a root read), and for every request of
  // the idle text.
  void ShowIdlePrompt();
  // A long expansion's progress, beside the message pane until the work ends.
  void ShowProgress(int done, int total);
  QProgressBar* progressBar() const { return progress_; }

  QMdiArea* mdiArea() const { return mdi_; }
  QToolBar* toolBar() const { return toolBar_; }
  ui::CommandTable& Commands() { return commands_; }
  ui::CommandRouter& Router() { return *router_; }

  // Puts a tree window into the frame and activates it.
  void AddTreeFrame(CTreeFrame* frame);
  // Captions of a document's windows: its title, or "title:1", "title:2"
  // ... while it has several; the frame's title follows the active one.
  void RetitleTreeWindows(const CArborDoc& doc);

  // The active tree window and its view; nullptr when none.
  CTreeFrame* ActiveTreeFrame() const;
  CArborView* ActiveView() const;

  // Asked before the main window closes; closing is refused while it answers no.
  void SetCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ShowPaneText(std::string_view text);
  void OnActiveChildChanged();
  void FitTreeWindow(QMdiSubWindow* sub, QMdiSubWindow* previous);
  void ShowMenu(int menuId);
  void FillWindowList(QMenu* menu);

  QMdiArea* mdi_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QLabel* messagePane_ = nullptr;
  QProgressBar* progress_ = nullptr;
  ui::CommandTable commands_;
  std::unique_ptr<ui::CommandRouter> router_;
  int menuShown_ = 0;
  QPointer<QMdiSubWindow> pendingFit_;
  std::function<bool()> closeGuard_;
  std::unique_ptr<TreeWorkWatch> workWatch_;
};

// A tree window: the MDI child that holds one view of a document. It
// refuses to close while its document may not close (a row being expanded).
class CTreeFrame : public QWidget {
 public:
  CTreeFrame(CArborDoc& doc, QWidget* parent = nullptr);
  ~CTreeFrame() override;

  CArborDoc& document() const { return doc_; }
  CArborView* view() const { return view_; }

  // Runs after the window is gone (its view removed from the document).
  std::function<void(CArborDoc&)> onClosed;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  CArborDoc& doc_;
  CArborView* view_;
};

}  // namespace corvane::browser
