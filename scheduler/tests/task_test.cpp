/*
 * Tests the way of a task from its line in the ini to the table the scheduler runs, and back.
 * ParseTaskLine and FormatTaskLine convert single lines, and ResolveCommand applies the programs
 * and extensions of WIN.INI. LoadTasks combines reading, resolving and time keys into a table, and
 * SaveTaskLine and RemoveTaskLine edit the ini. Complaints go to a reporter that the tests replace
 * with a recording one.
 */
#include "scheduler/task.h"

#include <gtest/gtest.h>

#include "scheduler/task_store.h"
#include "scheduler/tests/horlo_fakes.h"

namespace corvane::scheduler {
namespace {

using testing::HorloFixture;

// Keeps what it is told instead of showing it. An entry in problems belongs to the entry in kinds
// at the same index, while warning boxes are kept apart because they carry no kind. Texts are
// copied into strings, as a view need not outlive the call.
class RecordingReporter : public ProblemReporter {
 public:
  void ReportProblem(std::string_view text, ProblemKind kind) override {
    problems.emplace_back(text);
    kinds.push_back(kind);
  }
  void WarningBox(std::string_view text) override { warnings.emplace_back(text); }
  std::vector<std::string> problems;
  std::vector<ProblemKind> kinds;
  std::vector<std::string> warnings;
};

// The order is months, days, time, day of month, period, show, one-shot and command. The masks
// count from bit 0, so 0x41 = 0x40 + 0x01 is Saturday and Sunday.
TEST(TaskLine, ReadsTheFieldsOfAStoredLine) {
  auto t = ParseTaskLine("T", "0x01,0x41,23:05,00,0,7,1,#");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->title, "T");
  EXPECT_EQ(t->months, 0x01);  // January only
  EXPECT_EQ(t->days, 0x41);    // Sunday and Saturday
  EXPECT_EQ(t->hour, 23);
  EXPECT_EQ(t->minute, 5);
  EXPECT_EQ(t->dayOfMonth, 0);
  EXPECT_EQ(t->period, kAsShown);
  EXPECT_EQ(t->show, 7);
  EXPECT_EQ(t->oneShot, 1);
  EXPECT_EQ(t->command, "#");
}

// A line is refused as a whole when one field is bad; no partly filled task comes back.
TEST(TaskLine, RefusesLinesWithoutAllNineFields) {
  const char* bogus[] = {
      "0x01,0x41,23:05,00,0,7,1,",   // the command is empty after the eighth comma
      "0x01,0x41,23:05,00,0,7,1",    // no eighth comma
      "0x01,0x41,23-05,00,0,7,1,x",  // no colon
      "zz,0x41,23:05,00,0,7,1,x",   "",
  };
  for (const char* line : bogus) EXPECT_FALSE(ParseTaskLine("T", line)) << line;
}

// Only the first eight commas part fields. What follows is the command, taken as it stands with
// its leading space and double blanks.
TEST(TaskLine, KeepsCommasAndSpacesInTheCommand) {
  auto t = ParseTaskLine("Copy", "0xfff,0x7f,10:00,15,4,4,0, cp a,b  c");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->command, " cp a,b  c");
  EXPECT_EQ(t->dayOfMonth, 15);
  EXPECT_EQ(t->period, kMonthly);
}

// Masks have at least four places including the 0x, but zero is written as 0000 without the
// prefix. Parsing the line again must give an equal task, so a change to the format has to be
// matched in the parser.
TEST(TaskLine, WritesTheStoredFormat) {
  struct Case {
    TaskEntry task;
    const char* line;
  } cases[] = {
      {{"Backup", "C:\\BACKUP.BAT", 0xfff, 0, 2, 30, 0, kDaily, 7, 0}, "0xfff,0000,02:30,00,2,7,0,C:\\BACKUP.BAT"},
      {{"T", "#", 0x01, 0x41, 23, 5, 0, kAsShown, 7, 1}, "0x01,0x41,23:05,00,0,7,1,#"},
      {{"M", "x", 0x800, 0x7f, 9, 0, 31, kMonthly, 3, 0}, "0x800,0x7f,09:00,31,4,3,0,x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTaskLine(c.task), c.line);
    auto back = ParseTaskLine(c.task.title, c.line);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.task);
  }
}

// An hourly task ignores its hour and keeps just the minute, 6. For other periods the key is 11 *
// 60 + 6 = 666.
TEST(TaskTimeKey, IsTheMinuteForHourlyTasksAndTheMinuteOfDayOtherwise) {
  TaskEntry t;
  t.hour = 11;
  t.minute = 6;
  t.period = kHourly;
  EXPECT_EQ(TimeKey(t), 6);
  t.period = kWeekly;
  EXPECT_EQ(TimeKey(t), 666);
}

// The extension is the three characters after the first dot, which is why a dot in a folder name
// or a longer extension misleads it. For an association, the part of the value before "^" is put
// ahead of the whole command; without "^" it is the value and a space. A command that matches
// neither list is returned unchanged with a warning.
TEST(ResolveCommand, FollowsProgramsAndExtensionsOfWinIni) {
  HorloFixture f;
  f.WriteWinIni("[windows]\nprograms=COM EXE BAT PIF\n[extensions]\ntxt=notepad.exe ^.txt\nwri=write\n");
  ProfileFile winIni(f.dir / "WIN.INI");
  struct Case {
    const char* command;
    const char* resolved;
    bool warned;
  } cases[] = {
      {"sorvik --now", "sorvik --now", false},                 // no "." at all
      {"CALC.EXE", "CALC.EXE", false},                         // a program
      {"readme.txt", "notepad.exe readme.txt", false},         // associated
      {"LETTER.WRI", "write LETTER.WRI", false},               // the whole value and a space
      {"C:\\WIN.31\\CALC.EXE", "C:\\WIN.31\\CALC.EXE", true},  // extension "31\" from the folder
      {"photo.jpeg", "photo.jpeg", true},                      // "jpe" is neither
  };
  for (const Case& c : cases) {
    RecordingReporter reporter;
    EXPECT_EQ(ResolveCommand(c.command, winIni, true, reporter), c.resolved) << c.command;
    if (c.warned) {
      ASSERT_EQ(reporter.warnings.size(), 1u) << c.command;
      EXPECT_EQ(reporter.warnings[0],
                std::string("Warning: ") + c.command + " is neither a program nor an associated file type.");
    } else {
      EXPECT_TRUE(reporter.warnings.empty()) << c.command;
    }
  }
  RecordingReporter quiet;
  // The flag silences the warning alone; the resolved command is the same.
  EXPECT_EQ(ResolveCommand("C:\\WIN.31\\CALC.EXE", winIni, false, quiet), "C:\\WIN.31\\CALC.EXE");
  EXPECT_TRUE(quiet.warnings.empty());
}

// The bogus line is reported and leaves no gap, so the third line becomes entry 1 of the table.
// The time key of 02:30 is 2 * 60 + 30 = 150.
TEST(LoadTasks, LoadsTheTableInFileOrderAndSkipsBogusLines) {
  HorloFixture f;
  f.WriteIni(
      "[Tasks]\n"
      "Backup=0xfff,0000,02:30,00,2,7,0,/usr/local/bin/backup\n"
      "Broken=0x01,0x41,23:05,00,0,7,1,\n"
      "#log_entry=0xfff,0x7f,11:06,00,0,7,0,note.txt here\n");
  ProfileFile ini(f.dir / "HORLO.INI");
  ProfileFile winIni(f.dir / "WIN.INI");
  RecordingReporter reporter;
  auto table = LoadTasks(ini, winIni, true, reporter);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 2u);
  EXPECT_EQ((*table)[0].title, "Backup");
  EXPECT_EQ((*table)[0].timeKey, 150);
  EXPECT_EQ((*table)[1].title, "#log_entry");
  // A meta task's command is its argument: never resolved, never warned about.
  EXPECT_EQ((*table)[1].command, "note.txt here");
  EXPECT_EQ(reporter.problems, std::vector<std::string>{"Ignoring bogus task Broken."});
  EXPECT_EQ(reporter.kinds, std::vector<ProblemKind>{ProblemKind::Warning});
  EXPECT_TRUE(reporter.warnings.empty());
}

TEST(LoadTasks, CutsLongCommandsToTheValueAndTheTable) {
  HorloFixture f;
  const std::string head = "0x01,0x41,23:05,00,0,7,1,";
  const std::string command(300, 'c');
  f.WriteIni("[Tasks]\nLong=" + head + command + "\n");
  ProfileFile ini(f.dir / "HORLO.INI");
  auto entry = ReadTask(ini, "Long");
  ASSERT_TRUE(entry);
  // The ini value is cut to 254 characters, of which the fields before the command take 25,
  // leaving 229 for the command.
  EXPECT_EQ(entry->command.size(), 254 - head.size());
  RecordingReporter reporter;
  auto table = LoadTasks(ini, ProfileFile(f.dir / "WIN.INI"), true, reporter);
  ASSERT_TRUE(table);
  // The table cuts the command a second time, to 119 characters, so a task read singly can have a
  // longer command than the same task in the table.
  EXPECT_EQ((*table)[0].command, std::string(119, 'c'));
}

// Twenty lines are written, one more than the table takes. Without a single good task there is no
// table at all, instead of an empty one.
TEST(LoadTasks, StopsAfterNineteenTasksAndHasNoTableWithoutTasks) {
  HorloFixture f;
  std::string text = "[Tasks]\n";
  for (int i = 1; i <= 20; ++i) text += "Task" + std::to_string(i) + "=0xfff,0x7f,10:00,00,0,7,0,true\n";
  f.WriteIni(text);
  ProfileFile ini(f.dir / "HORLO.INI");
  ProfileFile winIni(f.dir / "WIN.INI");
  RecordingReporter reporter;
  auto table = LoadTasks(ini, winIni, true, reporter);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 19u);
  EXPECT_EQ(table->back().title, "Task19");

  // The same ProfileFile objects go on being used after the file is rewritten, so LoadTasks has to
  // see the new content.
  f.WriteIni("[Tasks]\nOnly=bogus\n[Options]\nLogging=1\n");
  EXPECT_FALSE(LoadTasks(ini, winIni, true, reporter));
  f.WriteIni("");
  EXPECT_FALSE(LoadTasks(ini, winIni, true, reporter));
}

// Titles match without regard to case. The saved line keeps its place in the section but takes the
// new spelling, and the other line stays as it was.
TEST(SaveTask, ReplacesTheLineOfTheSameTitleAndKeepsOthers) {
  HorloFixture f;
  f.WriteIni("[Tasks]\nBackup=0xfff,0000,02:30,00,2,7,0,old\nOther=0xfff,0000,03:30,00,2,7,0,keep\n");
  ProfileFile ini(f.dir / "HORLO.INI");
  // The entry's fields begin with title and command, although the command comes last in the stored
  // line.
  TaskEntry t{"BACKUP", "new", 0xfff, 0, 4, 0, 0, kDaily, 7, 0};
  ASSERT_TRUE(SaveTaskLine(ini, t));
  EXPECT_EQ(f.Ini(), "[Tasks]\nBACKUP=0xfff,0000,04:00,00,2,7,0,new\nOther=0xfff,0000,03:30,00,2,7,0,keep\n");
  // An edited task saved under a new title is a new line; the old one stays.
  t.title = "Backup2";
  ASSERT_TRUE(SaveTaskLine(ini, t));
  EXPECT_EQ(ini.GetKeys(kTasksSection), (std::vector<std::string>{"BACKUP", "Other", "Backup2"}));
  ASSERT_TRUE(RemoveTaskLine(ini, "other"));
  EXPECT_EQ(ini.GetKeys(kTasksSection), (std::vector<std::string>{"BACKUP", "Backup2"}));
}

}  // namespace
}  // namespace corvane::scheduler
