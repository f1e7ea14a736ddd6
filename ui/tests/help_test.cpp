/*
 * Checks how a program name and a topic become a help page that is opened at an anchor, and what
 * the user is told when that fails. HelpTest replaces the opener with a recorder, so the choice of
 * page and URL is tested without starting anything. BrowserHelpTest puts the default opener back
 * and surrounds it with temporary folders and environment variables, so that real processes run
 * but only those the test supplies. Both steer the help folder through CORVANE_HELP_DIR, and the
 * last test removes that variable to reach the fallback.
 */
#include "ui/help.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testsupport/test_support.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::ui {
namespace {

class HelpTest : public testing::QtTest {
 protected:
  void SetUp() override {
    // The opener captures this fixture, so it must be taken out again in TearDown; left in place
    // it would refer to a destroyed object. The answer is read at each call, which lets a test
    // change it halfway.
    SetHelpOpener([this](const QUrl& url) {
      opened.push_back(url);
      return openerAnswer;
    });
  }
  void TearDown() override { SetHelpOpener({}); }

  std::vector<QUrl> opened;
  bool openerAnswer = true;
};

TEST(HelpAnchor, KeywordsBecomePlainAnchors) {
  struct Case {
    const char* keyword;
    const char* anchor;
  };
  // Letters become lower case, each run of other characters becomes one hyphen, and none stays at
  // either end: "  Meta  tasks!! " gives "meta-tasks". An empty keyword stays empty.
  const Case cases[] = {{"Contents", "contents"},
                        {"Adding tasks", "adding-tasks"},
                        {"  Meta  tasks!! ", "meta-tasks"},
                        {"Options", "options"},
                        {"", ""},
                        {"Node/Access control", "node-access-control"}};
  for (const Case& c : cases) EXPECT_EQ(HelpAnchor(c.keyword), c.anchor) << c.keyword;
}

TEST_F(HelpTest, OpensTheProgramsPageAtTheKeyword) {
  corvane::testing::TempDir help;
  help.Write("horlo.html", "<html></html>");
  corvane::testing::ScopedEnv env("CORVANE_HELP_DIR", help.path().string());

  EXPECT_TRUE(OpenHelp("horlo", "Adding tasks"));
  // The program's name is lowered to find the file, so "Horlo" opens horlo.html too, and an empty
  // topic leaves the fragment off altogether.
  EXPECT_TRUE(OpenHelp("Horlo", ""));  // the page's top
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(opened[0].isLocalFile());
  EXPECT_EQ(opened[0].toLocalFile().toStdString(), (help.path() / "horlo.html").string());
  EXPECT_EQ(opened[0].fragment(), "adding-tasks");
  EXPECT_FALSE(opened[1].hasFragment());

  openerAnswer = false;  // nothing could open it
  // The opener's own answer is passed back, so finding the page is not enough for success.
  EXPECT_FALSE(OpenHelp("horlo", "Options"));
}

TEST_F(HelpTest, AnswersFalseWithoutAPageAndNeverLeavesTheFolder) {
  corvane::testing::TempDir help;
  help.Write("horlo.html", "<html></html>");
  // This page exists, so the false answer for "sub/secret" comes from refusing the name and not
  // from a missing file.
  help.Write("sub/secret.html", "<html></html>");
  corvane::testing::ScopedEnv env("CORVANE_HELP_DIR", help.path().string());
  for (const char* program : {"sorvik", "../horlo", "sub/secret", "", "horlo.html"})
    EXPECT_FALSE(OpenHelp(program, "Contents")) << program;
  EXPECT_TRUE(opened.empty());

  // Overrides the variable for the rest of the test. The changed answers show that the folder is
  // looked up anew on each call, and that a set but absent folder does not fall back to another
  // one.
  corvane::testing::ScopedEnv missing("CORVANE_HELP_DIR", (help.path() / "absent").string());
  EXPECT_FALSE(OpenHelp("horlo", "Contents"));
  EXPECT_FALSE(HelpFolder().has_value());
}

// The real openers on a private desktop: GIO, which finds only the programs
// the test declares, and xdg-open, stood in for by a script on PATH that ends
// as told.
class BrowserHelpTest : public testing::QtTest {
 protected:
  void SetUp() override {
    help_.Write("horlo.html", "<html></html>");
    // The system's file types, but none of its programs.
    std::filesystem::create_directories(desktop_ / "data");
    // GIO needs the type database to recognise the page as text/html; without it the test
    // browser's declared type would match nothing.
    std::filesystem::create_directory_symlink("/usr/share/mime", desktop_ / "data/mime");
    SetHelpOpener({});
  }
  // The body decides the exit status by which the opener reports success or failure. PATH holds
  // only this folder, so no other xdg-open can be found.
  void Opener(const std::string& body) {
    const std::filesystem::path script = bin_.Write("xdg-open", "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  // A browser the desktop knows for HTML pages; it writes what it was given
  // to the file "opened".
  void Browser() {
    // Written under another name and then renamed within the same folder, so whoever waits for
    // "opened" never reads half an address. The full path to mv is needed because PATH leads only
    // to the test's own folder.
    const std::filesystem::path script = desktop_.Write(
        "browser.sh", "#!/bin/sh\nprintf '%s' \"$1\" > " + (desktop_ / "opened.part").string() + " && /bin/mv " +
                          (desktop_ / "opened.part").string() + " " + (desktop_ / "opened").string() + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // %u hands over a URL and not a plain file path, which keeps the topic's fragment.
    desktop_.Write(
        "home/applications/test-browser.desktop",
        "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script.string() + " %u\nMimeType=text/html;\n");
    desktop_.Write("config/mimeapps.list", "[Default Applications]\ntext/html=test-browser.desktop\n");
  }
  // The text of each box ShowHelp put up, once the opener has ended and been
  // seen to end. Each box runs an event loop for a moment, as a modal box
  // does while it waits for its OK.
  std::vector<std::string> Show(const char* program) {
    // Each box holds its event loop open for 300 ms. If a second failure were reported meanwhile,
    // it would add another entry, and the comparison with a single message would fail.
    std::vector<std::string> told;
    ShowHelp(program, "Options", [&told](const std::string& text) {
      told.push_back(text);
      QEventLoop box;
      QTimer::singleShot(kBoxOpenMilliseconds, &box, &QEventLoop::quit);
      box.exec();
    });
    // Stops at the first message, or after 30 waits of 50 ms, so a run expected to stay silent
    // takes the full second and a half.
    for (int i = 0; i < 30 && told.empty(); ++i) QTest::qWait(50);
    return told;
  }
  static constexpr int kBoxOpenMilliseconds = 300;
  // The folders are declared before the variables that use their paths: members are built in this
  // order and destroyed in reverse, so the environment is restored before the folders go.
  corvane::testing::TempDir help_, bin_, desktop_;
  corvane::testing::ScopedEnv dir_{"CORVANE_HELP_DIR", help_.path().string()};
  corvane::testing::ScopedEnv path_{"PATH", bin_.path().string()};
  corvane::testing::ScopedEnv dataHome_{"XDG_DATA_HOME", (desktop_ / "home").string()};
  corvane::testing::ScopedEnv dataDirs_{"XDG_DATA_DIRS", (desktop_ / "data").string()};
  corvane::testing::ScopedEnv configHome_{"XDG_CONFIG_HOME", (desktop_ / "config").string()};
  corvane::testing::ScopedEnv configDirs_{"XDG_CONFIG_DIRS", (desktop_ / "etc").string()};
};

TEST_F(BrowserHelpTest, NoBrowserForThePageSaysSoOnceWithThePagesPath) {
  const std::string expected = "The help file could not be opened.\n\n" + (help_.path() / "horlo.html").string();
  struct Case {
    const char* name;
    std::optional<std::string> opener;  // nullopt: no xdg-open at all
    bool told;
  } cases[] = {
      {"the opener finds no browser", "exit 3", true},
      {"the opener fails at once", "exit 1", true},
      {"the opener hands the page on", "exit 0", false},
      {"there is no opener", std::nullopt, true},
  };
  for (const Case& c : cases) {
    // Clears the script of the case before; removing a file that is not there is no error, which
    // the first case relies on.
    std::filesystem::remove(bin_ / "xdg-open");
    if (c.opener) Opener(*c.opener);
    const std::vector<std::string> told = Show("horlo");
    if (c.told) EXPECT_EQ(told, std::vector<std::string>{expected}) << c.name;
    else EXPECT_TRUE(told.empty()) << c.name;
  }
  // A missing page names where it should be.
  EXPECT_EQ(Show("sorvik"), std::vector<std::string>{"The help file could not be opened.\n\n" +
                                                     (help_.path() / "sorvik.html").string()});
}

TEST_F(BrowserHelpTest, TheDesktopsBrowserGetsThePageWithItsTopic) {
  Browser();
  // Would make ShowHelp report a failure if it ran, so the empty list shows that GIO was used
  // first.
  Opener("exit 1");  // never asked: GIO knows the browser
  EXPECT_TRUE(Show("horlo").empty());
  // The browser is a process of its own and may finish after ShowHelp returns, so the test allows
  // it up to about five seconds.
  for (int i = 0; i < 100 && !std::filesystem::exists(desktop_ / "opened"); ++i) QTest::qWait(50);
  const QUrl opened(QString::fromStdString(corvane::testing::ReadFile(desktop_ / "opened")));
  EXPECT_EQ(opened.toLocalFile().toStdString(), (help_.path() / "horlo.html").string());
  EXPECT_EQ(opened.fragment(), "options");
}

TEST(InstalledHelpFolder, IsShareCorvaneHelpBesideTheProgramsBinFolder) {
  corvane::testing::TempDir prefix;
  prefix.Write("bin/horlo", "");
  // The program's path alone is not enough: the folder is reported only once it exists.
  EXPECT_FALSE(InstalledHelpFolder(prefix / "bin/horlo").has_value());
  prefix.Write("share/corvane/help/horlo.html", "<html></html>");
  ASSERT_TRUE(InstalledHelpFolder(prefix / "bin/horlo").has_value());
  EXPECT_EQ(*InstalledHelpFolder(prefix / "bin/horlo"), prefix.path() / "share" / "corvane" / "help");
}

TEST_F(HelpTest, FallsBackToTheSourceTreesPages) {
  corvane::testing::ScopedEnv env("CORVANE_HELP_DIR", std::nullopt);
  const std::optional<std::filesystem::path> folder = HelpFolder();
  ASSERT_TRUE(folder.has_value());
  // Not installed beside the test program, so the tree's own pages.
  EXPECT_EQ(folder->filename(), "help");
  EXPECT_EQ(folder->parent_path().filename(), "docs");
  // Makes sure the page really has the anchor that "Using help" is turned into below, so page and
  // rule agree.
  EXPECT_NE(corvane::testing::ReadFile(*folder / "index.html").find("id=\"using-help\""), std::string::npos);
  EXPECT_TRUE(OpenHelp("index", "Using help"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].fragment(), "using-help");
}

}  // namespace
}  // namespace corvane::ui
