// Every window program ends by itself on SIGTERM, its main window open or a
// box over it, as the desktop ends the session: run under a private X
// server, with the window looked for by its caption before the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/test_support.h"

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;
using corvane::testing::BuiltProgram;
using corvane::testing::ProgramResult;
using corvane::testing::ProgramSetup;
using corvane::testing::ReadFile;
using corvane::testing::StartedProgram;
using corvane::testing::TempDir;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds kWindowBound{20};  // for a window to show, on a loaded machine
constexpr seconds kEndBound{10};     // for the program to end after the signal
constexpr milliseconds kPoll{50};

// Waits for `done`, polling, at most `bound`.
bool WaitFor(const std::function<bool()>& done, seconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

class SessionEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xwininfo"})
      if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing (scripts/setup installs it)";
    // The server picks a free display and says which on descriptor 3.
    const fs::path display = dir_ / "display";
    xvfb_ = std::make_unique<StartedProgram>(
        "/bin/sh", std::vector<std::string>{"-c",
                                            "exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "
                                            "-noreset 3>'" +
                                                display.string() + "'"});
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(display).empty(); }, kWindowBound)) << "Xvfb did not start";
    std::string number = ReadFile(display);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    display_ = ":" + number;
    fs::create_directories(dir_ / "horlo");
    fs::create_directories(dir_ / "tmp");
    // A store with the server key, so that each program gets as far as its window.
    const std::string store = (dir_ / "registry.db").string();
    reg::RegKey root = reg::OpenStoreFile(store), key;
    ASSERT_EQ(reg::RegCreateKey(root, "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion", key), reg::kSuccess);
    ASSERT_EQ(reg::SetString(key, "ServerName", "localhost"), reg::kSuccess);
    ASSERT_EQ(reg::RegCreateKey(root, "SOFTWARE\\Quennell\\Lumetra\\CurrentVersion", key), reg::kSuccess);
    env_ = {"DISPLAY=" + display_,
            "QT_QPA_PLATFORM=xcb",
            "CORVANE_REGISTRY=" + store,
            "HORLO_HOME=" + (dir_ / "horlo").string(),
            "HORLO_ICON_WINDOW=1",
            "TMPDIR=" + (dir_ / "tmp").string(),
            "XDG_RUNTIME_DIR=" + dir_.path().string()};
  }

  void TearDown() override {
    if (xvfb_) {
      xvfb_->Signal(SIGTERM);
      xvfb_->Wait(kEndBound);
    }
  }

  // Whether the server shows a window of `program` with that caption.
  bool Shows(const std::string& caption, const std::string& program) const {
    ProgramSetup setup;
    setup.env = {"DISPLAY=" + display_};
    const ProgramResult tree = corvane::testing::RunProgram("/usr/bin/xwininfo", {"-root", "-tree"}, setup);
    return tree.out.find("\"" + caption + "\": (\"" + program + "\"") != std::string::npos;
  }

  TempDir dir_;
  std::unique_ptr<StartedProgram> xvfb_;
  std::string display_;
  std::vector<std::string> env_;
};

TEST_F(SessionEnd, EveryWindowProgramEndsOnSigtermWithItsWindowOrABoxOpen) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string caption;  // of the window open when the signal comes
    int exitStatus;       // as that window's Cancel or No gives
  } cases[] = {
      // The first tree's root cannot be looked up: the question stays open
      // over a window that refuses to close while it expands the root.
      {"lumetra", {"http://no-such-host.invalid/"}, "DNS Problem", 0},
      {"lumetra", {"http://localhost/"}, "Corvane Lumetra - http://localhost/", 0},
      {"sorvik", {}, "Sorvik", 0},
      {"sorvik", {"-r"}, "Fatal Error", 1},
      {"kestrin", {(dir_ / "new.html").string()}, "What's New Wizard", 0},
      {"kestrin", {"-r"}, "Fatal Error", 1},
      {"horlo", {}, "Horlo", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " with \"" + c.caption + "\" open");
    ProgramSetup setup;
    setup.env = env_;
    StartedProgram program(BuiltProgram(c.program), c.args, setup);
    ASSERT_TRUE(WaitFor([&] { return Shows(c.caption, c.program); }, kWindowBound)) << "the window never showed";
    program.Signal(SIGTERM);
    const ProgramResult run = program.Wait(kEndBound);
    EXPECT_EQ(run.signal, 0) << "ended by the signal itself, not by the program";
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "left files in the temporary folder";
  }
}

// Lumetra under a limit of three folder watches (in a user namespace of
// its own, where the limit may be set) says so in a box, not in the status
// bar where the next prompt would replace it; the session's end closes it.
TEST_F(SessionEnd, TheLimitOfWatchesIsToldInABoxThatTheSessionsEndCloses) {
  if (corvane::testing::RunProgram("/usr/bin/unshare", {"-Ur", "true"}).exitStatus != 0)
    GTEST_SKIP() << "no user namespace may be made here";
  for (int i = 0; i < 6; ++i) dir_.Write("site/d" + std::to_string(i) + "/index.html", "<title>folder</title>");
  dir_.Write("site/index.html", "<title>Home</title><a href='d0/index.html'>d0</a>");
  // The site is the server's own (its port), so its tree watches the site's folders.
  reg::RegKey root = reg::OpenStoreFile((dir_ / "registry.db").string()), server, docMap;
  ASSERT_EQ(reg::RegCreateKey(root, "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion", server), reg::kSuccess);
  ASSERT_EQ(reg::SetDword(server, "TCP Port", 80), reg::kSuccess);
  ASSERT_EQ(reg::RegCreateKey(server, "DocMap", docMap), reg::kSuccess);
  ASSERT_EQ(reg::SetString(docMap, "/", (dir_ / "site").string() + "/"), reg::kSuccess);
  ProgramSetup setup;
  setup.env = env_;
  StartedProgram lumetra("/usr/bin/unshare",
                         {"-Ur", "/bin/sh", "-c", "echo 3 >/proc/sys/user/max_inotify_watches && exec \"$0\" \"$1\"",
                          BuiltProgram("lumetra").string(), "http://localhost/"},
                         setup);
  if (!WaitFor([&] { return Shows("Lumetra", "lumetra"); }, kWindowBound)) {
    lumetra.Signal(SIGKILL);
    FAIL() << "no box about the limit: " << lumetra.Wait(kEndBound).err;
  }
  EXPECT_TRUE(Shows("Corvane Lumetra - http://localhost/", "lumetra"));
  lumetra.Signal(SIGTERM);
  const ProgramResult run = lumetra.Wait(kEndBound);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
}

}  // namespace
}  // namespace corvane::ui
