/*
 * Tests starting programs and following them to their end, with real child processes in place of
 * the fake launcher. The launcher tests cover failure codes and word splitting, and the exit test
 * takes one program from a scheduler tick through its exit descriptor to ProgramExited. The rest
 * run the wallpaper and restart commands and the time limit of RunAndWait.
 */
#include "scheduler/launcher.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include "scheduler/session_commands.h"
#include "scheduler/tests/horlo_fakes.h"

namespace corvane::scheduler {
namespace {

using corvane::testing::ReadFile;
using corvane::testing::TempDir;
using testing::HorloFixture;
using testing::LocalTime;
using testing::LoggedTexts;

TEST(SpawnLauncher, MapsStartFailuresToTheNearestCode) {
  TempDir dir;
  auto text = dir.Write("notes.txt", "not a program\n");
  auto noFormat = dir.Write("noformat", "\x01\x02\x03 garbage");
  ::chmod(noFormat.c_str(), 0755);
  // A missing file in an existing folder differs from a missing folder, and a plain file used as a
  // folder counts as the latter. notes.txt lacks the execute permission, while noformat has it and
  // fails on its contents; both give kInvalidExe, as does a directory.
  struct Case {
    std::string command;
    unsigned code;
  } cases[] = {
      {"horlo-no-such-program-anywhere", kFileNotFound},
      {(dir / "missing").string(), kFileNotFound},
      {(dir / "no-dir" / "prog").string(), kPathNotFound},
      {text.string() + "/inside", kPathNotFound},
      {text.string(), kInvalidExe},
      {noFormat.string(), kInvalidExe},
      {dir.path().string(), kInvalidExe},
      {"", kFileNotFound},
  };
  SpawnLauncher launcher;
  for (const Case& c : cases) {
    LaunchResult r = launcher.Launch(c.command, kShowMinNoActive);
    EXPECT_EQ(r.errorCode, c.code) << c.command;
    EXPECT_FALSE(r.started());
  }
  EXPECT_EQ(StartErrorText(kFileNotFound), "File not found");
  EXPECT_EQ(StartErrorText(kInsufficientMemory), "Insufficient memory to start application");
  // Codes without a text of their own give an empty string.
  EXPECT_EQ(StartErrorText(1), "");
  EXPECT_EQ(StartErrorText(31), "");
}

TEST(SpawnLauncher, StartsTheProgramWithItsWordsAndNoShell) {
  TempDir dir;
  auto out = dir / "out file";
  SpawnLauncher launcher;
  // The words reach the program as they are: ";" and "$HOME" stay text.
  dir.Write("src", "$HOME;echo");
  // The target's name holds a space, so the copy turns up there only if the quotes keep it as one
  // word.
  LaunchResult r = launcher.Launch("cp \"" + (dir / "src").string() + "\" \"" + out.string() + "\"", 7);
  ASSERT_TRUE(r.started());
  ASSERT_GE(r.exitFd, 0);
  pollfd p{r.exitFd, POLLIN, 0};
  // The descriptor turns readable when the program ends; reading the copy before that could find
  // it missing or half written.
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  ReapProgram(r.pid, r.exitFd);
  EXPECT_EQ(ReadFile(out), "$HOME;echo");
  EXPECT_NE(r.instance, 0);
}

TEST(ProgramExit, LogsTheTaskAsCompletedAndFreesItsSlot) {
  HorloFixture f;
  f.WriteIni("[Tasks]\nQuick=0xfff,0x7f,10:05,00,0,7,0,true\n[Options]\nLogging=0\n");
  struct Watching : testing::FakeDesktop {
    void WatchProgram(int pid, int fd) override { watched.push_back({pid, fd}); }
    std::vector<std::pair<int, int>> watched;
  } desktop;
  SpawnLauncher launcher;
  SchedulerServices services = f.Services();
  services.desktop = &desktop;
  services.launcher = &launcher;
  // Both passes append to the same log, so the two lines expected at the end also show that the
  // pass with logging off wrote none. The slot must come free in either pass.
  for (bool logging : {false, true}) {
    Scheduler s(services);
    s.options().logging = logging;
    s.ReloadTasks();
    // This first tick only sets the previous minute, 10:04; the next one then finds Quick due at
    // 10:05.
    f.clock.now = LocalTime(2025, 1, 15, 10, 4);
    s.OnTickTimer(nullptr);
    f.clock.now = LocalTime(2025, 1, 15, 10, 5);
    s.OnTickTimer(nullptr);
    ASSERT_FALSE(desktop.watched.empty());
    // The list grows over both passes, so the last entry is the program just started.
    auto [pid, fd] = desktop.watched.back();
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    s.ProgramExited(pid);
    EXPECT_FALSE(s.instances().Contains(static_cast<uint16_t>(pid & 0xffff))) << "logging " << logging;
  }
  EXPECT_EQ(LoggedTexts(f.Log()),
            (std::vector<std::string>{"Task `Quick' successfully started.", "Task `Quick' completed."}));
}

TEST(SessionCommands, RunTheConfiguredCommandsWithTheFileAsOneWord) {
  TempDir dir;
  auto picture = dir.Write("my sea.png", "png");
  // The picture's name has a space; cp would fail if it were split into two words.
  CommandSessionActions actions("cp %s " + (dir / "wallpaper").string(), "touch " + (dir / "restarted").string());
  EXPECT_TRUE(actions.ChangeWallpaper(picture.string()));
  EXPECT_EQ(ReadFile(dir / "wallpaper"), "png");
  // cp ends with an error for a missing picture, and that has to come back as false.
  EXPECT_FALSE(actions.ChangeWallpaper((dir / "none.png").string()));
  CommandSessionActions failing("false %s", "true");
  EXPECT_FALSE(failing.ChangeWallpaper(picture.string()));
  actions.RestartSession();
  EXPECT_TRUE(std::filesystem::exists(dir / "restarted"));

  EXPECT_EQ(ExpandCommandTemplate("gsettings set k file://%s", "/a b;c"),
            (std::vector<std::string>{"gsettings", "set", "k", "file:///a b;c"}));
  // XDG_CURRENT_DESKTOP may be a list separated by colons, so GNOME must be found behind "ubuntu"
  // too.
  EXPECT_EQ(DefaultWallpaperCommand("KDE"), "plasma-apply-wallpaperimage %s");
  EXPECT_EQ(DefaultWallpaperCommand("ubuntu:GNOME"),
            "gsettings set org.gnome.desktop.background picture-uri file://%s");
}

TEST(RunAndWait, GivesUpOnACommandThatHangs) {
  EXPECT_TRUE(RunAndWait({"true"}, 5000));
  // The limit of 200 milliseconds runs out long before the 30 seconds of sleep.
  EXPECT_FALSE(RunAndWait({"sleep", "30"}, 200));
}

}  // namespace
}  // namespace corvane::scheduler
