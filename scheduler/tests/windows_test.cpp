/*
 * Drives the scheduler's Qt windows, dialogs, menus and printing as a user would, then checks the
 * widgets, HORLO.INI, the log and the boxes shown. The fixture gives a test its own temporary
 * folder, a clock that stands still until moved, and a sink that records message boxes instead of
 * opening them. Tests of the whole program go through a HorloShell, the others build a dialog or
 * window on a bare Scheduler. Modal dialogs are replaced by hooks such as runDialog, which must be
 * set before the click or drop that would open them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <functional>

#include "platform/ascii_case.h"
#include "platform/message_box.h"
#include "resources/horlo_resources.h"
#include "scheduler/tests/horlo_fakes.h"
#include "scheduler/windows/add_task_dialog.h"
#include "scheduler/windows/horlo_shell.h"
#include "scheduler/windows/log_printer.h"
#include "scheduler/windows/options_dialog.h"
#include "scheduler/windows/print_cancel_dialog.h"
#include "scheduler/windows/program_file_dialog.h"
#include "scheduler/windows/tabbed_text.h"
#include "scheduler/windows/task_list_dialog.h"
#include "ui/help.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::scheduler {
namespace {

namespace rh = resources::horlo;
using corvane::testing::ReadFile;
using corvane::testing::ScopedEnv;
using corvane::testing::SourceDir;
using testing::LocalTime;
using testing::LoggedTexts;

std::vector<std::string> BoxTexts(const RecordingMessageSink& sink) {
  std::vector<std::string> texts;
  for (const MessageBoxRequest& r : sink.Boxes()) texts.push_back(r.text);
  return texts;
}

// Saves a picture of the window when HORLO_SCREENSHOTS names a folder.
void Screenshot(QWidget& widget, const char* name) {
  // Without the variable the function returns before show(), so a run without pictures does not
  // open the window here. With it, pending events are processed first so that the window is laid
  // out and painted before it is grabbed.
  const char* dir = std::getenv("HORLO_SCREENSHOTS");
  if (!dir) return;
  widget.show();
  QCoreApplication::processEvents();
  widget.grab().save(QString(dir) + "/" + name + ".png");
}

// Shared ground for the window tests. The shell and the scheduler get pointers to the clock,
// launcher, session and desktop held here, so a test can move the time or inspect a fake after the
// object under test was built. Objects made inside a test body are gone before these members are
// destroyed.
class HorloWindows : public ui::testing::QtTest {
 protected:
  void SetUp() override {
    rh::RegisterResources();
    // Several expected values follow from this moment: day bit 3 for Wednesday, the texts "14",
    // "37" and "05" in a dialog opened on a dropped file, and the clock line "Wed Mar 05 14:37:00
    // 2025".
    clock.now = LocalTime(2025, 3, 5, 14, 37);  // a Wednesday
  }
  void WriteIni(const std::string& text) { dir.Write("HORLO.INI", text); }
  std::string Ini() const { return ReadFile(dir / "HORLO.INI"); }
  std::vector<std::string> Logged() const { return LoggedTexts(ReadFile(dir / "horlo.log")); }

  // Write HORLO.INI before calling this, since Start reads the settings. Tests that need Start to
  // fail, another folder or no launcher build their own shell instead. The minor number chooses
  // between the 3.0 path (0) and the 3.1 path (1).
  std::unique_ptr<HorloShell> StartShell(int windowsMinor = 1) {
    HorloShell::Setup setup{dir.path(), windowsMinor, false, &clock, &launcher, &session, {}};
    auto shell = std::make_unique<HorloShell>(setup);
    EXPECT_TRUE(shell->Start());
    return shell;
  }
  // Gives a scheduler without a shell, so there are no timers, icon or menu. The task table is not
  // filled here; a test that needs it calls ReloadTasks after writing the file.
  Scheduler MakeScheduler(int windowsMinor = 1) {
    return Scheduler(SchedulerServices{dir.path(), &desktop, &clock, &launcher, &session, windowsMinor, {}});
  }

  corvane::testing::TempDir dir;
  testing::FakeClock clock;
  testing::FakeLauncher launcher;
  testing::FakeSession session;
  QtDesktop desktop;
  RecordingMessageSink boxes;
  // Declared after boxes, and so destroyed before it: the sink is taken out of use while the
  // object it refers to still exists.
  ScopedMessageSink useBoxes{boxes};
  // Points at the help pages in the source tree, without which Start would add a "No usable help"
  // box to the recorded ones.
  ScopedEnv help{"CORVANE_HELP_DIR", (SourceDir() / "docs" / "help").string()};
};

// The menu's entries as "text" (sub-menus as "text>"), separators as "-".
std::vector<std::string> MenuEntries(QMenu* menu, bool visibleOnly = true) {
  std::vector<std::string> entries;
  for (QAction* a : menu->actions()) {
    if (visibleOnly && !a->isVisible()) continue;
    if (a->isSeparator()) entries.push_back("-");
    else entries.push_back(a->text().toStdString() + (a->menu() ? ">" : ""));
  }
  return entries;
}

// Searches depth first and returns the first exact match, mnemonic "&" included. An entry's own
// text is compared before its sub-menu is entered. The result is null when nothing matches, so a
// caller that dereferences it at once relies on the entry being there.
QAction* FindAction(QMenu* menu, const char* text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* inner = FindAction(a->menu(), text)) return inner;
  }
  return nullptr;
}

// Triggers the handlers without popping the menu up, so no event loop is blocked. It reaches one
// level of sub-menus, enough for Logging and Help. Call it again after a change of state, because
// texts, greying and check marks are refreshed at this point.
void ShowMenu(QMenu* menu) {
  // The update handlers run as a menu is about to show.
  QMetaObject::invokeMethod(menu, "aboutToShow");
  for (QAction* a : menu->actions())
    if (a->menu()) QMetaObject::invokeMethod(a->menu(), "aboutToShow");
}

TEST_F(HorloWindows, SystemMenuHasHorlosItemsInOrderWithGreyingAndChecks) {
  WriteIni("[Options]\nLogging=0\n");
  auto shell = StartShell();
  QMenu* menu = shell->systemMenu();
  ShowMenu(menu);
  EXPECT_EQ(MenuEntries(menu),
            (std::vector<std::string>{"&Close", "-", "Disable Horlo", "-", "&Tasks...", "&Options...", "Logging>", "-",
                                      "Info...", "&About...", "&Help>"}));
  QMenu* logging = FindAction(menu, "Logging")->menu();
  EXPECT_EQ(MenuEntries(logging), (std::vector<std::string>{"View", "Print...", "Purge"}));
  // The settings file switched logging off, which greys the three log entries but leaves them in
  // the menu.
  for (const char* item : {"View", "Print...", "Purge"}) EXPECT_FALSE(FindAction(menu, item)->isEnabled()) << item;
  EXPECT_EQ(MenuEntries(FindAction(menu, "&Help")->menu()),
            (std::vector<std::string>{"He&lp...", "-", "&Adding tasks", "&Meta tasks", "O&ptions", "Lo&gging", "-",
                                      "Help &on help..."}));

  // Disable turns into Enable, and back.
  EXPECT_TRUE(shell->commands().Execute(kCmdDisable));
  ShowMenu(menu);
  EXPECT_EQ(MenuEntries(menu)[2], "Enable Horlo");
  EXPECT_NE(Ini().find("Enable=0"), std::string::npos);
  // The scheduler is already disabled, so the command is refused and returns false.
  EXPECT_FALSE(shell->commands().Execute(kCmdDisable));
  EXPECT_TRUE(shell->commands().Execute(kCmdEnable));
  ShowMenu(menu);
  EXPECT_EQ(MenuEntries(menu)[2], "Disable Horlo");

  // Logging switched on: View opens the log window and carries a check mark.
  shell->scheduler().options().logging = true;
  shell->scheduler().WriteLogLine("first");
  ShowMenu(menu);
  ASSERT_TRUE(FindAction(menu, "View")->isEnabled());
  EXPECT_TRUE(shell->commands().Execute(kCmdViewLog));
  ASSERT_TRUE(shell->logWindow());
  ShowMenu(menu);
  EXPECT_TRUE(FindAction(menu, "View")->isChecked());
  EXPECT_TRUE(shell->commands().Execute(kCmdInfo));
  ShowMenu(menu);
  EXPECT_TRUE(FindAction(menu, "Info...")->isChecked());
  Screenshot(*shell->iconWindow(), "icon-window");
  Screenshot(*menu, "system-menu");
  // The same command works as a toggle: run a second time it closes the info window, and the check
  // mark is gone at the next update of the menu.
  shell->commands().Execute(kCmdInfo);
  QCoreApplication::processEvents();
  ShowMenu(menu);
  EXPECT_FALSE(FindAction(menu, "Info...")->isChecked());
}

// One start covers both settings: Enable=0 brings the information box, and ShowLogWindow=1 opens
// the log window over the existing log. Both timers are checked by interval, 60000 ms for the tick
// and 1000 ms for the flash, but just the tick timer runs from the start. Closing adds the end
// line after the old content and stops the tick timer.
TEST_F(HorloWindows, StartAndCloseFollowTheSettings) {
  WriteIni("[Options]\nEnable=0\nShowLogWindow=1\n");
  dir.Write("horlo.log", "old line\r\n");
  auto shell = StartShell();
  EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"Horlo is currently disabled."});
  EXPECT_EQ(boxes.Last().icon, MbIcon::Information);
  EXPECT_TRUE(shell->tickTimer().isActive());
  EXPECT_EQ(shell->tickTimer().interval(), 60000);
  EXPECT_EQ(shell->flashTimer().interval(), 1000);
  EXPECT_FALSE(shell->flashTimer().isActive());  // nothing to flash yet
  ASSERT_TRUE(shell->logWindow());
  EXPECT_EQ(shell->helpFile(), "horlo");
  shell->Close();
  EXPECT_NE(Ini().find("ShowLogWindow=1"), std::string::npos);
  EXPECT_EQ(Logged(), (std::vector<std::string>{"old line", "* Horlo started. *", "* Horlo terminated. *"}));
  EXPECT_FALSE(shell->tickTimer().isActive());
}

// Ends the program, as the end of the session does, while the first box is open.
class ClosingSink : public MessageSink {
 public:
  int Show(const MessageBoxRequest& request) override {
    texts.push_back(request.text);
    // The text is stored before the callback runs, so the size is 1 for the first box alone. A box
    // opened from inside the callback is recorded as the second text and does not start the
    // callback again.
    if (texts.size() == 1 && onFirstBox) onFirstBox();
    return IDOK;
  }
  std::function<void()> onFirstBox;
  std::vector<std::string> texts;
};

TEST_F(HorloWindows, EndingUnderAStartBoxOpensNoFurtherBoxes) {
  // Two warned commands and a disabled scheduler: three boxes while starting.
  WriteIni("[Options]\nEnable=0\n[Tasks]\nA=0xfff,0x7f,10:00,00,2,7,0,a.zzz\nB=0xfff,0x7f,10:00,00,2,7,0,b.zzz\n");
  HorloShell shell({dir.path(), 1, false, &clock, &launcher, &session, {}});
  ClosingSink sink;
  // Close runs inside the first box, while Start is still on the call stack. Start must notice
  // this when the box returns, give up and report false, with no warning for b.zzz and no box
  // about being disabled.
  sink.onFirstBox = [&shell] { shell.Close(); };
  ScopedMessageSink useSink(sink);
  EXPECT_FALSE(shell.Start());
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Warning: a.zzz is neither a program nor an associated file type."});
  EXPECT_FALSE(shell.tickTimer().isActive());
}

TEST_F(HorloWindows, TheSessionEndingUnderALogBoxOpensNoFurtherBox) {
  // The log cannot be opened: the start line and the end line would each ask.
  WriteIni("[Options]\nLogFileName=" + (dir / "missing" / "x.log").string() + "\n");
  HorloShell shell({dir.path(), 1, false, &clock, &launcher, &session, {}});
  ClosingSink sink;
  // EndSession runs while the failed start line's box is still open. Its own end line meets the
  // same unopenable log, yet the sink must hold one text at the end.
  sink.onFirstBox = [&shell] { shell.EndSession(); };
  ScopedMessageSink useSink(sink);
  EXPECT_FALSE(shell.Start());
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Not good. Couldn't open your log file."});
  EXPECT_TRUE(shell.closed());
}

TEST_F(HorloWindows, HelpOpensKeywordsOrSaysThereIsNone) {
  std::vector<QUrl> opened;
  // The opener replaces the browser and keeps the addresses. It captures a local vector by
  // reference, so it must be replaced before this test returns.
  ui::SetHelpOpener([&opened](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  auto shell = StartShell();
  EXPECT_TRUE(boxes.Boxes().empty());
  shell->commands().Execute(kCmdHelpAdding);
  shell->commands().Execute(kCmdHelpOnHelp);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].fragment(), "adding-tasks");
  EXPECT_TRUE(opened[0].path().endsWith("horlo.html"));
  EXPECT_EQ(opened[1].fragment(), "using-help");
  // Nothing could open the page: a box says so and where the page is.
  ui::SetHelpOpener([](const QUrl&) { return false; });
  shell->commands().Execute(kCmdHelpOptions);
  // The size is asserted first because the following checks index the first box.
  ASSERT_EQ(BoxTexts(boxes).size(), 1u);
  EXPECT_TRUE(BoxTexts(boxes)[0].starts_with("The help file could not be opened.\n\n")) << BoxTexts(boxes)[0];
  EXPECT_TRUE(BoxTexts(boxes)[0].ends_with("horlo.html")) << BoxTexts(boxes)[0];
  // Clearing here makes the later comparison cover the boxes of the second shell alone.
  boxes.Clear();
  shell->Close();

  corvane::testing::TempDir empty;
  // Hides the fixture's help folder behind an empty one for the rest of the test. The second shell
  // finds no help page, still starts, shows one box and keeps an empty help file name.
  ScopedEnv noHelp("CORVANE_HELP_DIR", empty.path().string());
  corvane::testing::TempDir other;
  HorloShell::Setup setup{other.path(), 1, false, &clock, &launcher, &session, {}};
  HorloShell second(setup);
  ASSERT_TRUE(second.Start());
  EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"No usable help available for you. Sorry."});
  EXPECT_TRUE(second.helpFile().empty());
  // The opener is shared by the whole program; an empty function takes the test's one out so that
  // later tests do not inherit it.
  ui::SetHelpOpener({});
}

TEST_F(HorloWindows, SoftProblemsFlashTheIconUntilItIsClicked) {
  WriteIni("[Options]\nErrorLevel=1\n");
  auto shell = StartShell();
  EXPECT_FALSE(shell->flashTimer().isActive());
  // At error level 1 a warning starts the flash timer instead of opening a box. The calls to
  // OnFlashTimer stand for its ticks and toggle the icon: on, off, then on again, so that
  // Activated is tried while the icon is lit and has to clear the flag, the icon and the timer
  // together.
  shell->scheduler().ReportProblem("Soft.", ProblemKind::Warning);
  EXPECT_TRUE(shell->flashTimer().isActive());
  shell->OnFlashTimer();
  EXPECT_TRUE(shell->iconWindow()->flashed());
  shell->OnFlashTimer();
  EXPECT_FALSE(shell->iconWindow()->flashed());
  shell->OnFlashTimer();
  shell->Activated();
  EXPECT_FALSE(shell->scheduler().flash());
  EXPECT_FALSE(shell->iconWindow()->flashed());
  EXPECT_FALSE(shell->flashTimer().isActive());

  // At level 2 the same kind of problem no longer asks for a flash.
  shell->scheduler().options().errorLevel = 2;
  shell->scheduler().ReportProblem("Quiet.", ProblemKind::Warning);
  EXPECT_FALSE(shell->scheduler().ShouldFlash());
}

TEST_F(HorloWindows, AFileDroppedOnTheIconOpensTheAddTaskDialog) {
  auto shell = StartShell();
  std::vector<std::string> opened;
  // Takes the place of the modal run. The cast holds because a drop opens an AddTaskDialog; Create
  // fills the controls without entering an event loop, so their texts can be read at once.
  shell->runDialog = [&opened](QDialog& d) {
    auto& add = static_cast<AddTaskDialog&>(d);
    add.Create();
    opened.push_back(add.Item(kCommandField).Text() + " at " + add.Item(kHourField).Text() + ":" +
                     add.Item(kMinuteField).Text());
    return 0;
  };
  IconWindow* icon = shell->iconWindow();
  ASSERT_TRUE(icon->acceptDrops());
  // Its title bar: no maximise button (the icon is never opened), and room for the caption beside the rest.
  EXPECT_FALSE(icon->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(icon->windowFlags() & Qt::WindowTitleHint);
  EXPECT_GT(icon->width(), icon->fontMetrics().horizontalAdvance("Horlo") + 4 * icon->fontMetrics().height());
  QMimeData data;
  // The drop mixes a web address with two local files. The address is passed over, the first local
  // file opens the dialog, and the second is ignored, which is why one entry is expected.
  data.setUrls({QUrl("https://example.invalid/page"), QUrl::fromLocalFile("/home/me/first.sh"),
                QUrl::fromLocalFile("/home/me/second.sh")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(icon, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(icon, &drop);
  EXPECT_EQ(opened, std::vector<std::string>{"/home/me/first.sh at 14:37"});
  shell->Close();

  // The old platform took dropped files from 3.1 on only.
  corvane::testing::TempDir other;
  // Minor number 0 selects the 3.0 path, where the icon must not accept drops.
  HorloShell::Setup setup{other.path(), 0, false, &clock, &launcher, &session, {}};
  HorloShell old(setup);
  ASSERT_TRUE(old.Start());
  EXPECT_FALSE(old.iconWindow()->acceptDrops());
}

TEST_F(HorloWindows, AChangedWinIniReloadsTheTasks) {
  WriteIni("[Tasks]\nNotes=0xfff,0x7f,09:00,00,2,7,0,todo.txt\n[Options]\nWarning=0\n");
  auto shell = StartShell();
  ASSERT_EQ((*shell->scheduler().table())[0].command, "todo.txt");
  // Log lines and settings writes in the same folder are no such notice.
  shell->scheduler().WriteLogLine("busy folder");
  dir.Write("WIN.INI", "[extensions]\ntxt=mousepad ^.txt\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return (*shell->scheduler().table())[0].command == "mousepad todo.txt"; }, 5000));
}

TEST_F(HorloWindows, AStartedProgramsEndIsLoggedAsCompleted) {
  WriteIni("[Tasks]\nQuick=0xfff,0x7f,14:38,00,2,7,0,true\n");
  // The null launcher makes the shell start a real process, here the program "true", whose exit is
  // what the test waits for.
  HorloShell::Setup setup{dir.path(), 1, false, &clock, nullptr, &session, {}};
  HorloShell shell(setup);
  ASSERT_TRUE(shell.Start());
  // This tick comes at 14:37, before the task's time. The clock then moves to 14:38 and the second
  // tick starts the task, so the log holds one start line.
  shell.scheduler().OnTickTimer(nullptr);
  clock.now = LocalTime(2025, 3, 5, 14, 38);
  shell.scheduler().OnTickTimer(nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Logged().back() == "Task `Quick' completed."; }, 5000));
  EXPECT_EQ(Logged(), (std::vector<std::string>{"* Horlo started. *", "Task `Quick' successfully started.",
                                                "Task `Quick' completed."}));
}

TEST_F(HorloWindows, PurgeAsksFirst) {
  auto shell = StartShell();
  // The answer has to be queued before the command, because the box is shown and answered inside
  // Execute. Cancel leaves the log as it was; OK leaves nothing in it but the purge line.
  boxes.QueueAnswer(IDCANCEL);
  shell->commands().Execute(kCmdPurgeLog);
  EXPECT_EQ(boxes.Last().text, "Purge current log file?");
  EXPECT_EQ(boxes.Last().icon, MbIcon::Question);
  EXPECT_EQ(Logged(), std::vector<std::string>{"* Horlo started. *"});
  boxes.QueueAnswer(IDOK);
  shell->commands().Execute(kCmdPurgeLog);
  EXPECT_EQ(Logged(), std::vector<std::string>{"Log file purged."});
}

TEST_F(HorloWindows, OptionsDialogWritesTheSettingsInOrderAndGreysLogging) {
  WriteIni("[Options]\nSysLogging=1\nErrorLevel=1\n");
  // Minor number 0 takes the 3.0 path, so the stored SysLogging=1 is shown unchecked and greyed,
  // and OK writes it back as 0.
  Scheduler s = MakeScheduler(0);
  OptionsDialog dialog(s);
  dialog.Create();
  // On the 3.0 path system logging cannot be had.
  EXPECT_FALSE(dialog.Item(rh::kIdSysLogging).IsEnabled());
  EXPECT_FALSE(dialog.Item(rh::kIdSysLogging).IsChecked());
  EXPECT_TRUE(dialog.Item(rh::kIdLogFileName).IsEnabled());
  // Radio ids follow the stored number: error level 1 is 203 + 1 = 204, and the default period 1
  // is 206 + 1 = 207. The clicks on 205 and 209 below therefore end up in the file as ErrorLevel=2
  // and DefPeriod=3.
  EXPECT_EQ(dialog.CheckedRadioButton(203, 205), 204);
  EXPECT_EQ(dialog.CheckedRadioButton(206, 210), 207);
  dialog.Item(rh::kIdLogging).Click();
  EXPECT_FALSE(dialog.Item(rh::kIdLogFileName).IsEnabled());
  dialog.Item(205).Click();
  dialog.Item(209).Click();
  Screenshot(dialog, "options-dialog");
  dialog.SendCommand(IDOK);
  EXPECT_TRUE(dialog.IsEnded());
  // Keys that were already in the file keep their places and get new values; the others are
  // appended in the order the dialog writes them.
  EXPECT_EQ(Ini(),
            "[Options]\nSysLogging=0\nErrorLevel=2\nLogging=0\nLogFileName=horlo.log\nDefPeriod=3\n"
            "Warning=1\n");
  EXPECT_EQ(Logged(), std::vector<std::string>{"Logging disabled."});
  EXPECT_FALSE(s.options().logging);
}

TEST_F(HorloWindows, OptionsCancelChangesNothing) {
  WriteIni("[Options]\nErrorLevel=0\n");
  Scheduler s = MakeScheduler();
  OptionsDialog dialog(s);
  dialog.Create();
  EXPECT_TRUE(dialog.Item(rh::kIdSysLogging).IsEnabled());
  // A real change is made before cancelling, so the test shows that neither the file nor the
  // options in memory pick it up.
  dialog.Item(205).Click();
  dialog.SendCommand(IDCANCEL);
  EXPECT_EQ(Ini(), "[Options]\nErrorLevel=0\n");
  EXPECT_EQ(s.options().errorLevel, 0);
}

TEST_F(HorloWindows, AddTaskEnablesFieldsByPeriod) {
  Scheduler s = MakeScheduler();
  AddTaskDialog dialog(s, AddTaskDialog::Mode::NewTask);
  dialog.Create();
  // A row names a period and which of five controls it leaves enabled. Period 2, for instance,
  // greys one-shot, days and day of month but keeps months and hour. Minutes have no column
  // because they stay enabled in every row.
  struct Case {
    int period;
    bool oneShot, days, months, hour, dayOfMonth;
  } cases[] = {
      {0, true, true, true, true, true},   {1, false, true, true, false, true}, {2, false, false, true, true, false},
      {3, false, true, true, true, false}, {4, false, true, false, true, true},
  };
  dialog.Item(kHourField).SetText("09");
  for (const Case& c : cases) {
    dialog.Item(rh::kIdPeriodFirst + c.period).Click();
    EXPECT_EQ(dialog.entry().period, c.period);
    EXPECT_EQ(dialog.Item(rh::kIdOneShot).IsEnabled(), c.oneShot) << c.period;
    EXPECT_EQ(dialog.Item(rh::kIdDaysGroup).IsEnabled(), c.days) << c.period;
    EXPECT_EQ(dialog.Item(rh::kIdMonthsGroup).IsEnabled(), c.months) << c.period;
    EXPECT_EQ(dialog.Item(kHourField).IsEnabled(), c.hour) << c.period;
    EXPECT_EQ(dialog.Item(kDayOfMonthField).IsEnabled(), c.dayOfMonth) << c.period;
    EXPECT_TRUE(dialog.Item(kMinuteField).IsEnabled());
    // The group boxes grey only their captions.
    EXPECT_TRUE(dialog.Item(4097).IsEnabled());
    EXPECT_TRUE(dialog.Item(8193).IsEnabled());
  }
  // Ends on a period that greys the hour, to show that greying does not clear what was typed.
  dialog.Item(rh::kIdPeriodFirst + kHourly).Click();
  EXPECT_EQ(dialog.Item(kHourField).Text(), "09");  // greyed, but the hour stays
}

TEST_F(HorloWindows, BrowsePicksAProgramOfThisPlatformAsItIsNamed) {
  corvane::testing::TempDir folder;
  const std::filesystem::path program = folder.Write("backup", "#!/bin/sh\n");
  // The owner's execute permission is what makes this file count as a program, since its name has
  // no extension. Folders count too, so that the user can still walk through them.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::filesystem::path notes = folder.Write("notes.txt", "words");
  const std::filesystem::path script = folder.Write("tidy.sh", "#!/bin/sh\n");
  EXPECT_TRUE(ShownAsProgram(QFileInfo(QString::fromStdString(program.string()))));
  EXPECT_TRUE(ShownAsProgram(QFileInfo(QString::fromStdString(folder.path().string()))));
  EXPECT_FALSE(ShownAsProgram(QFileInfo(QString::fromStdString(notes.string()))));
  EXPECT_FALSE(ShownAsProgram(QFileInfo(QString::fromStdString(script.string()))));  // not executable

  Scheduler s = MakeScheduler();
  AddTaskDialog dialog(s, AddTaskDialog::Mode::NewTask);
  dialog.Create();
  std::vector<std::string> seen;
  dialog.runFileDialog = [&](QFileDialog& files) {
    EXPECT_EQ(files.windowTitle(), "Select program");
    EXPECT_EQ(files.nameFilters(), (QStringList{kProgramsFilter, kScriptsFilter, kAllFilesFilter}));
    EXPECT_TRUE(files.selectedNameFilter().startsWith("Programs")) << files.selectedNameFilter().toStdString();
    EXPECT_TRUE(static_cast<ProgramFileDialog&>(files).programsOnly());
    // The user's choice of another filter shows every name it matches again.
    auto* types = files.findChild<QComboBox*>("fileTypeCombo");
    // ASSERT cannot be used in a lambda that returns a value, so the null check is an expectation
    // followed by an if.
    EXPECT_NE(types, nullptr);
    if (types) {
      types->setCurrentIndex(1);
      // Qt emits activated for a user's choice, not for setCurrentIndex, so the signal is sent by
      // hand to reach the dialog's handler.
      emit types->activated(1);
      EXPECT_FALSE(static_cast<ProgramFileDialog&>(files).programsOnly());
      types->setCurrentIndex(0);
      emit types->activated(0);
      EXPECT_TRUE(static_cast<ProgramFileDialog&>(files).programsOnly());
    }
    EXPECT_EQ(files.defaultSuffix(), "");  // nothing is added to the name chosen
    EXPECT_EQ(files.directory().absolutePath().toStdString(), dir.path().string());
    files.selectFile("/usr/bin/true");
    // QFileDialog declares accept as protected, while QDialog has it public. The cast makes the
    // call possible, and being virtual it still runs the file dialog's own version.
    static_cast<QDialog&>(files).accept();  // as the Open button does
    seen.push_back(files.selectedFiles().value(0).toStdString());
    return static_cast<int>(QDialog::Accepted);
  };
  dialog.Item(rh::kIdBrowse).Click();
  EXPECT_EQ(seen, std::vector<std::string>{"/usr/bin/true"});
  EXPECT_EQ(dialog.Item(kCommandField).Text(), "/usr/bin/true");
}

TEST_F(HorloWindows, AddTaskControlsEditTheEntry) {
  WriteIni("[Options]\nDefPeriod=2\n");
  Scheduler s = MakeScheduler();
  AddTaskDialog dialog(s, AddTaskDialog::Mode::NewTask);
  dialog.Create();
  // A reference into the dialog, so the checks below see the entry change after a click without
  // fetching it again.
  const TaskEntry& e = dialog.entry();
  EXPECT_EQ(e.months, kAllMonths);
  EXPECT_EQ(e.days, 0);
  EXPECT_EQ(e.period, kDaily);
  EXPECT_EQ(dialog.CheckedRadioButton(206, 210), 208);
  EXPECT_TRUE(dialog.Item(rh::kIdShowMinimized).IsChecked());
  EXPECT_EQ(dialog.Item(kHourField).Text(), "00");
  EXPECT_EQ(dialog.Item(rh::kIdMetaTasks).Count(), 6);
  EXPECT_EQ(dialog.Item(rh::kIdMetaTasks).GetText(5), "#log_entry");

  // Day boxes have the id 4096 plus the day's bit, so 4097 is bit 0, Sunday. Each click toggles
  // the bit.
  dialog.Item(4097).Click();
  dialog.Item(4097).Click();
  EXPECT_EQ(e.days, 0);  // Sunday twice: as it was
  // 4104 is 4096 + 8, day bit 3, and sets Wednesday. The next id carries month bit 11, which was
  // set from the start, so its click clears December.
  dialog.Item(4104).Click();
  dialog.Item(8192 + 2048).Click();
  EXPECT_EQ(e.days, 1 << 3);
  EXPECT_EQ(e.months, kAllMonths & ~(1 << 11));
  dialog.Item(rh::kIdShowMaximized).Click();
  EXPECT_EQ(e.show, kShowMaximized);
  dialog.Item(rh::kIdShowDefault).Click();
  EXPECT_EQ(e.show, kShowNoActivate);
  dialog.Item(rh::kIdOneShot).Click();
  EXPECT_EQ(e.oneShot, 0);  // greyed for Daily
  // Selecting period 0 enables the one-shot box again, and the same click that did nothing under
  // Daily now sets the flag.
  dialog.Item(rh::kIdPeriodFirst).Click();
  dialog.Item(rh::kIdOneShot).Click();
  EXPECT_EQ(e.oneShot, 1);
  dialog.Item(rh::kIdMetaTasks).SetCurSel(2);
  // SetCurSel does not tell the dialog about the new selection, so the notification is sent
  // separately. Entry 2 of the list is "#message", which becomes the title.
  dialog.SendCommand(rh::kIdMetaTasks, ui::Notify::SelChange);
  EXPECT_EQ(dialog.Item(kTitleField).Text(), "#message");
  Screenshot(dialog, "add-task-dialog");

  dialog.Item(kCommandField).SetText("Time for tea");
  dialog.Item(kMinuteField).SetText("75");
  dialog.Item(rh::kIdAddAnother).Click();
  EXPECT_FALSE(dialog.IsEnded());
  EXPECT_EQ(boxes.Last().text, "Minutes field is invalid.");
  EXPECT_EQ(dialog.Item(kMinuteField).Text(), "75");  // what was typed stays
  EXPECT_EQ(dialog.Item(kTitleField).Text(), "#message");
  EXPECT_FALSE(std::filesystem::exists(dir / "HORLO.INI.bak"));

  dialog.Item(kMinuteField).SetText("05");
  dialog.Item(kHourField).SetText("7");
  dialog.Item(rh::kIdAddAnother).Click();
  EXPECT_FALSE(dialog.IsEnded());
  // The line gathers the clicks above: months 0xfff without bit 11 is 0x7ff, Wednesday is 0x08,
  // and "7" and "05" become 07:05. The closing 0,4,1 are period 0, the show value from the default
  // button and the one-shot flag.
  EXPECT_NE(Ini().find("#message=0x7ff,0x08,07:05,00,0,4,1,Time for tea"), std::string::npos);
  // It starts over as for a new task.
  EXPECT_EQ(dialog.Item(kTitleField).Text(), "");
  EXPECT_EQ(dialog.entry().days, 0);
  EXPECT_EQ(dialog.Item(rh::kIdMetaTasks).CurSel(), ui::kLbErr);
}

TEST_F(HorloWindows, AddTaskOpensOnADroppedFileOrAnExistingTask) {
  Scheduler s = MakeScheduler();
  // A dropped file serves as both title and command. The time and day come from the clock, and the
  // one checked day box is that of the current weekday, while all twelve months are checked.
  AddTaskDialog dropped(s, AddTaskDialog::Mode::DroppedFile, "/home/me/report.sh");
  dropped.Create();
  EXPECT_EQ(dropped.Item(kTitleField).Text(), "/home/me/report.sh");
  EXPECT_EQ(dropped.Item(kCommandField).Text(), "/home/me/report.sh");
  EXPECT_EQ(dropped.Item(kHourField).Text(), "14");
  EXPECT_EQ(dropped.Item(kMinuteField).Text(), "37");
  EXPECT_EQ(dropped.Item(kDayOfMonthField).Text(), "05");
  for (int d = 0; d < 7; ++d) EXPECT_EQ(dropped.Item(4096 + (1 << d)).IsChecked(), d == 3) << d;
  for (int m = 0; m < 12; ++m) EXPECT_TRUE(dropped.Item(8192 + (1 << m)).IsChecked()) << m;

  WriteIni("[Tasks]\nBackup=0x01,0x41,23:05,09,4,3,0,backup --all\nBroken=nonsense\n");
  // The name is given in lower case and still finds "Backup". Its line holds period 4, which keeps
  // the days enabled and greys the months.
  AddTaskDialog existing(s, AddTaskDialog::Mode::ExistingTask, "backup");
  existing.Create();
  EXPECT_FALSE(existing.Item(rh::kIdAddAnother).IsEnabled());
  EXPECT_EQ(existing.Item(kCommandField).Text(), "backup --all");
  EXPECT_EQ(existing.Item(kDayOfMonthField).Text(), "09");
  EXPECT_TRUE(existing.Item(rh::kIdShowMaximized).IsChecked());
  EXPECT_FALSE(existing.Item(rh::kIdDaysGroup).IsEnabled() == false);
  EXPECT_FALSE(existing.Item(rh::kIdMonthsGroup).IsEnabled());
  existing.SendCommand(IDOK);
  EXPECT_TRUE(existing.IsEnded());
  // Saving reloads the table, which takes in Backup and leaves out the line that cannot be parsed.
  EXPECT_EQ(s.taskCount(), 1u);

  AddTaskDialog bogus(s, AddTaskDialog::Mode::ExistingTask, "Broken");
  bogus.Create();
  // The dialog ends itself during Create when the stored line is bogus, so no run of it is needed
  // before checking.
  EXPECT_TRUE(bogus.IsEnded());
  EXPECT_EQ(boxes.Last().text, "Bogus task.");
  EXPECT_EQ(boxes.Last().icon, MbIcon::Exclamation);
}

TEST_F(HorloWindows, TaskListDeletesAndEdits) {
  WriteIni("[Tasks]\nBackup=0xfff,0000,02:30,00,2,7,0,backup\nNotes=0xfff,0x7f,09:00,00,2,7,0,notes\n");
  Scheduler s = MakeScheduler();
  // Fills the task table from the file just written; the dialog's count and list are checked
  // against it.
  s.ReloadTasks();
  TaskListDialog dialog(s);
  std::vector<std::string> edited;
  // Stands in for running the edit dialog. It creates the controls and notes the title, which
  // shows which task a double click opened.
  dialog.runAddTask = [&edited](AddTaskDialog& add) {
    add.Create();
    edited.push_back(add.Item(kTitleField).Text());
  };
  dialog.Create();
  ui::DlgItem list = dialog.Item(rh::kIdTaskList);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(dialog.Item(rh::kIdTaskCount).Text(), "2 tasks in HORLO.INI.");
  EXPECT_EQ(dialog.Item(rh::kIdTaskClock).Text(), "Wed Mar 05 14:37:00 2025");
  EXPECT_FALSE(dialog.Item(rh::kIdTaskDelete).IsEnabled());
  EXPECT_TRUE(dialog.HasTimer(TaskListDialog::kClockTimer));
  Screenshot(dialog, "task-list-dialog");

  // The row is selected in code and the double click is sent as a notification. Row 1 is Notes, so
  // that is the one title recorded.
  list.SetCurSel(1);
  dialog.SendCommand(rh::kIdTaskList, ui::Notify::DoubleClicked);
  EXPECT_EQ(edited, std::vector<std::string>{"Notes"});
  list.SetCurSel(0);
  dialog.SendCommand(rh::kIdTaskList, ui::Notify::SelChange);
  ASSERT_TRUE(dialog.Item(rh::kIdTaskDelete).IsEnabled());
  dialog.Item(rh::kIdTaskDelete).Click();
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetText(0), "Notes");
  EXPECT_EQ(dialog.Item(rh::kIdTaskCount).Text(), "1 tasks in HORLO.INI.");
  // Deletion has to reach three places: the list box, the key in HORLO.INI and the scheduler's
  // table. The log gets one line for it, and the second Delete with no selection must not add
  // another.
  EXPECT_EQ(s.horloIni().GetKeys(kTasksSection), std::vector<std::string>{"Notes"});
  EXPECT_EQ(s.taskCount(), 1u);
  // Delete again, with nothing selected, deletes nothing.
  dialog.SendCommand(rh::kIdTaskDelete);
  EXPECT_EQ(s.horloIni().GetKeys(kTasksSection), std::vector<std::string>{"Notes"});
  EXPECT_EQ(Logged(), std::vector<std::string>{"Task `Backup' deleted."});

  dialog.SendCommand(IDCANCEL);
  EXPECT_FALSE(dialog.IsEnded());  // only Done closes it
  dialog.Item(IDOK).Click();
  EXPECT_TRUE(dialog.IsEnded());
  EXPECT_FALSE(dialog.HasTimer(TaskListDialog::kClockTimer));
}

TEST_F(HorloWindows, LogWindowScrollsAndShowsTheNewestAfterAChange) {
  std::string log;
  for (int i = 0; i < 3; ++i) log += "line " + std::to_string(i) + "\r\n";
  dir.Write("horlo.log", log);
  Scheduler s = MakeScheduler();
  std::unique_ptr<LogWindow> window(LogWindow::Open(s));
  ASSERT_TRUE(window);
  const int lineHeight = window->fontMetrics().height();
  window->show();
  // Sizes the window to leave exactly ten text lines in the viewport: the horizontal scroll bar
  // and both frame edges are added on top of the ten line heights. The scroll positions below
  // depend on that ten.
  window->resize(400, 10 * lineHeight + window->horizontalScrollBar()->sizeHint().height() + 2 * window->frameWidth());
  QCoreApplication::processEvents();
  EXPECT_EQ(window->viewport()->height() / lineHeight, 10);
  EXPECT_EQ(window->geometry().verticalMax(), 0);  // 3 lines in 10: no scrolling
  EXPECT_EQ(window->windowTitle(), "Horlo - horlo.log");

  // Writing through the scheduler marks the log as changed. RefreshIfChanged then reads the new
  // lines, moves to the end and clears the mark.
  for (int i = 3; i < 30; ++i) ASSERT_TRUE(s.WriteLogLine("line " + std::to_string(i)));
  window->RefreshIfChanged();
  EXPECT_EQ(window->lineCount(), 30);
  // Of 30 lines, 20 do not fit in a view of 10; the maximum of 22 lets the view run two lines
  // further.
  EXPECT_EQ(window->geometry().verticalMax(), 22);
  EXPECT_EQ(window->geometry().verticalPos(), 22);  // the newest lines
  EXPECT_FALSE(s.logChanged());
  Screenshot(*window, "log-window");
  // The scroll bars move the same positions the painting reads.
  window->verticalScrollBar()->setValue(5);
  EXPECT_EQ(window->geometry().verticalPos(), 5);
  // A page is the ten visible lines, so the position goes from 5 to 15.
  window->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(window->geometry().verticalPos(), 15);
  window->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(window->geometry().horizontalPos(), window->geometry().horizontalMax());
}

// The leftmost column with ink in it, or -1.
int FirstInkColumn(const QImage& image) {
  // Columns are the outer loop, so the first dark pixel met is also the leftmost. The limit of 128
  // passes over the faint pixels of smoothed glyph edges.
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 128) return x;
  return -1;
}

TEST_F(HorloWindows, TabsMoveToTheNextStopOfEightCharacters) {
  struct Case {
    const char* line;
    int stops;  // where the ink begins, in tab stops
  } cases[] = {{"X", 0}, {"\tX", 1}, {"\t\tX", 2}};
  for (const Case& c : cases) {
    QImage image(600, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    const int average = painter.fontMetrics().averageCharWidth();
    DrawTabbedLine(painter, 0, 5, c.line, average);
    // Painting is ended before the image is read, so that the pixels are complete.
    painter.end();
    const int stop = kTabStopChars * average;
    int ink = FirstInkColumn(image);
    // A stop is eight average characters wide. With an average of 7 pixels the stops are at 56 and
    // 112, and the ink of "\tX" must begin from 56 to 62. The allowance of less than one character
    // covers the blank edge of the glyph itself.
    EXPECT_GE(ink, c.stops * stop) << c.stops;
    EXPECT_LT(ink, c.stops * stop + average) << c.stops;
  }
}

TEST_F(HorloWindows, LogWindowRemembersItsPlaceOnlyWhenNormal) {
  dir.Write("horlo.log", "a\r\n");
  WriteIni("[Options]\nWindowPos=20,30,420,230\n");
  Scheduler s = MakeScheduler();
  {
    LogWindow* window = LogWindow::Open(s);
    ASSERT_TRUE(window);
    window->show();
    window->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_EQ(window->style(), kShowMaximized);
    window->close();
    // Closing merely posts the window's deletion. Sending the deferred deletes here makes its
    // destructor run now, before the file and the count of log line users are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Closed while maximised, the window adds its style, 3, and leaves the stored position alone.
  EXPECT_EQ(Ini(), "[Options]\nWindowPos=20,30,420,230\nLogWindowStyle=3\n");
  EXPECT_EQ(s.logLineUsers(), 0);
  // Set back to normal by hand, so the second window does not open maximised and its position
  // counts.
  s.options().logWindowStyle = kShowNormal;
  LogWindow* window = LogWindow::Open(s);
  window->show();
  window->move(50, 60);
  QCoreApplication::processEvents();
  // Taken before close, because the window no longer exists after the deferred delete.
  QRect frame = window->frameGeometry();
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  char expected[64];
  // Right and bottom are computed as left + width and top + height. QRect::right() would be one
  // less: a frame at 50 with a width of 400 ends at 450 here but at 449 there.
  std::snprintf(expected, sizeof expected, "WindowPos=%d,%d,%d,%d", frame.left(), frame.top(),
                frame.left() + frame.width(), frame.top() + frame.height());
  EXPECT_NE(Ini().find(expected), std::string::npos) << Ini();
  EXPECT_NE(Ini().find("LogWindowStyle=1"), std::string::npos);

  std::filesystem::remove(dir / "horlo.log");
  // With the log file gone there is nothing to show, and Open returns null.
  EXPECT_FALSE(LogWindow::Open(s));
}

TEST_F(HorloWindows, LogWindowOpensWhereItClosedWithItsTitleBarOnTheScreen) {
  dir.Write("horlo.log", "a\r\n");
  // The stored numbers are left, top, right and bottom. In the second row the top of -50 moves to
  // 0 and the bottom moves with it, from 225 to 275, so the height stays 275.
  struct Case {
    const char* stored;
    const char* written;
  } cases[] = {
      {"20,30,420,230", "WindowPos=20,30,420,230"},  // the rectangle read is the one written
      {"7,-50,613,225", "WindowPos=7,0,613,275"},    // a title bar off the screen comes back onto it
  };
  for (const Case& c : cases) {
    WriteIni(std::string("[Options]\nWindowPos=") + c.stored + "\n");
    Scheduler s = MakeScheduler();
    // The second round opens at the place the first one wrote, so an error in counting the frame
    // would show up as a drift between the two.
    for (int cycle = 0; cycle < 2; ++cycle) {
      LogWindow* window = LogWindow::Open(s);
      ASSERT_TRUE(window);
      window->show();
      QCoreApplication::processEvents();
      EXPECT_GE(window->frameGeometry().top(), 0) << c.stored;
      window->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_NE(Ini().find(c.written), std::string::npos) << c.stored << " cycle " << cycle << ": " << Ini();
    }
  }
}

TEST_F(HorloWindows, PrintsTheLogToAPdfFile) {
  std::string log;
  // Two hundred lines are enough to need more than one page, and the tab sends each line through
  // the tab handling as well.
  for (int i = 0; i < 200; ++i) log += "line " + std::to_string(i) + "\twith a tab\r\n";
  dir.Write("horlo.log", log);
  Scheduler s = MakeScheduler();
  auto pdf = dir / "log.pdf";
  // The arguments are device, driver and output. The driver is in lower case here and in capitals
  // in the other tests, and both give a printer that writes a PDF to the path.
  auto printer = LogPrinter::PrinterFor("Office", "pdf", pdf.string());
  LogPrinter print(s);
  print.Print(*printer, nullptr);
  EXPECT_GT(print.pagesPrinted(), 1);
  std::string bytes = ReadFile(pdf);
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_EQ(Logged().back(), "Log file `" + (dir / "horlo.log").string() + "' printed.");
  EXPECT_TRUE(boxes.Boxes().empty());
  // The printer has let go of the log's lines once the job is over.
  EXPECT_EQ(s.logLineUsers(), 0);
}

TEST_F(HorloWindows, CancelStopsPrintingAndBadPrintersReportAnError) {
  std::string log;
  for (int i = 0; i < 200; ++i) log += "line\r\n";
  dir.Write("horlo.log", log);
  Scheduler s = MakeScheduler();
  QWidget owner;
  auto printer = LogPrinter::PrinterFor("Office", "PDF", (dir / "cancelled.pdf").string());
  LogPrinter print(s);
  std::string shownPath;
  // Called while the job is running, with the cancel dialog open. The owner must be disabled at
  // that moment and enabled again after Print returns. The click on Cancel comes during the first
  // page, so the count stops at 1 although the log needs more.
  print.onProgress = [&](PrintCancelDialog& cancel) {
    EXPECT_FALSE(owner.isEnabled());
    shownPath = cancel.Item(rh::kIdPrintFile).Text();
    Screenshot(cancel, "print-cancel-dialog");
    cancel.Item(IDCANCEL).Click();
  };
  print.Print(*printer, &owner);
  EXPECT_EQ(print.pagesPrinted(), 1);
  EXPECT_TRUE(owner.isEnabled());
  EXPECT_EQ(shownPath, (dir / "horlo.log").string());
  EXPECT_EQ(Logged().back(), "Log file `" + (dir / "horlo.log").string() + "' printed.");

  // The folder in this path does not exist, so the output cannot be opened. With error level 0 the
  // failure is reported in a box.
  auto nowhere = LogPrinter::PrinterFor("Office", "PDF", (dir / "no-dir" / "x.pdf").string());
  s.options().errorLevel = 0;
  LogPrinter(s).Print(*nowhere, nullptr);
  EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"Error printing log file."});
}

TEST_F(HorloWindows, PrintLogMetaTaskUsesTheDeviceOfWinIni) {
  dir.Write("horlo.log", "a\r\n");
  auto pdf = dir / "meta.pdf";
  // The device entry is name, driver and port. The port is a file path here, so the task prints
  // without asking for a printer and the result can be read back.
  dir.Write("WIN.INI", "[windows]\ndevice=Office,PDF," + pdf.string() + "\n");
  WriteIni("[Tasks]\n#print_log=0xfff,0x7f,14:38,00,0,7,0,x\n");
  auto shell = StartShell();
  // As with other timed tasks, one tick passes at 14:37 before the clock reaches the task's minute
  // and the second tick prints.
  shell->scheduler().OnTickTimer(nullptr);
  clock.now = LocalTime(2025, 3, 5, 14, 38);
  shell->scheduler().OnTickTimer(nullptr);
  EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
}

TEST_F(HorloWindows, InfoWindowShowsTimeUptimeAndTasks) {
  WriteIni("[Tasks]\nA=0xfff,0x7f,09:00,00,2,7,0,a\nB=0xfff,0x7f,09:00,00,2,7,0,b\n");
  Scheduler s = MakeScheduler();
  s.ReloadTasks();
  InfoWindow info(s);
  // Replaces the system's uptime with 2 days, 3 hours and 4 minutes in milliseconds. The window
  // splits it into these units again and pads the numbers to two places, hence the double blanks
  // in the expected line.
  info.uptime = [] { return uint64_t{2 * 86400000 + 3 * 3600000 + 4 * 60000}; };
  EXPECT_EQ(info.Lines(),
            (std::vector<std::string>{"Wed Mar 05 14:37:00 2025", "Up  2 day(s),  3 hour(s) and  4 minute(s).",
                                      " 2 task(s) in HORLO.INI."}));
  EXPECT_EQ(info.windowTitle(), "Horlo Info");
  // A pop-up with a caption and a system menu: Close is its one button.
  EXPECT_TRUE(info.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(info.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(info.timerRunning());
  Screenshot(info, "info-window");
  // The window is a local variable, so Qt must not delete it on close. This also keeps it alive
  // for the timer check that follows.
  info.setAttribute(Qt::WA_DeleteOnClose, false);
  info.close();
  EXPECT_FALSE(info.timerRunning());
}

TEST_F(HorloWindows, DialogTablesAreSoundAndFoundByNameWithoutCase) {
  for (std::string_view name :
       {rh::kTaskListDialog, rh::kAddTaskDialog, rh::kOptionsDialog, rh::kAboutDialog, rh::kPrintCancelDialog}) {
    // The names are lowered on purpose, to show that the lookup ignores case.
    const resources::DialogTemplate* found = resources::FindDialog(rh::kProgram, AsciiLower(name));
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(resources::CheckTemplate(*found), std::vector<std::string>{}) << name;
  }
  const resources::DialogTemplate& add = rh::AddTaskTemplate();
  EXPECT_EQ(add.caption, "Add task");
  // Day and month boxes carry their bit in their id.
  for (int d = 0; d < 7; ++d) EXPECT_NE(add.Find(rh::kIdFirstDay + (1 << d)), nullptr) << d;
  for (int m = 0; m < 12; ++m) EXPECT_NE(add.Find(rh::kIdFirstMonth + (1 << m)), nullptr) << m;
  // Bit 11 is the twelfth month, so the box whose id is the first month's id plus 2048 must be
  // labelled "Dec".
  EXPECT_EQ(add.Find(rh::kIdFirstMonth + (1 << 11))->text, "Dec");
}

TEST_F(HorloWindows, AboutDialogShowsItsVersion) {
  // The plain dialog class is enough here: the template supplies the controls, and OK ends the
  // dialog without a class of its own.
  ui::CDialog about(rh::AboutTemplate());
  about.Create();
  EXPECT_EQ(about.windowTitle(), "About Horlo");
  Screenshot(about, "about-dialog");
  about.Item(IDOK).Click();
  EXPECT_TRUE(about.IsEnded());
}

}  // namespace
}  // namespace corvane::scheduler

namespace corvane::scheduler {
namespace {

// A desktop's dark palette, set for the whole program as a platform theme does.
class DarkPalette {
 public:
  // Keeps a copy of the palette in use, and the destructor puts it back. The application palette
  // is shared by all windows, so a test that left the dark one set would change the colours of
  // later tests.
  DarkPalette() : before_(QApplication::palette()) {
    QPalette dark = before_;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    QApplication::setPalette(dark);
  }
  ~DarkPalette() { QApplication::setPalette(before_); }

 private:
  QPalette before_;
};

// The two limits leave a gap, so a middle grey is neither dark nor light. The palette lies well
// outside it: 0x30 for the window, 0xee for its text.
bool IsDark(QColor c) { return c.lightness() < 0x60; }
bool IsLight(QColor c) { return c.lightness() > 0xc0; }

// The window's corner is its background; some pixel of its text is light.
void ExpectDarkWithLightText(QWidget& widget, const char* name) {
  widget.show();
  QCoreApplication::processEvents();
  const QImage image = widget.grab().toImage();
  ASSERT_FALSE(image.isNull()) << name;
  // Looks two pixels in from the right and bottom edges, a place with no text.
  EXPECT_TRUE(IsDark(image.pixelColor(image.width() - 2, image.height() - 2))) << name;
  bool lightText = false;
  for (int y = 0; y < image.height() && !lightText; ++y)
    for (int x = 0; x < image.width() && !lightText; ++x) lightText = IsLight(image.pixelColor(x, y));
  EXPECT_TRUE(lightText) << name;
}

TEST_F(HorloWindows, InADarkPaletteTheIconInfoAndLogWindowsAreDarkWithLightText) {
  // Set before the windows are built and restored at the end of the test, after they are
  // destroyed.
  DarkPalette dark;
  dir.Write("horlo.log", "Wed Mar 05 14:37:00 2025: * Horlo started. *\r\n");
  Scheduler s = MakeScheduler();
  QMenu menu;
  IconWindow icon(&menu, false);
  ExpectDarkWithLightText(icon, "icon window");
  InfoWindow info(s);
  info.setAttribute(Qt::WA_DeleteOnClose, false);
  ExpectDarkWithLightText(info, "info window");
  std::unique_ptr<LogWindow> log(LogWindow::Open(s));
  ASSERT_TRUE(log);
  log->resize(400, 200);
  // The viewport is grabbed instead of the whole window, whose lower right corner belongs to the
  // scroll bars and not to the text background.
  ExpectDarkWithLightText(*log->viewport(), "log window");
}

}  // namespace
}  // namespace corvane::scheduler
