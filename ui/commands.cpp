/*
 * Holds a window's commands by id and keeps the actions and shortcuts made from them in step with
 * their update handlers. Triggered actions and pressed shortcuts both go to Execute, which asks
 * Query for the state at that moment before running the handler. Tracked menus and UpdateAll go
 * through Apply, which writes the same state onto the actions. All connections have context_ as
 * their receiver, so they end with the table even where the window keeps the actions.
 */
#include "ui/commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QToolBar>
#include <QWidget>

#include "ui/controls_internal.h"

namespace corvane::ui {

// The window may delete the action or the shortcut before the table goes; the QPointers then read
// null instead of dangling.
struct CommandTable::Entry {
  Command command;
  QPointer<QAction> action;
  QPointer<QShortcut> shortcut;
};

namespace {

QString MenuText(const std::string& text, const std::string& shortcut) {
  QString t = QString::fromStdString(text);
  // A menu shows what follows a tab in its shortcut column.
  if (!shortcut.empty())
    t += QLatin1Char('\t') + QKeySequence(QString::fromStdString(shortcut)).toString(QKeySequence::NativeText);
  return t;
}

}  // namespace

CommandTable::CommandTable(QWidget* window) : window_(window), context_(std::make_unique<QObject>()) {}

CommandTable::~CommandTable() {
  // Shortcuts live in the window and would call a dead table; actions made
  // without a window die with context_, those of the window stay with it.
  for (auto& [id, entry] : entries_) delete entry->shortcut.data();
}

void CommandTable::Add(Command command) {
  const int id = command.id;
  std::unique_ptr<Entry>& entry = entries_[id];
  if (!entry) entry = std::make_unique<Entry>();
  entry->command = std::move(command);
  // The old shortcut goes before a new one is made, as two on the same key would be ambiguous and
  // neither would fire. Deleting null does nothing.
  delete entry->shortcut.data();
  if (window_ && !entry->command.shortcut.empty()) {
    entry->shortcut = new QShortcut(QKeySequence(QString::fromStdString(entry->command.shortcut)), window_);
    QObject::connect(entry->shortcut, &QShortcut::activated, context_.get(), [this, id] { Execute(id); });
  }
  // The entry outlives the replacement, so an action already in menus takes over the new text and
  // state here.
  if (entry->action) Apply(*entry);
}

bool CommandTable::Has(int id) const { return entries_.count(id) != 0; }

CommandTable::Entry* CommandTable::FindEntry(int id) {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second.get();
}

const CommandTable::Entry* CommandTable::FindEntry(int id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second.get();
}

QAction* CommandTable::Action(int id) {
  Entry* entry = FindEntry(id);
  if (!entry) return nullptr;
  if (!entry->action) {
    QObject* owner = window_ ? static_cast<QObject*>(window_) : context_.get();
    // The key is only part of the text. The QShortcut made in Add acts on it, so the action is
    // given no shortcut of its own.
    entry->action = new QAction(MenuText(entry->command.text, entry->command.shortcut), owner);
    QObject::connect(entry->action, &QAction::triggered, context_.get(), [this, id] { Execute(id); });
    Apply(*entry);
  }
  return entry->action;
}

QAction* CommandTable::AddToMenu(QMenu* menu, int id) {
  QAction* action = Action(id);
  if (!action || !menu) return action;
  menu->addAction(action);
  Track(menu);
  return action;
}

QAction* CommandTable::AddToToolBar(QToolBar* bar, int id) {
  QAction* action = Action(id);
  if (action && bar) bar->addAction(action);
  return action;
}

void CommandTable::Track(QMenu* menu) {
  // The mark on the menu makes repeated calls harmless: AddToMenu calls this for each command, yet
  // the menu is connected once.
  if (!menu || menu->property("corvaneTracked").toBool()) return;
  menu->setProperty("corvaneTracked", true);
  QPointer<QMenu> guarded(menu);
  QObject::connect(menu, &QMenu::aboutToShow, context_.get(), [this, guarded] {
    if (!guarded) return;
    for (QAction* action : guarded->actions()) {
      for (auto& [id, entry] : entries_)
        if (entry->action == action) Apply(*entry);
      // Catches sub-menus added since the last showing; those present now are tracked by the loop
      // below.
      if (action->menu()) Track(action->menu());
    }
  });
  for (QAction* action : menu->actions())
    if (action->menu()) Track(action->menu());
}

CmdUI CommandTable::Query(int id) const {
  CmdUI state;
  const Entry* entry = FindEntry(id);
  if (!entry) {
    state.enabled = false;
    return state;
  }
  if (entry->command.update) entry->command.update(state);
  return state;
}

void CommandTable::Apply(Entry& entry) {
  if (!entry.action) return;
  const CmdUI state = Query(entry.command.id);
  entry.action->setEnabled(state.enabled);
  entry.action->setVisible(state.visible);
  if (state.checked) entry.action->setCheckable(true);
  entry.action->setChecked(state.checked);
  // Falling back to the command's own text each time undoes an earlier override as soon as the
  // handler stops setting one.
  const std::string& text = state.text ? *state.text : entry.command.text;
  entry.action->setText(MenuText(text, entry.command.shortcut));
  // Toolbars show the plain name; the shortcut column exists only in menus.
  const QString plain = detail::StripMnemonic(QString::fromStdString(text));
  entry.action->setIconText(plain);
  // For "&Find" with "Ctrl+F" the tip reads "Find (Ctrl+F)", with the key in the platform's own
  // notation.
  entry.action->setToolTip(
      entry.command.shortcut.empty()
          ? plain
          : plain + QStringLiteral(" (") +
                QKeySequence(QString::fromStdString(entry.command.shortcut)).toString(QKeySequence::NativeText) +
                QLatin1Char(')'));
}

void CommandTable::UpdateAll() {
  for (auto& [id, entry] : entries_) Apply(*entry);
}

// An unknown, disabled or hidden command answers false. An enabled one without a handler answers
// true, though nothing happens.
bool CommandTable::Execute(int id) {
  Entry* entry = FindEntry(id);
  if (!entry) return false;
  const CmdUI state = Query(id);
  if (!state.enabled || !state.visible) return false;
  // Copy: the handler may replace or remove this very command.
  const std::function<void()> handler = entry->command.handler;
  // Nothing of the table is read after this call, so the handler is free to change the entries.
  if (handler) handler();
  return true;
}

}  // namespace corvane::ui
