/*
 * Checks how settings become a ProcessStart: the program file to run, the folder to run it in and
 * the words to pass. The fixture builds a small folder tree and points PATH at its bin folder; a
 * test first creates the executables it wants found, then compares the built command with the
 * expected one. Nothing is started here, so the programs need only exist with the right
 * permissions. The program field holds the place where a tool was found, while argv[0] keeps the
 * name as it was written.
 */
#include "browser/tool_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testsupport/test_support.h"

namespace corvane::browser {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

class ToolCommandsTest : public ::testing::Test {
 protected:
  // PATH is replaced, not extended, so a program installed on the machine cannot be found by
  // accident. The bin folder itself need not exist yet: Executable writes into it when a test
  // needs it.
  ToolCommandsTest() : path_("PATH", (dir_ / "bin").string()) {
    fs::create_directories(dir_ / "root/admin");
    fs::create_directories(dir_ / "root/wizards");
    fs::create_directories(dir_ / "bare");
  }
  std::string At(const std::string& name) const { return (dir_ / name).string(); }
  // The execute permission matters, not the content: the script is just a first line and is not
  // run.
  void Executable(const std::string& name) const {
    fs::permissions(dir_.Write(name, "#!/bin/sh\n"), fs::perms::owner_all);
  }
  // An empty root stands for no ServerRoot at all and becomes nullopt. An empty machine stays an
  // empty string, which must add no "-r" to the words.
  ToolSettings Settings(const std::string& root, std::string machine = "") const {
    return {root.empty() ? std::nullopt : std::optional<std::string>(root), std::move(machine)};
  }

  // Must stay declared before path_, whose initializer already uses dir_ to build the new PATH.
  testing::TempDir dir_;
  testing::ScopedEnv path_;
};

// Backslashes count as separators and come back as slashes, so "/srv/www\" loses its last
// character just as "/srv/www/" does. A lone "/" is kept, since without it no folder would be
// left.
TEST_F(ToolCommandsTest, ServerRootFolderLosesOneTrailingSeparator) {
  const struct {
    const char* root;
    const char* folder;
  } cases[] = {{"/srv/www", "/srv/www"},
               {"/srv/www/", "/srv/www"},
               {"/srv/www\\", "/srv/www"},
               {"\\srv\\www", "/srv/www"},
               {"/", "/"}};
  for (const auto& c : cases) EXPECT_EQ(ServerRootFolder(c.root), c.folder) << c.root;
}

// sorvik exists below the admin folder and brask only in bin, so the two defaults take different
// routes. With the root "<dir>/root/" and the machine "web1", the program is root/admin/sorvik
// without a doubled slash and the words are sorvik, -r, web1.
TEST_F(ToolCommandsTest, ToolsRunInTheAdminFolderAndPassTheMachineOn) {
  Executable("root/admin/sorvik");
  Executable("bin/brask");
  const struct {
    std::optional<std::string> value;
    std::string_view defaultProgram;
    std::string root;
    std::string machine;
    std::string program;
    std::string folder;
    Words argv;
  } cases[] = {
      // Found below the admin folder.
      {std::nullopt, kDefaultIndexCommand, At("root"), "", At("root/admin/sorvik"), At("root/admin"), {"sorvik"}},
      {std::nullopt,
       kDefaultIndexCommand,
       At("root") + "/",
       "web1",
       At("root/admin/sorvik"),
       At("root/admin"),
       {"sorvik", "-r", "web1"}},
      // Not there: found on PATH by its name.
      {std::nullopt, kDefaultAdminCommand, At("root"), "", At("bin/brask"), At("root/admin"), {"brask"}},
      // No admin folder: the server root; no ServerRoot: our own folder.
      {std::nullopt, kDefaultAdminCommand, At("bare"), "web1", At("bin/brask"), At("bare"), {"brask", "-r", "web1"}},
      {std::nullopt, kDefaultAdminCommand, "", "", At("bin/brask"), "", {"brask"}},
      // A setting written the old way, with backslashes.
      {At("root") + "\\admin\\sorvik",
       kDefaultIndexCommand,
       At("bare"),
       "",
       At("root/admin/sorvik"),
       At("bare"),
       {At("root") + "\\admin\\sorvik"}},
      // Found nowhere: as given (the start fails).
      {std::nullopt, kDefaultQuadrelCommand, At("root"), "", At("root/admin/quadrel"), At("root/admin"), {"quadrel"}},
  };
  for (const auto& c : cases) {
    const ProcessStart start = ToolCommand(c.value, c.defaultProgram, Settings(c.root, c.machine));
    EXPECT_EQ(start.program, c.program) << c.defaultProgram << " " << c.root;
    EXPECT_EQ(start.workingFolder, c.folder) << c.defaultProgram << " " << c.root;
    EXPECT_EQ(start.argv, c.argv) << c.defaultProgram << " " << c.root;
  }
}

// These two defaults are written with a folder in front, so they resolve from the server root and
// argv[0] keeps "admin/quadrel" or "glimmer/glimmer". The second program does not exist, yet its
// expected place is still named, and the space in its URL does not split the word.
TEST_F(ToolCommandsTest, ImageMapEditorAndBrowserRunInTheServerRoot) {
  Executable("root/admin/quadrel");
  ProcessStart map = ImageMapCommand(std::nullopt, Settings(At("root"), "web1"), "nav");
  EXPECT_EQ(map.program, At("root/admin/quadrel"));
  EXPECT_EQ(map.workingFolder, At("root"));
  EXPECT_EQ(map.argv, (Words{"admin/quadrel", "-r", "web1", "nav"}));
  map = ImageMapCommand(std::nullopt, Settings(At("root")), "nav");
  EXPECT_EQ(map.argv, (Words{"admin/quadrel", "nav"}));

  const ProcessStart browser = BrowserCommand(std::nullopt, Settings(At("root")), "http://localhost/a b.html");
  EXPECT_EQ(browser.program, At("root/glimmer/glimmer"));
  EXPECT_EQ(browser.workingFolder, At("root"));
  EXPECT_EQ(browser.argv, (Words{"glimmer/glimmer", "http://localhost/a b.html"}));
}

TEST_F(ToolCommandsTest, WizardCommandLines) {
  Executable("root/wizards/whatsnew");
  Executable("bin/kestrin");
  Executable("opt/wiz");
  // Spaces, both kinds of quote and shell characters must reach the wizard as one unchanged word,
  // so the path may not be split or unquoted along with the format that receives it.
  const std::string odd = "/srv/my pages/it's \"new\" $(rm -rf ~); echo.html";
  const struct {
    std::string format;
    std::string root;
    std::string machine;
    std::string program;
    std::string folder;
    Words argv;
  } cases[] = {
      // The machine goes between the program and its words.
      {"whatsnew %s",
       At("root"),
       "web1",
       At("root/wizards/whatsnew"),
       At("root/wizards"),
       {"whatsnew", "-r", "web1", odd}},
      {"whatsnew %s", At("root"), "", At("root/wizards/whatsnew"), At("root/wizards"), {"whatsnew", odd}},
      // Not in the wizards folder: found on PATH; no wizards folder: our own folder.
      {"kestrin %s", At("root"), "", At("bin/kestrin"), At("root/wizards"), {"kestrin", odd}},
      {"kestrin %s", At("bare"), "", At("bin/kestrin"), "", {"kestrin", odd}},
      {"kestrin %s", "", "", At("bin/kestrin"), "/", {"kestrin", odd}},
      // Written with its folder: run as written.
      {At("opt/wiz") + " --page=%s -q",
       At("root"),
       "",
       At("opt/wiz"),
       At("root/wizards"),
       {At("opt/wiz"), "--page=" + odd, "-q"}},
      // Quotes group the words of the format, "%%" is one "%", a second "%s" stays.
      {"\"" + At("opt/wiz") + "\" \"%s\" 100%% %s",
       At("root"),
       "web1",
       At("opt/wiz"),
       At("root/wizards"),
       {At("opt/wiz"), "-r", "web1", odd, "100%", "%s"}},
      // A drive letter: as written (found on PATH by its name here).
      {"C:\\wiz\\kestrin %s", At("root"), "", At("bin/kestrin"), At("root/wizards"), {"C:\\wiz\\kestrin", odd}},
      // No "%s": the path is not passed.
      {"whatsnew -n", At("root"), "", At("root/wizards/whatsnew"), At("root/wizards"), {"whatsnew", "-n"}},
  };
  for (const auto& c : cases) {
    const ProcessStart start = WizardCommand(c.format, odd, Settings(c.root, c.machine));
    EXPECT_EQ(start.program, c.program) << c.format << " in " << c.root;
    EXPECT_EQ(start.workingFolder, c.folder) << c.format << " in " << c.root;
    EXPECT_EQ(start.argv, c.argv) << c.format << " in " << c.root;
  }
  // An empty format gives no words at all, not even one for the path.
  EXPECT_TRUE(WizardCommand("", odd, Settings(At("root"))).argv.empty());
}

}  // namespace
}  // namespace corvane::browser
