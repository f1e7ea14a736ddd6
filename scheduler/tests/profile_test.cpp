/*
 * Pins down how ProfileFile reads and edits ini files: lookups ignore case, values and key lists
 * are cut to fixed sizes, and an edit touches just the line it is about. Each test works in a
 * temporary folder of its own and checks either the getters' results or the raw bytes of the file.
 * A write that cannot or must not be done returns false, and the tests then check that what was on
 * disk is unchanged.
 */
#include "scheduler/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/testsupport/test_support.h"

namespace corvane::scheduler {
namespace {

using corvane::testing::ReadFile;
using corvane::testing::TempDir;

// Blanks around a key and its value are dropped, so " LOGGING = 0 " reads as 0. The second section
// repeats the key with 7 to show that a lookup stays inside its own section.
TEST(ProfileFile, LooksUpSectionsAndKeysWithoutCase) {
  TempDir dir;
  ProfileFile ini(dir.Write("HORLO.INI",
                            "[options]\r\n LOGGING = 0 \r\nlogfilename=Tasks.Log\r\n"
                            "[Other]\r\nLogging=7\r\n"));
  EXPECT_EQ(ini.GetInt("Options", "Logging", 1), 0);
  EXPECT_EQ(ini.GetString("OPTIONS", "LogFileName", "horlo.log"), "Tasks.Log");
  EXPECT_EQ(ini.GetString("Options", "Missing", "fallback"), "fallback");
  EXPECT_EQ(ini.GetInt("NoSuchSection", "Logging", 5), 5);
}

// Blanks are skipped, then digits are read up to the first other character, so "12abc" gives 12
// and "0x10" gives 0. A key that is present but has no number gives 0, not the default, and a
// number too large is held at the greatest int.
TEST(ProfileFile, ReadsIntegersAsThePlatformDoes) {
  struct Case {
    const char* value;
    int expected;
  } cases[] = {{"12", 12}, {"  7", 7}, {"-3", -3},  {"12abc", 12},
               {"abc", 0}, {"", 0},    {"0x10", 0}, {"99999999999999", 2147483647}};
  TempDir dir;
  for (const Case& c : cases) {
    ProfileFile ini(dir.Write("a.ini", std::string("[S]\nK=") + c.value + "\n"));
    EXPECT_EQ(ini.GetInt("S", "K", 42), c.expected) << "value \"" << c.value << "\"";
  }
  // The file is still the one the last case wrote: it has K but no Absent, so here the default
  // does apply.
  ProfileFile ini(dir / "a.ini");
  EXPECT_EQ(ini.GetInt("S", "Absent", 42), 42);
}

// The size counts the closing zero, so 10 leaves nine characters. The default is cut in the same
// way, "fallback" to "fall" at size 5.
TEST(ProfileFile, CutsValuesToTheBuffer) {
  TempDir dir;
  ProfileFile ini(dir.Write("a.ini", "[S]\nK=" + std::string(300, 'x') + "\n"));
  EXPECT_EQ(ini.GetString("S", "K", "").size(), 254u);
  EXPECT_EQ(ini.GetString("S", "K", "", 10), "xxxxxxxxx");
  EXPECT_EQ(ini.GetString("S", "Absent", "fallback", 5), "fall");
}

TEST(ProfileFile, KeyListHoldsOnlyWholeKeysThatFitIn2048Bytes) {
  TempDir dir;
  // 100 keys of 29 characters: 30 bytes each with its zero, so 68 fit in
  // 2048 bytes with the list's final zero (68 * 30 + 1 = 2041).
  std::string text = "[Tasks]\n";
  for (int i = 0; i < 100; ++i) {
    char key[40];
    std::snprintf(key, sizeof key, "task-%024d", i);
    text += std::string(key) + "=v\n";
  }
  ProfileFile ini(dir.Write("a.ini", text));
  std::vector<std::string> keys = ini.GetKeys("tasks");
  ASSERT_EQ(keys.size(), 68u);
  EXPECT_EQ(keys.front(), "task-000000000000000000000000");
  // The list ends with number 67, the 68th key. A 69th would need 69 * 30 + 1 = 2071 bytes, so it
  // is left out whole instead of being cut.
  EXPECT_EQ(keys.back(), "task-000000000000000000000067");
  EXPECT_TRUE(ini.GetKeys("Nothing").empty());
}

TEST(ProfileFile, AnEditChangesOnlyItsOwnLine) {
  TempDir dir;
  const std::string before =
      "; Horlo's settings\r\n[Options]\r\nLogging=1\r\nErrorLevel=1\r\n\r\n[Tasks]\r\n"
      "Backup=0xfff,0000,02:30,00,2,7,0,C:\\BACKUP.BAT\r\n";
  ProfileFile ini(dir.Write("HORLO.INI", before));

  // The line is found without regard to case, but it is written with the caller's spelling of the
  // key.
  ASSERT_TRUE(ini.WriteInt("options", "errorlevel", 2));
  std::string after = ReadFile(ini.path());
  std::string expected = before;
  // The expected text is made from the original, so the comparison also covers the comment, the
  // blank line and the CR LF ends. 12 is the length of "ErrorLevel=1".
  expected.replace(expected.find("ErrorLevel=1"), 12, "errorlevel=2");
  EXPECT_EQ(after, expected);

  // A new key joins the end of its section, ahead of the blank separator.
  ASSERT_TRUE(ini.WriteString("Options", "Enable", "0"));
  // The match starts at the CR LF that ends the ErrorLevel line, and 2 steps past it, so the new
  // key lands before the blank line. It takes the CR LF ends the file already uses.
  expected.insert(expected.find("\r\n\r\n[Tasks]") + 2, "Enable=0\r\n");
  EXPECT_EQ(ReadFile(ini.path()), expected);

  // The delete form takes the line out and nothing else.
  ASSERT_TRUE(ini.WriteString("TASKS", "backup", std::nullopt));
  // Erasing to the end of the text is enough because Backup is the last line.
  expected.erase(expected.find("Backup="));
  EXPECT_EQ(ReadFile(ini.path()), expected);
  EXPECT_TRUE(ini.GetKeys("Tasks").empty());
}

// Reading a file that does not exist gives defaults. The first write also makes the missing
// folder, a new file gets plain LF ends, and a blank line sets off the second section.
TEST(ProfileFile, FirstWriteMakesFileAndSection) {
  TempDir dir;
  ProfileFile ini(dir / "not-yet" / "HORLO.INI");
  EXPECT_EQ(ini.GetInt("Options", "Logging", 1), 1);
  ASSERT_TRUE(ini.WriteString("Tasks", "T", "0x01,0x41,23:05,00,0,7,1,#"));
  ASSERT_TRUE(ini.WriteInt("Options", "Enable", 0));
  EXPECT_EQ(ReadFile(ini.path()), "[Tasks]\nT=0x01,0x41,23:05,00,0,7,1,#\n\n[Options]\nEnable=0\n");
}

// A line break in a key or value would start a line of its own, and a key that is blank, holds "="
// or begins like a section or comment would be read back as something else.
TEST(ProfileFile, RefusesWritesThatWouldNotReadBack) {
  TempDir dir;
  ProfileFile ini(dir.Write("a.ini", "[S]\nK=1\n"));
  EXPECT_FALSE(ini.WriteString("S", "K", "1\n[Evil]"));
  EXPECT_FALSE(ini.WriteString("S", "K\nX", "1"));
  for (const char* key : {"a=b", "[Evil]", "; note", "  ", ""}) EXPECT_FALSE(ini.WriteString("S", key, "1")) << key;
  EXPECT_EQ(ReadFile(ini.path()), "[S]\nK=1\n");
}

TEST(ProfileFile, ReportsAWriteThatCannotBeDone) {
  TempDir dir;
  dir.Write("blocker", "a plain file where a folder should be");
  // A plain file stands where the folder would have to be, so the folder cannot be made and the
  // write has to fail.
  ProfileFile ini(dir / "blocker" / "HORLO.INI");
  EXPECT_FALSE(ini.WriteString("S", "K", "2"));
  EXPECT_EQ(ReadFile(dir / "blocker"), "a plain file where a folder should be");
}

TEST(ProfileFile, ALinkIsWrittenThroughOnlyWhenNoOtherUserPlantedIt) {
  TempDir dir;
  const std::filesystem::path real = dir.Write("real.ini", "[S]\nK=1\n");
  const std::filesystem::path link = dir / "HORLO.INI";
  std::filesystem::create_symlink(real, link);
  ProfileFile ini(link);
  ASSERT_TRUE(ini.WriteString("S", "K", "2"));  // the caller's own link: written where it leads
  // The link must still be a link: replacing it with a new file would leave the real one with the
  // old value.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "[S]\nK=2\n");

  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  // lchown changes the owner of the link itself and leaves the target with root. Root could write
  // the target, so the refusal below comes from who owns the link.
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);  // now planted by nobody, to root's file
  EXPECT_FALSE(ini.WriteString("S", "K", "3"));
  EXPECT_EQ(ReadFile(real), "[S]\nK=2\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST(ProfileFile, AFileThatCannotBeReadReadsAsEmptyAndIsNeverReplaced) {
  TempDir dir;
  // A folder under the ini's name exists but cannot be read as a file, so the getters fall back to
  // their defaults.
  std::filesystem::create_directory(dir / "HORLO.INI");
  ProfileFile folder(dir / "HORLO.INI");
  EXPECT_EQ(folder.GetInt("Options", "Logging", 1), 1);
  EXPECT_TRUE(folder.GetKeys("Tasks").empty());
  EXPECT_FALSE(folder.WriteString("Options", "Logging", "0"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "HORLO.INI"));

  // Writing one setting must not replace the tasks it could not read. (The
  // superuser reads the file anyway; there only the folder case applies.)
  const std::string tasks = "[Tasks]\nBackup=0xfff,0x7f,02:30,00,2,7,0,backup\n";
  // Mode 0200, set next, lets the owner write but not read. A write that took the unreadable file
  // for an empty one could then succeed and lose the tasks.
  ProfileFile closed(dir.Write("closed.ini", tasks));
  ::chmod(closed.path().c_str(), 0200);
  if (::access(closed.path().c_str(), R_OK) != 0) {
    EXPECT_FALSE(closed.WriteString("Options", "ShowLogWindow", "0"));
    ::chmod(closed.path().c_str(), 0600);
    // The mode was put back to 0600 first, since this check has to read the file.
    EXPECT_EQ(ReadFile(closed.path()), tasks);
  }
}

}  // namespace
}  // namespace corvane::scheduler
