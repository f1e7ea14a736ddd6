/*
 * Tests how the log is located, formatted, appended to, split into lines, shared and purged, and
 * how a problem is spread over the log, a message box and the flash flag. The tests that need
 * settings write the ini through HorloFixture before they build a Scheduler on the fixture's
 * services. They then compare what the fake desktop recorded with the bytes or texts in the log
 * file. Path, format and split functions are called directly, without a Scheduler. Tests of a full
 * disk need a small mounted file system and are skipped where that cannot be had.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/testsupport/test_support.h"
#include "scheduler/horlo_paths.h"
#include "scheduler/log_file.h"
#include "scheduler/scheduler.h"
#include "scheduler/tests/horlo_fakes.h"

namespace corvane::scheduler {
namespace {

using testing::HorloFixture;
using testing::LocalTime;
using testing::LoggedTexts;

// A slash or a backslash anywhere in the setting makes it a path, which comes back unchanged, even
// a relative one such as logs\today.log. A bare name is joined to the directory with exactly one
// slash, whether or not the directory already ends in one.
TEST(LogFilePath, IsTheSettingWhenItNamesAPathElseInHorlosDirectory) {
  struct Case {
    const char* setting;
    const char* dir;
    const char* path;
  } cases[] = {
      {"D:\\LOGS\\TASKS.TXT", "/home/u/.config/horlo", "D:\\LOGS\\TASKS.TXT"},
      {"my.log", "/home/u/.config/horlo", "/home/u/.config/horlo/my.log"},
      {"horlo.log", "/srv/horlo/", "/srv/horlo/horlo.log"},
      {"/var/log/horlo.log", "/srv/horlo", "/var/log/horlo.log"},
      {"logs\\today.log", "/srv/horlo", "logs\\today.log"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogFilePath(c.setting, c.dir), c.path) << c.setting;
}

// HORLO_HOME is taken as it stands, while XDG_STATE_HOME gets a horlo folder added. An empty
// variable counts like an unset one, so both of the last two cases fall through to .local/state
// under HOME.
TEST(HorloLogDirectory, IsHorloHomeElseTheUsersStateFolder) {
  struct Case {
    std::optional<std::string> horloHome, stateHome;
    const char* folder;
  } cases[] = {
      {"/srv/horlo", "/home/u/state", "/srv/horlo"},
      {std::nullopt, "/home/u/state", "/home/u/state/horlo"},
      {std::nullopt, "", "/home/u/.local/state/horlo"},
      {"", std::nullopt, "/home/u/.local/state/horlo"},
  };
  corvane::testing::ScopedEnv home("HOME", "/home/u");
  for (const Case& c : cases) {
    // Both variables are set up anew for each case, since the environment the tests run in may
    // already hold either of them.
    corvane::testing::ScopedEnv horloHome("HORLO_HOME", c.horloHome);
    corvane::testing::ScopedEnv stateHome("XDG_STATE_HOME", c.stateHome);
    EXPECT_EQ(HorloLogDirectory(), c.folder) << c.folder;
  }
}

// With a separate log directory in the services, a bare log name must land there and not beside
// the ini. The ini is compared as a whole to show that starting and ending write no settings back.
TEST(WriteLogLine, ALogNamedWithoutAFolderGoesToTheLogFolderAndTheSettingsStay) {
  HorloFixture f;
  corvane::testing::TempDir state;
  f.WriteIni("[Options]\nLogging=1\n");
  SchedulerServices services = f.Services();
  services.logDirectory = state / "horlo";  // made at the start
  Scheduler s(services);
  s.Begin();
  s.End();
  EXPECT_EQ(LoggedTexts(corvane::testing::ReadFile(state / "horlo" / "horlo.log")),
            (std::vector<std::string>{"* Horlo started. *", "* Horlo terminated. *"}));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "horlo.log"));
  EXPECT_EQ(f.Ini(), "[Options]\nLogging=1\n");
}

TEST(LogLine, HasEnglishTimeStampAndCrLfLineEnds) {
  // The day is padded with a zero, "Jan 02", where the C library's asctime would pad it with a
  // space.
  EXPECT_EQ(FormatLogTime(LocalTime(1980, 1, 2, 2, 3, 55)), "Wed Jan 02 02:03:55 1980");
  EXPECT_EQ(FormatLogLine(LocalTime(2024, 12, 31, 23, 59, 1), "* Horlo started. *"),
            "Tue Dec 31 23:59:01 2024: * Horlo started. *\r\n");
  // Every LF in the text becomes CR LF, and the line's own end is added after that. A text that
  // already ends in LF therefore leaves an empty line behind it.
  EXPECT_EQ(FormatLogLine(LocalTime(2024, 12, 31, 23, 59, 1), "\nA\nB\n"),
            "Tue Dec 31 23:59:01 2024: \r\nA\r\nB\r\n\r\n");
}

// The clock is a fake that stands still, so both lines carry the same stamp and the whole file can
// be compared. The second write must add to the first, not replace it.
TEST(WriteLogLine, AppendsLinesAndSetsTheChangedFlag) {
  HorloFixture f;
  f.clock.now = LocalTime(1980, 1, 2, 2, 3, 55);
  Scheduler s(f.Services());
  EXPECT_FALSE(s.logChanged());
  ASSERT_TRUE(s.WriteLogLine("one"));
  ASSERT_TRUE(s.WriteLogLine("two"));
  EXPECT_EQ(f.Log(), "Wed Jan 02 02:03:55 1980: one\r\nWed Jan 02 02:03:55 1980: two\r\n");
  EXPECT_TRUE(s.logChanged());
}

TEST(WriteLogLine, ShowsABoxWhenTheLogCannotBeOpened) {
  HorloFixture f;
  // The folder in the path does not exist and is not made for the log, so opening fails.
  // ErrorLevel=2 would keep an ordinary warning out of sight, yet this box still has to appear,
  // because the log cannot carry the message.
  f.WriteIni("[Options]\nErrorLevel=2\nLogFileName=" + (f.dir / "no-such-dir" / "x.log").string() + "\n");
  Scheduler s(f.Services());
  EXPECT_FALSE(s.WriteLogLine("lost"));
  ASSERT_EQ(f.BoxTexts(), std::vector<std::string>{"Not good. Couldn't open your log file."});
  EXPECT_EQ(f.desktop.boxes[0].owner, nullptr);
  EXPECT_EQ(f.desktop.boxes[0].icon, BoxIcon::Exclamation);
  // A write that failed changed nothing, so the flag must not tell a log view to refresh.
  EXPECT_FALSE(s.logChanged());
}

TEST(WriteLogLine, OnAFullDiskALineIsWrittenWholeOrNotAtAll) {
  corvane::testing::SmallTmpfs disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  // The log's last block has room for less than a line: before, the line was torn there.
  const std::string logged(4096 - 10, 'x');
  const std::filesystem::path log = disk / "horlo.log";
  ASSERT_TRUE(AppendToFile(log, logged));
  // The log holds 4086 bytes, so once the rest of the disk is taken, the ten bytes left in its
  // 4096-byte block are the sole room for the next append.
  disk.Fill();
  const std::string line = FormatLogLine(LocalTime(2025, 12, 1, 9, 0), "Task `Once' deleted.");
  // Guards the premise: a line of ten bytes or fewer would fit, and the refusal below would prove
  // nothing.
  ASSERT_GT(line.size(), 10u);
  EXPECT_FALSE(AppendToFile(log, line));
  // The refused append must leave no partial line, so the content is still exactly what was there
  // before.
  EXPECT_EQ(corvane::testing::ReadFile(log), logged);
  EXPECT_TRUE(AppendToFile(log, "0123456789"));  // what fits is still written
  std::filesystem::remove(disk / "filler");      // the room comes back
  EXPECT_TRUE(AppendToFile(log, line));
  EXPECT_EQ(corvane::testing::ReadFile(log), logged + "0123456789" + line);
}

// For a warning, level 0 shows a box, level 1 sets the flash flag and level 2 does neither. A Stop
// problem shows its box at levels 1 and 2 as well, and does not flash. Logging is decided
// separately: the text goes to the log when Logging=1, whatever the level does with it.
TEST(ReportProblem, ActsByErrorLevelAndKind) {
  struct Case {
    int errorLevel;
    ProblemKind kind;
    bool logging;
    bool box;
    bool flash;
  } cases[] = {
      {0, ProblemKind::Warning, true, true, false},  {1, ProblemKind::Warning, true, false, true},
      {2, ProblemKind::Warning, true, false, false}, {2, ProblemKind::Stop, true, true, false},
      {1, ProblemKind::Stop, false, true, false},    {2, ProblemKind::Warning, false, false, false},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps boxes, beeps and log lines of one case from being counted
    // in the next.
    HorloFixture f;
    f.WriteIni("[Options]\nErrorLevel=" + std::to_string(c.errorLevel) + "\nLogging=" + (c.logging ? "1" : "0") + "\n");
    Scheduler s(f.Services());
    s.ReportProblem("Something.", c.kind);
    SCOPED_TRACE("level " + std::to_string(c.errorLevel) + (c.kind == ProblemKind::Stop ? " stop" : " warning"));
    EXPECT_EQ(f.desktop.boxes.size(), c.box ? 1u : 0u);
    // The beep goes with the box, so a problem that is merely logged or flashed stays silent.
    EXPECT_EQ(f.desktop.beeps, c.box ? 1 : 0);
    if (c.box) {
      EXPECT_EQ(f.desktop.boxes[0].icon, c.kind == ProblemKind::Stop ? BoxIcon::Stop : BoxIcon::Exclamation);
      EXPECT_EQ(f.desktop.boxes[0].owner, nullptr);
    }
    EXPECT_EQ(s.flash(), c.flash);
    EXPECT_EQ(LoggedTexts(f.Log()), c.logging ? std::vector<std::string>{"Something."} : std::vector<std::string>{});
  }
}

// Both CR LF and a lone LF end a line, and the tab survives. 300 characters give pieces of 254 and
// 46, while exactly 254 give one line with no empty remainder.
TEST(SplitLogText, CutsLinesAt254CharactersAndDropsOnlyLineEnds) {
  std::string long300(300, 'a');
  std::string exact254(254, 'b');
  auto lines = SplitLogText("one\r\n\ttab\r\n" + long300 + "\r\n" + exact254 + "\nlast");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "\ttab");
  EXPECT_EQ(lines[2], std::string(254, 'a'));
  EXPECT_EQ(lines[3], std::string(46, 'a'));
  EXPECT_EQ(lines[4], exact254);
  EXPECT_EQ(lines[5], "last");
  // An empty line in the middle is kept, but the final line end does not open another empty line.
  EXPECT_EQ(SplitLogText("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
}

// The lines are loaded for the first user and handed to later ones until the count of users
// returns to zero. Each successful Acquire needs its own Release.
TEST(SharedLogLines, LaterUsersShareTheFirstLoadUntilTheLastRelease) {
  HorloFixture f;
  auto file = f.dir.Write("horlo.log", "a\r\nb\r\n");
  SharedLogLines shared;
  SharedLogLines::Failure failure;
  auto first = shared.Acquire(file, failure);
  ASSERT_TRUE(first);
  // The file grows by one line between the two loads. The second user still gets the same two
  // lines, because a share is not read again.
  f.dir.Write("horlo.log", "a\r\nb\r\nc\r\n");
  auto second = shared.Acquire(file, failure);
  EXPECT_EQ(second.get(), first.get());
  EXPECT_EQ(second->size(), 2u);
  shared.Release();
  shared.Release();
  // Sharing goes by this count and not by the pointers still held: first and second are in scope
  // here, yet the next Acquire reads the file anew and finds three lines.
  EXPECT_EQ(shared.users(), 0);
  auto fresh = shared.Acquire(file, failure);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->size(), 3u);

  // An Acquire that fails takes no share, so its caller has nothing to release.
  SharedLogLines none;
  EXPECT_FALSE(none.Acquire(f.dir / "missing.log", failure));
  EXPECT_EQ(failure, SharedLogLines::Failure::CannotOpen);
  EXPECT_EQ(none.users(), 0);
  // A folder in the log's place opens but cannot be read.
  std::filesystem::create_directory(f.dir / "folder.log");
  EXPECT_FALSE(none.Acquire(f.dir / "folder.log", failure));
  EXPECT_EQ(failure, SharedLogLines::Failure::CannotOpen);
  EXPECT_EQ(none.users(), 0);
}

TEST(PurgeLog, DeletesTheLogAndStartsANewOneOrReportsTheFailure) {
  HorloFixture f;
  // Level 0 makes a failed purge visible as a box, which the checks below rely on.
  f.WriteIni("[Options]\nErrorLevel=0\n");
  Scheduler s(f.Services());
  ASSERT_TRUE(s.WriteLogLine("old line"));
  EXPECT_TRUE(s.PurgeLog());
  EXPECT_EQ(LoggedTexts(f.Log()), std::vector<std::string>{"Log file purged."});
  EXPECT_TRUE(f.desktop.boxes.empty());

  // With the file gone there is nothing to purge, so the call fails. Logging the failure then
  // creates the log again, with that message as its one line.
  std::filesystem::remove(f.dir / "horlo.log");
  EXPECT_FALSE(s.PurgeLog());
  EXPECT_EQ(f.BoxTexts(), std::vector<std::string>{"Whooops. Couldn't purge that log file."});
  EXPECT_EQ(LoggedTexts(f.Log()), std::vector<std::string>{"Whooops. Couldn't purge that log file."});
}

}  // namespace
}  // namespace corvane::scheduler

namespace corvane::scheduler {
namespace {

TEST(LoadLogLines, ReportsAMissingLogAndHoldsNoShare) {
  testing::HorloFixture f;
  // Logging is off so that the report of the missing log does not itself create the log. Otherwise
  // the file would hold two lines at the later load instead of one.
  f.WriteIni("[Options]\nErrorLevel=0\nLogging=0\n");
  Scheduler s(f.Services());
  EXPECT_FALSE(s.LoadLogLines());
  EXPECT_EQ(f.BoxTexts(), std::vector<std::string>{"Ooops. Couldn't open log file."});
  EXPECT_EQ(s.logLineUsers(), 0);
  ASSERT_TRUE(s.WriteLogLine("x"));
  auto lines = s.LoadLogLines();
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->size(), 1u);
  // This load succeeded and so holds a share, unlike the failed one above.
  EXPECT_EQ(s.logLineUsers(), 1);
}

}  // namespace
}  // namespace corvane::scheduler
