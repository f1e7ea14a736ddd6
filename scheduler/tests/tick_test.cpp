/*
 * Tests which tasks a timer tick starts and what happens around it. Due rules and the handle table
 * are tested on their own first. The later tests load an ini into a Scheduler, set the fake clock
 * and call OnTickTimer, then read the commands, boxes and log lines it left behind. A tick covers
 * the minutes since the previous one, so these tests tick once shortly before a task's time to set
 * the start of that window. The scheduler keeps the previous minute, the table and a busy state
 * between ticks, and several tests interfere with these while a tick is running.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "scheduler/due.h"
#include "scheduler/scheduler.h"
#include "scheduler/tests/horlo_fakes.h"

namespace corvane::scheduler {
namespace {

using testing::HorloFixture;
using testing::LocalTime;
using testing::LoggedTexts;

// Builds a task for the rule tests without going through the ini. The time key has to be formed as
// the loader does it: the minute alone for hourly tasks, so their hour argument has no effect, and
// the minute of the day otherwise.
ScheduledTask Task(int16_t period, int hour, int minute, uint16_t months = kAllMonths, uint16_t days = 0x7f,
                   int16_t dayOfMonth = 0) {
  ScheduledTask t;
  t.period = period;
  t.timeKey = period == kHourly ? minute : hour * 60 + minute;
  t.months = months;
  t.days = days;
  t.dayOfMonth = dayOfMonth;
  t.title = "t";
  return t;
}

int Minute(int hour, int minute) { return hour * 60 + minute; }

// The previous minute is excluded and the present one included: from 10:03 to 10:06, tasks at
// 10:04, 10:05 and 10:06 are due. 10:03 belonged to the last tick and 10:07 is still to come.
// Equal minutes give an empty window, except at 23:59, or at minute 59 for hourly tasks. There the
// window starts before minute 0, so that a task at 00:00 or :00 is not lost at the turn.
TEST(DueRules, TestTheWindowBetweenTwoTicks) {
  struct Case {
    const char* what;
    ScheduledTask task;
    int previous;
    int now;
    bool due;
  } cases[] = {
      {"daily 00:00 at the move from 23:59", Task(kDaily, 0, 0), Minute(23, 59), Minute(0, 0), true},
      {"daily 00:30 at 23:59 -> 00:00", Task(kDaily, 0, 30), Minute(23, 59), Minute(0, 0), false},
      {"daily 00:30 when reached", Task(kDaily, 0, 30), Minute(0, 29), Minute(0, 30), true},
      {"late tick 10:03 -> 10:06 catches 10:04", Task(kAsShown, 10, 4), Minute(10, 3), Minute(10, 6), true},
      {"late tick catches 10:05", Task(kAsShown, 10, 5), Minute(10, 3), Minute(10, 6), true},
      {"late tick catches 10:06", Task(kAsShown, 10, 6), Minute(10, 3), Minute(10, 6), true},
      {"late tick not 10:03 again", Task(kAsShown, 10, 3), Minute(10, 3), Minute(10, 6), false},
      {"late tick not 10:07", Task(kAsShown, 10, 7), Minute(10, 3), Minute(10, 6), false},
      {"first tick tests an empty window", Task(kAsShown, 10, 6), Minute(10, 6), Minute(10, 6), false},
      {"first tick at 23:59 starts 00:59", Task(kAsShown, 0, 59), Minute(23, 59), Minute(23, 59), true},
      {"first tick at 23:59 not 01:00", Task(kAsShown, 1, 0), Minute(23, 59), Minute(23, 59), false},
      {"hourly :00 from minute 59", Task(kHourly, 0, 0), Minute(13, 59), Minute(14, 0), true},
      {"hourly :00 first tick in minute 59", Task(kHourly, 0, 0), Minute(13, 59), Minute(13, 59), true},
      {"hourly :00 not within the hour", Task(kHourly, 0, 0), Minute(14, 0), Minute(14, 1), false},
      {"hourly :15 crossing it", Task(kHourly, 0, 15), Minute(9, 14), Minute(9, 15), true},
      {"hourly :15 over the hour is lost", Task(kHourly, 0, 15), Minute(9, 50), Minute(10, 5), false},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeIsDue(c.task, c.previous, c.now), c.due) << c.what;
}

// Monthly tasks go by the day of the month alone and daily tasks by the months alone. Weekly and
// as-shown tasks accept either their weekday or their day of the month, and as-shown ones are also
// held to their months.
TEST(DueRules, MatchTheDateByPeriod) {
  std::tm wed15Jan = LocalTime(2025, 1, 15, 8, 0);  // a Wednesday
  // The masks count from bit 0 for January and for Sunday, the same numbering as tm_mon and
  // tm_wday, so July is bit 6 and Wednesday bit 3.
  constexpr uint16_t kJuly = 1 << 6;
  constexpr uint16_t kSunday = 1 << 0;
  constexpr uint16_t kWednesday = 1 << 3;
  struct Case {
    const char* what;
    ScheduledTask task;
    bool matches;
  } cases[] = {
      {"monthly on day 15, whatever the months", Task(kMonthly, 8, 0, kJuly, 0, 15), true},
      {"monthly on day 14 and no weekday", Task(kMonthly, 8, 0, kJuly, 0, 14), false},
      {"daily, whatever days and day of month", Task(kDaily, 8, 0, 0x001, 0, 3), true},
      {"daily outside its months", Task(kDaily, 8, 0, kJuly, 0x7f, 15), false},
      {"weekly on its weekday", Task(kWeekly, 8, 0, kAllMonths, kWednesday), true},
      {"weekly on its day of month", Task(kWeekly, 8, 0, kAllMonths, kSunday, 15), true},
      {"weekly on neither", Task(kWeekly, 8, 0, kAllMonths, kSunday, 16), false},
      {"as shown like weekly", Task(kAsShown, 8, 0, 0x001, kSunday, 15), true},
      {"as shown in another month", Task(kAsShown, 8, 0, kJuly, kWednesday, 15), false},
  };
  for (const Case& c : cases) EXPECT_EQ(DateMatches(c.task, wed15Jan), c.matches) << c.what;
}

// The table has 20 slots, and a handle's home slot is its remainder by 20. On a collision the next
// slot is tried, going round from 19 to 0.
TEST(InstanceTable, ProbesFromTheHomeSlotAndWraps) {
  InstanceTable table;
  // 19, 39 and 59 share the home slot 19; the later ones wrap to 0 and 1.
  for (uint16_t h : {19, 39, 59}) ASSERT_TRUE(table.Insert(h));
  EXPECT_TRUE(table.Contains(59));
  // 39 sits between 19 and 59 in the chain of probes. Freeing its slot must not end the search
  // there, or 59 could no longer be found.
  EXPECT_TRUE(table.Remove(39));
  EXPECT_TRUE(table.Contains(59));  // found past the freed slot
  EXPECT_FALSE(table.Contains(39));
  // Inserts until the table refuses, which leaves no free slot.
  for (uint16_t h = 100; table.Insert(h); ++h) {
  }
  EXPECT_FALSE(table.Insert(7));
  // In a full table no free slot stops the search for an absent handle, so the search has to end
  // after one round.
  EXPECT_FALSE(table.Remove(7));
}

// Holds the fakes and a scheduler built on them. The fixture f is declared before s, so s is
// destroyed first, while the services it was given still exist.
class TickTest : public ::testing::Test {
 protected:
  // Writes the ini, then builds a new Scheduler and loads the table. Calling it again within a
  // test also starts over with no previous minute, but the boxes and the log in f stay. Level 0 is
  // the default, so failures show up as boxes unless a test says otherwise.
  void Load(const std::string& tasks, const std::string& options = "") {
    // The first of two equal keys counts, so the test's options go first.
    f.WriteIni("[Options]\n" + options + "ErrorLevel=0\n[Tasks]\n" + tasks);
    s = std::make_unique<Scheduler>(f.Services());
    s->ReloadTasks();
  }
  // Moves the clock to a time on the fixed day, Wednesday 15 January 2025, and runs one tick
  // without an owner window. The first call after Load has an empty window at the times used here,
  // so it starts nothing.
  void TickAt(int hour, int minute) {
    f.clock.now = LocalTime(2025, 1, 15, hour, minute);
    s->OnTickTimer(nullptr);
  }
  HorloFixture f;
  std::unique_ptr<Scheduler> s;
};

TEST_F(TickTest, LateTickStartsEveryTaskItMissedInTableOrder) {
  Load(
      "A=0xfff,0x7f,10:05,00,0,7,0,a\nB=0xfff,0x7f,10:04,00,0,7,0,b\nC=0xfff,0x7f,10:07,00,0,7,0,c\n"
      "D=0xfff,0x7f,10:06,00,0,7,0,d\n");
  TickAt(10, 3);
  EXPECT_TRUE(f.launcher.commands.empty());
  TickAt(10, 6);
  // The window from 10:03 to 10:06 takes in A, B and D. They start in table order, so A at 10:05
  // comes before B at 10:04, and C at 10:07 has to wait.
  EXPECT_EQ(f.launcher.commands, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(LoggedTexts(f.Log()),
            (std::vector<std::string>{"Task `A' successfully started.", "Task `B' successfully started.",
                                      "Task `D' successfully started."}));
}

TEST_F(TickTest, DisabledSchedulerSkipsTicksAndThenCatchesUp) {
  Load("A=0xfff,0x7f,10:05,00,0,7,0,a\n");
  TickAt(10, 0);
  s->SetEnabled(false);
  EXPECT_EQ(f.Ini().find("Enable=0") != std::string::npos, true);
  TickAt(10, 5);
  EXPECT_TRUE(f.launcher.commands.empty());
  // A tick while disabled does not move the previous minute. The window at 10:09 therefore still
  // begins at 10:00 and takes in the task of 10:05.
  EXPECT_EQ(s->previousMinute(), Minute(10, 0));
  s->SetEnabled(true);
  TickAt(10, 9);
  EXPECT_EQ(f.launcher.commands, std::vector<std::string>{"a"});
  EXPECT_EQ(LoggedTexts(f.Log()),
            (std::vector<std::string>{"* Horlo disabled. *", "* Horlo enabled. *", "Task `A' successfully started."}));
}

TEST_F(TickTest, OneShotTaskIsDeletedOnceDueAndOthersStay) {
  Load(
      "Once=0xfff,0x7f,10:05,00,0,7,1,once\nLater=0xfff,0x7f,11:00,00,0,7,1,later\n"
      "Every=0xfff,0x7f,10:05,00,0,7,0,every\n");
  TickAt(10, 4);
  TickAt(10, 5);
  // Removing the one-shot task must not disturb the walk through the table: the entry behind it is
  // still started in the same tick.
  EXPECT_EQ(f.launcher.commands, (std::vector<std::string>{"once", "every"}));
  EXPECT_EQ(s->horloIni().GetKeys(kTasksSection), (std::vector<std::string>{"Later", "Every"}));
  ASSERT_EQ(s->taskCount(), 2u);
  // The deletion is logged after the start of the last due task, so one-shot tasks are removed
  // once the starts are done.
  EXPECT_EQ(LoggedTexts(f.Log()).back(), "Task `Once' deleted.");
}

TEST(FullDisk, AOneShotTaskThatCannotBeDeletedIsReportedNeverLoggedAsDeleted) {
  corvane::testing::SmallTmpfs disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  HorloFixture f;
  const std::string ini = "[Options]\nErrorLevel=1\n[Tasks]\nOnce=0xfff,0x7f,10:05,00,0,7,1,once\n";
  std::filesystem::path iniPath = disk / "HORLO.INI";
  // The ini is written in the fixture's folder first and then copied, because the fixture's helper
  // writes only below its own folder while the scheduler here runs on the small disk.
  f.dir.Write("seed", ini);
  std::filesystem::copy_file(f.dir / "seed", iniPath);
  Scheduler s(SchedulerServices{disk.path(), &f.desktop, &f.clock, &f.launcher, &f.session, 1, {}});
  s.ReadOptions();
  ASSERT_TRUE(s.WriteLogLine("started"));  // the log has room left in its block
  s.ReloadTasks();
  disk.Fill();

  // This tick sets the previous minute to 10:04, so the next one has the task of 10:05 in its
  // window.
  f.clock.now = LocalTime(2025, 1, 15, 10, 4);
  s.OnTickTimer(nullptr);
  f.clock.now = LocalTime(2025, 1, 15, 10, 5);
  s.OnTickTimer(nullptr);
  EXPECT_EQ(f.launcher.commands, std::vector<std::string>{"once"});
  // The failed rewrite must leave the old ini complete, not emptied or cut short.
  EXPECT_EQ(corvane::testing::ReadFile(iniPath), ini);
  const std::vector<std::string> logged = LoggedTexts(corvane::testing::ReadFile(disk / "horlo.log"));
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "Couldn't delete task `Once' from HORLO.INI.");
  // The success text ends in "deleted.", while the failure text says "delete task", so this search
  // finds a false success and passes over the true report.
  for (const std::string& text : logged) EXPECT_EQ(text.find("deleted."), std::string::npos) << text;
  EXPECT_TRUE(s.flash());  // reported as the error level says

  // Settings that cannot be saved are reported the same way.
  s.SetEnabled(false);
  EXPECT_EQ(LoggedTexts(corvane::testing::ReadFile(disk / "horlo.log")).back(), "* Horlo disabled. *");
  EXPECT_EQ(corvane::testing::ReadFile(iniPath), ini);
  const std::vector<std::string> after = LoggedTexts(corvane::testing::ReadFile(disk / "horlo.log"));
  // The failed save is logged before the line that says the scheduler is disabled, so it is looked
  // for in the whole log and not at its end.
  EXPECT_NE(std::find(after.begin(), after.end(), "Couldn't save Enable in HORLO.INI."), after.end());
}

// Some codes have no text of their own. For those the message begins with the blank before
// "while", as the cases for 1 and 25 show.
TEST_F(TickTest, FailedStartsAreReportedWithTheCodesText) {
  struct Case {
    unsigned code;
    const char* message;
  } cases[] = {
      {2, "File not found while attempting to execute task Job."},
      {3, "Path not found while attempting to execute task Job."},
      {1, " while attempting to execute task Job."},
      {11, "Invalid .EXE file (non-Windows .EXE or error in .EXE image) while attempting to execute task Job."},
      {25, " while attempting to execute task Job."},
  };
  for (const Case& c : cases) {
    // The desktop outlives the Scheduler that Load replaces, so boxes from the case before have to
    // be cleared by hand.
    f.desktop.boxes.clear();
    Load("Job=0xfff,0x7f,10:05,00,0,7,0,job\n");
    f.launcher.errorCode = c.code;
    TickAt(10, 4);
    TickAt(10, 5);
    ASSERT_EQ(f.BoxTexts(), std::vector<std::string>{c.message}) << c.code;
    EXPECT_EQ(f.desktop.boxes[0].icon, BoxIcon::Exclamation);
    // The log file is kept from case to case, so just its last text belongs to this one.
    EXPECT_EQ(LoggedTexts(f.Log()).back(), c.message);
  }
}

TEST_F(TickTest, ErrorLevelOffOnlyLogsAFailedStart) {
  // The test's level comes ahead of the default level 0 in the ini and wins. At level 2 the failed
  // start shows no box and no flash and is found in the log alone.
  Load("Job=0xfff,0x7f,10:05,00,0,7,0,job\n", "ErrorLevel=2\n");
  f.launcher.errorCode = 2;
  TickAt(10, 4);
  TickAt(10, 5);
  EXPECT_TRUE(f.desktop.boxes.empty());
  EXPECT_FALSE(s->flash());
  EXPECT_EQ(LoggedTexts(f.Log()), std::vector<std::string>{"File not found while attempting to execute task Job."});
}

// Nineteen tasks are the most a table loads, and their handles fill 19 of the 20 slots on the
// first day.
TEST_F(TickTest, AFullInstanceTableSaysSoAndTheTaskStillCounts) {
  std::string tasks;
  for (int i = 0; i < 19; ++i) tasks += "J" + std::to_string(i) + "=0xfff,0x7f,10:05,00,0,7,0,j\n";
  Load(tasks);
  ASSERT_EQ(s->taskCount(), 19u);
  TickAt(10, 4);
  TickAt(10, 5);
  EXPECT_TRUE(f.desktop.boxes.empty());
  // None of the programs has ended when the same tasks come round next day:
  // one more handle fits, the other 18 do not.
  f.clock.now = LocalTime(2025, 1, 16, 10, 4);
  // Going from 10:05 back to 10:04 gives a window that holds nothing. This tick just moves the
  // previous minute, so that the next one reaches 10:05 again.
  s->OnTickTimer(nullptr);
  f.clock.now = LocalTime(2025, 1, 16, 10, 5);
  s->OnTickTimer(nullptr);
  EXPECT_EQ(f.launcher.commands.size(), 38u);
  EXPECT_EQ(f.BoxTexts(), std::vector<std::string>(18, "Task handle hash table full. This isn't good."));
  // A program whose handle found no slot was started all the same: there are 38 commands, and the
  // last task is logged as a success.
  EXPECT_EQ(LoggedTexts(f.Log()).back(), "Task `J18' successfully started.");
}

// The warning text is logged ahead of the start of the 11:06 task. The hourly task falls due in
// the same tick, but its start follows directly on the other, with no second warning between them.
TEST_F(TickTest, TheElevenOhSixTaskLogsTheWarningFirst) {
  Load("Daemon=0xfff,0x7f,11:06,00,2,7,0,d\nHourly=0xfff,0x7f,00:06,00,1,7,0,h\n");
  TickAt(11, 5);
  TickAt(11, 6);
  std::vector<std::string> logged = LoggedTexts(f.Log());
  // Guards the fixed indexes used below.
  ASSERT_GE(logged.size(), 3u);
  EXPECT_EQ(logged[0], "");  // the text begins with two line ends
  EXPECT_EQ(logged[2], "The God in heaven have mercy upon those mere mortals");
  EXPECT_EQ(logged[logged.size() - 2], "Task `Daemon' successfully started.");
  EXPECT_EQ(logged.back(), "Task `Hourly' successfully started.");
}

// A title that begins with "#" names an action, matched without regard to case, and the command is
// its argument. All six are due at once and are handled in table order, and none goes to the
// launcher.
TEST_F(TickTest, MetaTasksAct) {
  f.WriteWinIni("[windows]\ndevice=,,,\n");
  Load(
      "#MESSAGE=0xfff,0x7f,10:05,00,0,7,0,Time for tea\n"
      "#log_entry=0xfff,0x7f,10:05,00,0,7,0,a note, with commas\n"
      "#print_log=0xfff,0x7f,10:05,00,0,7,0,x\n"
      "#change_paper=0xfff,0x7f,10:05,00,0,7,0,/pics/sea.png\n"
      "#restart_windows=0xfff,0x7f,10:05,00,0,7,0,x\n"
      "#nonsense=0xfff,0x7f,10:05,00,0,7,0,x\n",
      "Logging=1\n");
  // Stands in for a window: just its address matters, which the message box must pass on as its
  // owner.
  int owner = 0;
  f.clock.now = LocalTime(2025, 1, 15, 10, 4);
  s->OnTickTimer(&owner);
  f.clock.now = LocalTime(2025, 1, 15, 10, 5);
  s->OnTickTimer(&owner);
  ASSERT_EQ(f.BoxTexts(), (std::vector<std::string>{"Time for tea", "#nonsense: Bad meta task."}));
  EXPECT_EQ(f.desktop.boxes[0].owner, &owner);
  EXPECT_EQ(f.desktop.boxes[0].icon, BoxIcon::Information);
  EXPECT_TRUE(f.desktop.printed.empty());  // the device ",,," names no printer
  EXPECT_EQ(f.session.wallpapers, std::vector<std::string>{"/pics/sea.png"});
  // The restart request does not end the tick, since the task after it is still looked at and
  // reported as a bad meta task.
  EXPECT_EQ(f.session.restarts, 1);
  EXPECT_TRUE(f.launcher.commands.empty());
  EXPECT_EQ(LoggedTexts(f.Log()), (std::vector<std::string>{"Just did a meta task message box.", "a note, with commas",
                                                            "Wallpaper changed to /pics/sea.png.",
                                                            "Restarting Windows...", "#nonsense: Bad meta task."}));
}

TEST_F(TickTest, ATickThatComesWhileABoxWaitsIsSkipped) {
  Load("#message=0xfff,0x7f,10:05,00,0,7,0,Wake up\nLater=0xfff,0x7f,10:06,00,0,7,0,later\n");
  TickAt(10, 4);
  int nested = 0;
  // The fake desktop calls this while a box is open, as a timer could fire while the real box
  // waits for the user.
  f.desktop.whileBoxShows = [&] {
    ++nested;
    TickAt(10, 6);  // the next minute's timer, behind the box
  };
  TickAt(10, 5);
  EXPECT_EQ(nested, 1);
  EXPECT_TRUE(f.launcher.commands.empty());  // the skipped tick started nothing
  // The nested call has already moved the clock to 10:06, but the tick keeps the minute it began
  // with. Without that, the task of 10:06 would fall out of the next window and be lost.
  EXPECT_EQ(s->previousMinute(), Minute(10, 5));
  f.desktop.whileBoxShows = nullptr;
  TickAt(10, 6);  // the next tick runs, and catches up
  EXPECT_EQ(f.launcher.commands, std::vector<std::string>{"later"});
}

// The end comes from inside the tick's own message box, so the tick must notice on return that the
// table is gone and start nothing further from it.
TEST_F(TickTest, EndingUnderATasksBoxStartsNoLaterTaskOfTheTick) {
  Load("#message=0xfff,0x7f,10:05,00,0,7,1,Wake up\nLater=0xfff,0x7f,10:05,00,0,7,0,later\n", "Logging=1\n");
  TickAt(10, 4);
  f.desktop.whileBoxShows = [&] { s->End(); };  // the session ends under the box
  TickAt(10, 5);
  EXPECT_TRUE(f.launcher.commands.empty());
  // The message task itself was due and ran: being one-shot, it is gone.
  EXPECT_EQ(s->horloIni().GetKeys(kTasksSection), std::vector<std::string>{"Later"});
  EXPECT_FALSE(s->table());
  // The end line stays the last one: nothing more is logged after it when the tick resumes.
  EXPECT_EQ(LoggedTexts(f.Log()).back(), "* Horlo terminated. *");
}

// Logging=0 stops reports and success messages, but a log entry task writes its text regardless.
// The failed wallpaper change therefore appears as a box and not in the log.
TEST_F(TickTest, LogEntryIsWrittenWithLoggingOffAndFailuresAreReported) {
  f.WriteWinIni("[windows]\ndevice=Office Laser,PDF,/tmp/out.pdf\n");
  Load(
      "#log_entry=0xfff,0x7f,10:05,00,0,7,0,written anyway\n"
      "#change_paper=0xfff,0x7f,10:05,00,0,7,0,/pics/none.png\n"
      "#print_log=0xfff,0x7f,10:05,00,0,7,0,x\n",
      "Logging=0\n");
  f.session.wallpaperWorks = false;
  TickAt(10, 4);
  TickAt(10, 5);
  EXPECT_EQ(LoggedTexts(f.Log()), std::vector<std::string>{"written anyway"});
  EXPECT_EQ(f.BoxTexts(), std::vector<std::string>{"Couldn't change wallpaper to /pics/none.png."});
  // The device setting is split into name, driver and port, which the fake desktop records with
  // bars between them.
  EXPECT_EQ(f.desktop.printed, std::vector<std::string>{"Office Laser|PDF|/tmp/out.pdf"});
}

TEST_F(TickTest, WinIniChangeDuringATickReloadsAfterIt) {
  // No extension is associated yet, so a.txt is loaded as it stands. The wallpaper task comes
  // first, so that its notice arrives before the second task is started.
  Load("#change_paper=0xfff,0x7f,10:05,00,0,7,0,/pics/sea.png\nA=0xfff,0x7f,10:05,00,0,7,0,a.txt\n");
  ASSERT_EQ((*s->table())[1].command, "a.txt");
  f.WriteWinIni("[extensions]\ntxt=viewer ^.txt\n");
  s->OnWinIniChanged();  // not busy: at once
  // Commands are resolved when the table is loaded, so a change in WIN.INI takes effect through a
  // reload and not at the start of the task.
  ASSERT_EQ((*s->table())[1].command, "viewer a.txt");

  // The wallpaper change's notice comes while the tick runs; the tick goes
  // on with the table it had and the reload follows it.
  f.WriteWinIni("[extensions]\ntxt=other ^.txt\n");
  TickAt(10, 4);
  TickAt(10, 5);
  // The start used the old association, which shows that the table was not replaced in the middle
  // of the tick. The new one appears below, after the tick.
  EXPECT_EQ(f.launcher.commands, std::vector<std::string>{"viewer a.txt"});
  EXPECT_FALSE(s->busy());
  EXPECT_EQ((*s->table())[1].command, "other a.txt");
}

// Without tasks there is no table, and a tick then leaves even the previous minute unset. Start
// and end are still logged, since they do not depend on tasks.
TEST_F(TickTest, StartAndEndAreLoggedAndNoTableMeansNoTick) {
  Load("", "Logging=1\n");
  s->Begin();
  EXPECT_FALSE(s->table());
  TickAt(10, 5);
  EXPECT_FALSE(s->previousMinute());
  s->End();
  EXPECT_EQ(LoggedTexts(f.Log()), (std::vector<std::string>{"* Horlo started. *", "* Horlo terminated. *"}));
}

}  // namespace
}  // namespace corvane::scheduler
