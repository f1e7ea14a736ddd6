// A main window's commands as the menus, toolbar and accelerators of
// resources/ show them, each routed to the first table that carries it: the
// active child window's first, then the frame's own. One QAction per command
// id serves every menu bar and the toolbar; its status prompt (fly-by help in
// the status bar) and tool tip come from the program's string table, the
// text before and after "\n".
//
//   ui::CommandRouter router(frame, "lumetra", [&] { return std::vector{viewTable, &frameTable}; });
//   frame->setMenuBar(router.BuildMenuBar(128));
//   frame->addToolBar(router.BuildToolBar(128, [](int id) { return LoadIcon(...); }));
//   router.InstallAccelerators(128);
//
// The enabled state and check marks are asked of the update handlers when a
// menu is about to show and whenever the event loop goes idle (no timer).
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/commands.h"

class QAction;
class QIcon;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;

namespace corvane::ui {

class CommandRouter : public QObject {
 public:
  using Chain = std::function<std::vector<CommandTable*>()>;
  // Fills the place of a WindowList entry: the menu and the action before
  // which the window list goes (the list is rebuilt each time it shows).
  using WindowListFiller = std::function<void(QMenu* menu)>;

  CommandRouter(QMainWindow* window, std::string_view program, Chain chain);
  ~CommandRouter() override;

  // A menu bar (or the first popup of a menu, for context menus) built from
  // the program's menu table `menuId`.
  QMenuBar* BuildMenuBar(int menuId, WindowListFiller windowList = {});
  QMenu* BuildPopupMenu(int menuId, QWidget* parent);
  QToolBar* BuildToolBar(int toolbarId, const std::function<QIcon(int commandId)>& picture);
  void InstallAccelerators(int tableId);

  // The command's one action (made on first use, with the text it first had
  // in a menu table; `text` names it when no menu holds it).
  QAction* Action(int id, std::string_view text = {});

  // The state of the first table that carries `id`; disabled when none does.
  CmdUI Query(int id) const;
  // Runs the command in the first table that carries it, if enabled there.
  bool Execute(int id);
  void UpdateAll();

  // The status prompt and the tool tip of a command ("" when none).
  std::string Prompt(int id) const;
  std::string ToolTip(int id) const;

 private:
  CommandTable* Owner(int id) const;
  void Apply(int id, QAction* action);
  void Fill(QMenu* menu, const void* entries, std::size_t& index, std::size_t count,
            const WindowListFiller& windowList);
  void TrackMenu(QMenu* menu);

  QMainWindow* window_;
  std::string program_;
  Chain chain_;
  std::map<int, QPointer<QAction>> actions_;
  std::map<int, std::string> texts_;
};

}  // namespace corvane::ui
