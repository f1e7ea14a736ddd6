/*
 * Checks how file types, associated programs and the default browser are found, and how they are
 * started, against the private desktop of the test support. Lookups are compared directly.
 * Launches are judged by the record that the started program leaves, so each of those tests waits
 * for one record and then compares its arguments.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "browser/desktop_association.h"
#include "browser/tests/actions/actions_support.h"
#include "platform/testsupport/test_support.h"

namespace corvane::browser {
namespace {

namespace fs = std::filesystem;
using testing::ClearRecords;
using testing::kRecorder;
using testing::WaitForRecords;

class DesktopTest : public ::testing::Test {
 protected:
  // The records folder is shared by the whole program; a record left by an earlier test would end
  // the next wait too soon.
  void SetUp() override { ClearRecords(); }
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  corvane::testing::TempDir dir_;
};

TEST_F(DesktopTest, TypesComeFromNamesAndContents) {
  // An empty file can only be typed by its name, and the file without an extension only by its
  // contents.
  dir_.Write("page.html", "");
  dir_.Write("notes.txt", "plain words\n");
  dir_.Write("noname", "<!DOCTYPE html>\n<html><head><title>x</title></head></html>\n");
  EXPECT_EQ(DesktopContentType((dir_ / "page.html").string()), "text/html");
  EXPECT_EQ(DesktopContentType((dir_ / "notes.txt").string()), "text/plain");
  EXPECT_EQ(DesktopContentType((dir_ / "noname").string()), "text/html");
  EXPECT_EQ(DesktopContentType(dir_.path().string()), "inode/directory");
}

TEST_F(DesktopTest, FindingTheProgramOfAMissingFileLeavesNoFileBehind) {
  const fs::path existing = dir_.Write("kept.html", "<p>mine</p>");
  const struct {
    fs::path path;
    bool found;
  } cases[] = {
      {existing, true},
      {dir_ / "new page.html", true},
      {dir_ / "picture.png", false},         // nothing associated
      {dir_ / "no folder/new.html", false},  // cannot be made for the lookup
      {"", false},
  };
  for (const auto& c : cases) {
    const std::optional<Association> program = FindAssociation(c.path.string());
    ASSERT_EQ(program.has_value(), c.found) << c.path;
    if (c.found) {
      EXPECT_EQ(program->id(), "corvane-test-editor.desktop");
    }
  }
  // The lookup must neither empty nor replace a file that was already there.
  EXPECT_EQ(Contents(existing), "<p>mine</p>");
  // Neither file existed before. The picture has no program, so the cleanup must not depend on
  // finding one.
  EXPECT_FALSE(fs::exists(dir_ / "new page.html"));
  EXPECT_FALSE(fs::exists(dir_ / "picture.png"));
}

TEST_F(DesktopTest, OpeningHandsTheWholePathToTheAssociatedProgram) {
  // A shell reading this name unquoted would split it or run the command inside; arriving as one
  // argument shows that it stayed whole.
  const fs::path odd = dir_.Write("it's \"odd\" $(touch x); y.html", "<p>x</p>");
  // Opened without O_CLOEXEC, so the program would inherit it unless the launch closes it; the
  // empty fds field below checks that.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_TRUE(OpenWithAssociation(odd.string()));
  const auto records = WaitForRecords(1);
  ::close(leaky);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].argv, (std::vector<std::string>{kRecorder, odd.string()}));
  EXPECT_EQ(records[0].fds, "");
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(DesktopTest, OpeningFailsWithoutAFileOrAProgram) {
  // Three different failures: a file without a program, a missing file whose type has one, and no
  // path at all.
  dir_.Write("picture.png", "\x89PNG\r\n\x1a\n");
  EXPECT_FALSE(OpenWithAssociation((dir_ / "picture.png").string()));
  EXPECT_FALSE(OpenWithAssociation((dir_ / "missing.html").string()));
  EXPECT_FALSE(OpenWithAssociation(""));
}

TEST_F(DesktopTest, TheDefaultBrowserGetsTheAddress) {
  const std::optional<Association> browser = DefaultBrowser();
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->id(), "corvane-test-browser.desktop");
  // The %20 has to arrive as it is; decoding it would put a blank into the address.
  ASSERT_TRUE(LaunchAssociationOnUri(*browser, "http://localhost/a%20b.html"));
  const auto records = WaitForRecords(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].argv, (std::vector<std::string>{kRecorder, "http://localhost/a%20b.html"}));
}

}  // namespace
}  // namespace corvane::browser
