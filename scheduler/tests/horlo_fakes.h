// Stand-ins for the user's session in scheduler tests: boxes are recorded,
// the clock is set by the test, and programs are "started" by a table.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/testsupport/test_support.h"
#include "scheduler/scheduler.h"

namespace corvane::scheduler::testing {

struct Box {
  OwnerWindow owner;
  std::string text;
  BoxIcon icon;
};

class FakeDesktop : public Desktop {
 public:
  bool MessageBox(OwnerWindow owner, std::string_view text, BoxIcon icon, BoxButtons) override {
    boxes.push_back({owner, std::string(text), icon});
    if (whileBoxShows) whileBoxShows();
    return answer;
  }
  void Beep() override { ++beeps; }
  void PrintLog(OwnerWindow, const std::string& name, const std::string& driver, const std::string& port) override {
    printed.push_back(name + "|" + driver + "|" + port);
  }
  std::function<void()> whileBoxShows;  // what the message loop of a box runs meanwhile
  std::vector<Box> boxes;
  std::vector<std::string> printed;
  int beeps = 0;
  bool answer = true;
};

class FakeClock : public Clock {
 public:
  std::tm LocalNow() override { return now; }
  std::tm now{};
};

class FakeLauncher : public ProgramLauncher {
 public:
  LaunchResult Launch(std::string_view commandLine, int) override {
    commands.emplace_back(commandLine);
    LaunchResult r;
    r.errorCode = errorCode;
    if (errorCode == 0) r.instance = nextInstance++;
    return r;
  }
  std::vector<std::string> commands;
  unsigned errorCode = 0;
  uint16_t nextInstance = 100;
};

class FakeSession : public SessionActions {
 public:
  bool ChangeWallpaper(const std::string& file) override {
    wallpapers.push_back(file);
    return wallpaperWorks;
  }
  void RestartSession() override { ++restarts; }
  std::vector<std::string> wallpapers;
  bool wallpaperWorks = true;
  int restarts = 0;
};

// A local time with its weekday filled in.
inline std::tm LocalTime(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;  // away from clock changes while normalising
  t.tm_isdst = -1;
  std::mktime(&t);
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// A Horlo directory of its own with the fakes wired in.
struct HorloFixture {
  corvane::testing::TempDir dir;
  FakeDesktop desktop;
  FakeClock clock;
  FakeLauncher launcher;
  FakeSession session;

  SchedulerServices Services(int windowsMinor = 1) {
    return SchedulerServices{dir.path(), &desktop, &clock, &launcher, &session, windowsMinor, {}};
  }
  void WriteIni(const std::string& text) { dir.Write("HORLO.INI", text); }
  void WriteWinIni(const std::string& text) { dir.Write("WIN.INI", text); }
  std::string Ini() const { return corvane::testing::ReadFile(dir / "HORLO.INI"); }
  std::string Log() const { return corvane::testing::ReadFile(dir / "horlo.log"); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const Box& b : desktop.boxes) texts.push_back(b.text);
    return texts;
  }
};

// The texts of the log's lines, without their time stamps.
std::vector<std::string> LoggedTexts(const std::string& logBytes);

}  // namespace corvane::scheduler::testing
