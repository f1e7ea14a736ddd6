// Command ids with update handlers: one table of actions per window. The
// update handler runs just before the command can be seen or used (a menu
// about to show, a shortcut pressed, Execute), so greying and check marks are
// never stale.
//
//   ui::CommandTable commands(window);
//   commands.Add({110, "View", "", [&] { ToggleLog(); },
//                 [&](ui::CmdUI& ui) { ui.Enable(logging); ui.SetCheck(logOpen); }});
//   QMenu* menu = new QMenu(window);
//   commands.AddToMenu(menu, 110);        // QAction with the text, updated on aboutToShow
//   commands.Execute(110);                // runs the handler only when enabled
//
// A shortcut ("Ctrl+F") is shown in menus and works anywhere in the window
// given to the constructor. Works for a tray icon's menu as for any QMenu.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QWidget;
class QShortcut;

namespace corvane::ui {

// The state an update handler sets; it starts enabled, unchecked, visible,
// with the table's text.
class CmdUI {
 public:
  void Enable(bool enable = true) { enabled = enable; }
  void SetCheck(bool check = true) { checked = check; }
  void SetText(std::string text_) { text = std::move(text_); }
  void Show(bool show = true) { visible = show; }

  bool enabled = true;
  bool checked = false;
  bool visible = true;
  std::optional<std::string> text;
};

struct Command {
  int id;
  std::string text;      // with "&" mnemonics
  std::string shortcut;  // QKeySequence text ("Ctrl+F", "Esc"); may be empty
  std::function<void()> handler;
  std::function<void(CmdUI&)> update;  // may be empty: always enabled, never checked
};

class CommandTable {
 public:
  // `window` takes the shortcuts and owns the actions; may be nullptr.
  explicit CommandTable(QWidget* window = nullptr);
  ~CommandTable();
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

  // Adding an id twice replaces the command (its actions keep their places).
  void Add(Command command);
  bool Has(int id) const;

  // The command's action (made on first use); nullptr for an unknown id.
  QAction* Action(int id);
  // Appends the command's action to `menu` and keeps the menu current.
  QAction* AddToMenu(QMenu* menu, int id);
  QAction* AddToToolBar(QToolBar* bar, int id);
  // Runs the update handlers of the menu's actions whenever it is about to
  // show (menus filled by hand, sub-menus included).
  void Track(QMenu* menu);

  // The state the update handler gives now.
  CmdUI Query(int id) const;
  // Applies every update handler to the actions (toolbars call it as their
  // window's state changes).
  void UpdateAll();
  // Runs the handler if the command is enabled now; answers whether it ran.
  bool Execute(int id);

 private:
  struct Entry;
  void Apply(Entry& entry);
  Entry* FindEntry(int id);
  const Entry* FindEntry(int id) const;

  QWidget* window_;
  std::map<int, std::unique_ptr<Entry>> entries_;
  std::unique_ptr<QObject> context_;  // owns the connections; dies with the table
};

}  // namespace corvane::ui
