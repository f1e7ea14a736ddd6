/*
 * Turns the program's menu, toolbar and accelerator tables into Qt objects and sends what they
 * trigger to the command tables. The builders take their actions from Action, which keeps one
 * QAction per id in actions_ and its label in texts_. A triggered action or an accelerator ends in
 * Execute, which finds the owning table through chain_, runs the command there and refreshes the
 * actions. State travels the other way: Query asks the owner, and Apply copies the answer onto the
 * action.
 */
#include "ui/command_router.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>

#include "resources/menu_table.h"
#include "resources/string_table.h"
#include "ui/controls_internal.h"

namespace corvane::ui {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// The dispatcher exists only once the application object does. A router made earlier gets no idle
// updates, and its actions are then refreshed only by Execute, UpdateAll and menus about to show.
CommandRouter::CommandRouter(QMainWindow* window, std::string_view program, Chain chain)
    : QObject(window), window_(window), program_(program), chain_(std::move(chain)) {
  // Idle-time update, as toolbars expect: when the loop is about to wait.
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CommandRouter::UpdateAll);
}

CommandRouter::~CommandRouter() = default;

// The chain is called anew for each lookup, so the answer follows the tables it returns at that
// moment. Null tables are skipped, and with an id in two tables the earlier one wins.
CommandTable* CommandRouter::Owner(int id) const {
  if (!chain_) return nullptr;
  for (CommandTable* table : chain_())
    if (table != nullptr && table->Has(id)) return table;
  return nullptr;
}

// An id without an owner comes back greyed but still visible, as a CmdUI starts out visible.
CmdUI CommandRouter::Query(int id) const {
  if (CommandTable* table = Owner(id)) return table->Query(id);
  CmdUI state;
  state.enabled = false;
  return state;
}

bool CommandRouter::Execute(int id) {
  CommandTable* table = Owner(id);
  const bool ran = table != nullptr && table->Execute(id);
  // Refreshed even when nothing ran: a handler may have changed the state of other commands, and
  // Qt has already flipped the mark of a checkable action by the time it reports the trigger.
  UpdateAll();
  return ran;
}

std::string CommandRouter::Prompt(int id) const {
  return std::string(resources::PromptOf(resources::LoadString(program_, id)));
}

std::string CommandRouter::ToolTip(int id) const {
  std::string tip(resources::ToolTipOf(resources::LoadString(program_, id)));
  // Without a tip in the string table the label serves, cut at the tab: "&Open\tCtrl+O" gives
  // "&Open" before the mnemonic is stripped. With no tab, find answers npos and substr keeps the
  // whole label.
  if (tip.empty()) {
    auto it = texts_.find(id);
    if (it != texts_.end())
      tip = detail::StripMnemonic(Text(it->second.substr(0, it->second.find('\t')))).toStdString();
  }
  return tip;
}

QAction* CommandRouter::Action(int id, std::string_view text) {
  auto it = actions_.find(id);
  // The QPointer turns null when the action has been deleted elsewhere; a new one is then made
  // under the same id.
  if (it != actions_.end() && it->second) return it->second;
  // Must come before ToolTip below, which falls back on this text. A text already recorded for the
  // id wins over the argument.
  if (!texts_.count(id)) texts_[id] = std::string(text);
  auto* action = new QAction(Text(texts_[id]), window_);
  action->setStatusTip(Text(Prompt(id)));
  action->setToolTip(Text(ToolTip(id)));
  // The menu shows the key after the tab; the accelerator table does the work.
  action->setShortcutContext(Qt::WidgetShortcut);
  connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
  actions_[id] = action;
  Apply(id, action);
  return action;
}

void CommandRouter::Apply(int id, QAction* action) {
  const CmdUI state = Query(id);
  action->setEnabled(state.enabled);
  action->setVisible(state.visible);
  // An action becomes checkable the first time its state is checked and stays so, which leaves
  // commands that never carry a mark plain. setChecked emits toggled, not triggered, so applying a
  // state cannot run the command.
  if (state.checked && !action->isCheckable()) action->setCheckable(true);
  if (action->isCheckable()) action->setChecked(state.checked);
  if (state.text) action->setText(Text(*state.text));
}

void CommandRouter::UpdateAll() {
  for (auto& [id, action] : actions_)
    if (action) Apply(id, action);
}

void CommandRouter::TrackMenu(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    for (QAction* action : menu->actions()) {
      const QVariant id = action->property("corvaneCommand");
      // Actions without the property, such as separators and sub-menu titles, are passed over.
      if (id.isValid()) Apply(id.toInt(), action);
    }
  });
}

// The index is shared by all levels of the recursion. For Popup, Item, Popup, Item, End, Item, End
// at 0 to 6, the outer call starts at 1 and meets the inner popup at 2; the inner call reads 3 and
// 4 and returns at End, and the outer one goes on at 5.
void CommandRouter::Fill(QMenu* menu, const void* entriesStart, std::size_t& index, std::size_t count,
                         const WindowListFiller& windowList) {
  const auto* entries = static_cast<const resources::MenuEntry*>(entriesStart);
  while (index < count) {
    const resources::MenuEntry& entry = entries[index++];
    switch (entry.kind) {
      case resources::MenuEntryKind::End: return;
      case resources::MenuEntryKind::Popup: {
        QMenu* sub = menu->addMenu(Text(entry.text));
        TrackMenu(sub);
        Fill(sub, entriesStart, index, count, windowList);
        break;
      }
      case resources::MenuEntryKind::Separator: menu->addSeparator(); break;
      case resources::MenuEntryKind::WindowList:
        if (windowList) {
          // This separator marks where the window list begins. The list must be the last entry of
          // its popup, since each showing removes whatever follows the mark.
          QAction* place = menu->addSeparator();
          connect(menu, &QMenu::aboutToShow, this, [menu, place, windowList] {
            // Everything after the place is the list of the last showing.
            const QList<QAction*> all = menu->actions();
            for (qsizetype i = all.indexOf(place) + 1; i < all.size(); ++i) {
              menu->removeAction(all[i]);
              all[i]->deleteLater();
            }
            windowList(menu);
            // The separator shows only if the filler added something after it.
            place->setVisible(menu->actions().last() != place);
          });
        }
        break;
      case resources::MenuEntryKind::Item: {
        const std::string_view label = entry.text;
        QAction* action = Action(entry.id, label);
        action->setProperty("corvaneCommand", entry.id);
        // Labelled once only, so a second menu holding the same command leaves the text as the
        // first one set it.
        if (!action->property("corvaneLabelled").toBool()) {
          action->setProperty("corvaneLabelled", true);
          // The menu's label names the command, also where the toolbar made it first.
          texts_[entry.id] = std::string(label);
          // The key after the tab shows in the menu's shortcut column, as text
          // only: the accelerator table acts on it. A shortcut of the action's
          // own would match too while the menu bar has the focus (after Escape
          // in one of its menus), and two matches for one key run neither.
          action->setText(Text(label));
          // A toolbar button is named by the label alone.
          action->setIconText(
              detail::StripMnemonic(Text(label.substr(0, label.find('\t')))).remove(QStringLiteral("...")).trimmed());
        }
        menu->addAction(action);
        break;
      }
    }
  }
}

QMenuBar* CommandRouter::BuildMenuBar(int menuId, WindowListFiller windowList) {
  auto* bar = new QMenuBar(window_);
  const resources::MenuTemplate* menu = resources::FindMenu(program_, menuId);
  if (menu == nullptr) return bar;
  std::size_t index = 0;
  while (index < menu->entries.size()) {
    const resources::MenuEntry& entry = menu->entries[index++];
    // Entries outside a popup have no place on the bar and are skipped.
    if (entry.kind != resources::MenuEntryKind::Popup) continue;
    QMenu* popup = bar->addMenu(Text(entry.text));
    TrackMenu(popup);
    Fill(popup, menu->entries.data(), index, menu->entries.size(), windowList);
  }
  return bar;
}

QMenu* CommandRouter::BuildPopupMenu(int menuId, QWidget* parent) {
  auto* popup = new QMenu(parent);
  const resources::MenuTemplate* menu = resources::FindMenu(program_, menuId);
  if (menu == nullptr || menu->entries.empty()) return popup;
  popup->setTitle(Text(menu->entries[0].text));
  TrackMenu(popup);
  // Steps over the popup's own entry, whose text became the title. Fill then stops at the matching
  // End, so later popups of the table stay out.
  std::size_t index = menu->entries[0].kind == resources::MenuEntryKind::Popup ? 1 : 0;
  Fill(popup, menu->entries.data(), index, menu->entries.size(), {});
  return popup;
}

QToolBar* CommandRouter::BuildToolBar(int toolbarId, const std::function<QIcon(int commandId)>& picture) {
  auto* bar = new QToolBar(window_);
  const resources::ToolbarTemplate* toolbar = resources::FindToolbar(program_, toolbarId);
  if (toolbar == nullptr) return bar;
  for (int id : toolbar->commands) {
    if (id == 0) {
      bar->addSeparator();
      continue;
    }
    // The tip is only a provisional label; the first menu to hold the command replaces it in Fill.
    QAction* action = Action(id, ToolTip(id));
    action->setProperty("corvaneCommand", id);
    if (picture) action->setIcon(picture(id));
    bar->addAction(action);
  }
  return bar;
}

// Call once per table: a second call adds a second shortcut for each key, and Qt activates neither
// of two that match.
void CommandRouter::InstallAccelerators(int tableId) {
  const resources::AcceleratorTable* table = resources::FindAccelerators(program_, tableId);
  if (table == nullptr) return;
  for (const resources::Accelerator& key : table->keys) {
    auto* shortcut = new QShortcut(QKeySequence(Text(key.keys)), window_);
    shortcut->setContext(Qt::WindowShortcut);
    const int id = key.command;
    connect(shortcut, &QShortcut::activated, this, [this, id] { Execute(id); });
  }
}

}  // namespace corvane::ui
