/*
 * Checks that a CommandTable keeps menus, shortcuts and direct calls in step with program state it
 * learns only through update handlers. Each test registers commands by id, changes a plain
 * LogState behind the table's back, and then looks at the QAction or counts how often the handler
 * ran. What matters is when the state is read: on showing a menu, and again on running a command.
 */
#include "ui/commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include "ui/tests/ui_test_app.h"

namespace corvane::ui {
namespace {

class CommandTableTest : public testing::QtTest {};

// A window's state the update handlers read, like the scheduler's logging switch.
struct LogState {
  bool logging = false;
  bool logOpen = false;
  bool enabled = true;
  int viewed = 0;
};

// The handlers hold s by reference, so a test just sets a field and the next update sees it.
// Command 110 covers enabling and checking, 113 a changing text.
void AddLogCommands(CommandTable& table, LogState& s) {
  table.Add({110, "View", "Ctrl+L", [&s] { ++s.viewed; },
             [&s](CmdUI& ui) {
               ui.Enable(s.logging);
               ui.SetCheck(s.logOpen);
             }});
  table.Add({113, "Disable Horlo", "", [&s] { s.enabled = !s.enabled; },
             [&s](CmdUI& ui) { ui.SetText(s.enabled ? "Disable Horlo" : "Enable Horlo"); }});
}

TEST_F(CommandTableTest, MenuShowsCurrentStateWhenAboutToShow) {
  CommandTable table;
  LogState s;
  AddLogCommands(table, s);
  QMenu menu;
  QMenu* logging = menu.addMenu("Logging");
  QAction* view = table.AddToMenu(logging, 110);
  QAction* toggle = table.AddToMenu(&menu, 113);
  table.Track(&menu);

  s.logging = true;
  s.logOpen = true;
  s.enabled = false;
  // Nothing changes until a menu is about to show.
  EXPECT_FALSE(view->isEnabled());
  emit menu.aboutToShow();
  EXPECT_EQ(toggle->text(), "Enable Horlo");
  // Only the outer menu was passed to Track(), yet the submenu's own signal must refresh its
  // entries.
  emit logging->aboutToShow();
  EXPECT_TRUE(view->isEnabled());
  EXPECT_TRUE(view->isChecked());
  // Built through QKeySequence because the native spelling of a shortcut differs between
  // platforms.
  const QString key = QKeySequence("Ctrl+L").toString(QKeySequence::NativeText);
  EXPECT_EQ(view->text(), "View\t" + key);
  EXPECT_EQ(view->iconText(), "View");  // what a toolbar shows
  EXPECT_EQ(view->toolTip(), "View (" + key + ")");

  s.logging = false;
  s.logOpen = false;
  emit logging->aboutToShow();
  EXPECT_FALSE(view->isEnabled());
  EXPECT_FALSE(view->isChecked());
}

TEST_F(CommandTableTest, CommandsRunOnlyWhileTheirUpdateHandlerEnablesThem) {
  CommandTable table;
  LogState s;
  AddLogCommands(table, s);
  s.logging = true;
  QAction* view = table.Action(110);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->isEnabled());

  s.logging = false;  // the action still looks enabled: its state is stale
  // Triggering the stale action must ask the update handler again, so the count stays 0 until
  // logging is back on.
  view->trigger();
  EXPECT_EQ(s.viewed, 0);
  EXPECT_FALSE(table.Execute(110));
  s.logging = true;
  EXPECT_TRUE(table.Execute(110));
  EXPECT_EQ(s.viewed, 1);

  // An unknown id is answered with false, null or a disabled state.
  EXPECT_FALSE(table.Execute(999));
  EXPECT_EQ(table.Action(999), nullptr);
  EXPECT_FALSE(table.Query(999).enabled);
  // A command without an update handler is always enabled.
  int runs = 0;
  table.Add({200, "Plain", "", [&runs] { ++runs; }, {}});
  EXPECT_TRUE(table.Execute(200));
  EXPECT_EQ(runs, 1);
}

TEST_F(CommandTableTest, ShortcutWorksInTheWindowAndRespectsState) {
  QWidget window;
  CommandTable table(&window);
  LogState s;
  AddLogCommands(table, s);
  window.show();
  window.activateWindow();
  // Qt delivers a window shortcut only while its window is active, so the key presses below would
  // prove nothing without this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  QTest::keySequence(&window, QKeySequence("Ctrl+L"));
  EXPECT_EQ(s.viewed, 0);  // logging off: greyed, the key does nothing
  s.logging = true;
  QTest::keySequence(&window, QKeySequence("Ctrl+L"));
  EXPECT_EQ(s.viewed, 1);
}

TEST_F(CommandTableTest, ReplacingACommandKeepsItsAction) {
  CommandTable table;
  LogState s;
  AddLogCommands(table, s);
  QAction* before = table.Action(113);
  int other = 0;
  // Reusing id 113 swaps text and handlers but must keep the QAction, since menus already hold
  // that pointer.
  table.Add({113, "Other", "", [&other] { ++other; }, {}});
  EXPECT_EQ(table.Action(113), before);
  EXPECT_EQ(before->text(), "Other");
  before->trigger();
  EXPECT_EQ(other, 1);
}

}  // namespace
}  // namespace corvane::ui
