/*
 * Checks the answers the program gives on the command line: exit status, normal output and error
 * text. Most tests call RunCommandLineFace in process through Face, after writing HORLO.INI and
 * WIN.INI into the fixture's temporary directory, which HORLO_HOME names. The last test starts the
 * built program instead, to cover the path through its real entry point.
 */
#include "scheduler/command_line_faces.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/testsupport/run_program.h"
#include "scheduler/tests/horlo_fakes.h"

namespace corvane::scheduler {
namespace {

using corvane::testing::ScopedEnv;
using corvane::testing::TempDir;

struct FaceRun {
  int status;
  std::string out;
  std::string err;
};

FaceRun Face(std::vector<std::string> args) {
  std::ostringstream out, err;
  auto status = RunCommandLineFace(args, out, err);
  // An empty status means that the arguments asked for no face; -1 keeps that apart from the 0, 1
  // and 2 the tests expect.
  return {status.value_or(-1), out.str(), err.str()};
}

class FacesTest : public ::testing::Test {
 protected:
  // Must stay ahead of `home`, whose initializer uses its path: members are built in the order
  // they are declared.
  TempDir dir;
  ScopedEnv home{"HORLO_HOME", dir.path().string()};
  ScopedEnv tz{"TZ", "UTC"};
};

TEST_F(FacesTest, CheckListsProblemsThenTasksWithTheirCommands) {
  // Each line has its role: Broken stops after the month mask, Notes needs an association, and
  // #message ends in a dot yet must be listed without a warning. The first dot in Backup's command
  // is the one in WIN.31, so the extension looked up is "31\", which WIN.INI does not list.
  dir.Write("HORLO.INI",
            "[Tasks]\nBackup=0xfff,0000,02:30,00,2,7,0,C:\\WIN.31\\CALC.EXE\nBroken=0x01\n"
            "Notes=0xfff,0x7f,09:00,00,2,7,0,todo.txt\n#message=0xfff,0x7f,12:00,00,2,7,0,Lunch.\n");
  dir.Write("WIN.INI", "[extensions]\ntxt=mousepad ^.txt\n");
  FaceRun r = Face({"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Horlo: Warning: C:\\WIN.31\\CALC.EXE is neither a program nor an associated file type.\n"
            "Horlo: Ignoring bogus task Broken.\n"
            "Backup\tC:\\WIN.31\\CALC.EXE\n"
            "Notes\tmousepad todo.txt\n"
            "#message\tLunch.\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "horlo.log")) << "a check writes no log";

  // With the two troublesome lines gone the status drops from 1 to 0; WIN.INI still stands from
  // above, so Notes resolves as before.
  dir.Write("HORLO.INI", "[Tasks]\nNotes=0xfff,0x7f,09:00,00,2,7,0,todo.txt\n[Options]\nWarning=0\n");
  r = Face({"--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Notes\tmousepad todo.txt\n");
}

TEST_F(FacesTest, DueListsWhatATickWouldStart) {
  dir.Write("HORLO.INI",
            "[Tasks]\nMidnight=0xfff,0x7f,00:00,00,2,7,0,a\nHalfPast=0xfff,0x7f,00:30,00,2,7,0,b\n"
            "Top=0xfff,0x7f,00:00,00,1,7,0,c\nMid=0xfff,0000,08:00,15,4,7,0,d\n"
            "Four=0xfff,0x7f,10:04,00,0,7,0,e\nSix=0xfff,0x7f,10:06,00,0,7,0,f\n");
  // The span takes in its end: 10:03 to 10:06 starts both Four and Six. Top is hourly at minute 0,
  // so it also comes up at 08:00, while Mid has no weekdays set and goes by day 15 alone. A "-"
  // for the previous time does not mean the start of the day, or the last case would list Four and
  // Six.
  struct Case {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"--due", "2025-01-14 23:59", "2025-01-15 00:00"}, "Midnight\nTop\n"},
      {{"--due", "-", "2025-01-15 23:59"}, "Midnight\nHalfPast\nTop\n"},
      {{"--due", "2025-01-15", "10:03", "2025-01-15", "10:06"}, "Four\nSix\n"},
      {{"--due", "2025-03-15 07:59", "2025-03-15 08:00"}, "Top\nMid\n"},
      {{"--due", "2025-03-16 07:59", "2025-03-16 08:00"}, "Top\n"},
      {{"--due", "-", "2025-03-15 10:06"}, ""},
  };
  for (const Case& c : cases) {
    FaceRun r = Face(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

TEST_F(FacesTest, RefusesBadArgumentsWithUsage) {
  // In turn: a day that February lacks, an hour past 23, a missing NOW, an unknown option, and a
  // word too many.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"--due", "2025-02-30 10:00", "2025-03-01 10:00"},
                                             {"--due", "-", "2025-01-15 24:00"},
                                             {"--due", "-"},
                                             {"--bogus"},
                                             {"--check", "extra"}}) {
    FaceRun r = Face(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.empty());
  }
  // A word that is no time is named, wherever it stands.
  for (auto [args, named] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--due", "garbage", "2025-01-17 12:00"}, "\"garbage\""},
           {{"--due", "2025-01-17 12:00", "soon"}, "\"soon\""},
           {{"--due", "-", "2025-01-17"}, "\"2025-01-17\""}}) {
    FaceRun r = Face(args);
    EXPECT_EQ(r.status, 2) << named;
    EXPECT_NE(r.err.find("not a time: " + named), std::string::npos) << r.err;
  }
  FaceRun help = Face({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("horlo --due PREVIOUS NOW"), std::string::npos);
  // Without arguments no face answers and the optional stays empty, which differs from a face that
  // ends with status 0.
  EXPECT_FALSE(RunCommandLineFace({}, std::cout, std::cerr));
}

// The program itself: the faces answer before any window layer starts, so
// they work without a display.
TEST_F(FacesTest, TheProgramAnswersWithoutADisplay) {
  dir.Write("HORLO.INI", "[Tasks]\nBroken=0x01\nJob=0xfff,0x7f,09:00,00,2,7,0,job --now\n");
  ScopedEnv noDisplay("DISPLAY", std::nullopt);
  ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
  ScopedEnv noPlatform("QT_QPA_PLATFORM", std::nullopt);
  // Broken makes the status 1, and "job --now" has no dot, so it is listed as it stands although
  // no WIN.INI was written.
  const corvane::testing::ProgramResult run =
      corvane::testing::RunProgram(corvane::testing::BuiltProgram("horlo"), {"--check"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "Horlo: Ignoring bogus task Broken.\nJob\tjob --now\n");
}

}  // namespace
}  // namespace corvane::scheduler
