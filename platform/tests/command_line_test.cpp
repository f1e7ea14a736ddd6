/*
 * Checks how command lines are cut into words and joined again. One splitter gives quotes no
 * meaning and stops at a fixed length and word count; the other lets quotes hold blanks inside a
 * word and drops the quote marks. Joining reverses the first splitter for words without blanks.
 * The tests share no state, so their order is free.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Words = std::vector<std::string>;

TEST(SplitCommandLine, CutsAtRunsOfBlanksWithoutQuoting) {
  struct Case {
    std::string line;
    Words words;
  } cases[] = {
      {"lumetra", {"lumetra"}},
      {"lumetra  -r   host  http://x/", {"lumetra", "-r", "host", "http://x/"}},
      {"  lead trail  ", {"lead", "trail"}},
      {"a \"b c\" d", {"a", "\"b", "c\"", "d"}},
      {"tab\tis part", {"tab\tis", "part"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(SplitCommandLine, LooksAtTheFirst511CharactersOnly) {
  std::string line = "prog " + std::string(505, 'x') + "yz tail";  // 'y' is char 511, 'z' char 512
  Words words = SplitCommandLine(line);
  // The cut falls between 'y' and 'z', so the blank and "tail" after it go unseen and no third
  // word appears.
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1], std::string(505, 'x') + "y");
}

TEST(SplitCommandLine, KeepsAtMost32Words) {
  std::string line = "prog";
  for (int i = 1; i <= 40; ++i) line += " w" + std::to_string(i);
  Words words = SplitCommandLine(line);
  ASSERT_EQ(words.size(), 32u);
  // "prog" takes the first place, w1 to w31 fill the other 31, and w32 to w40 are dropped.
  EXPECT_EQ(words.back(), "w31");
}

TEST(JoinArgv, JoinsWithSingleBlanks) {
  const char* argv[] = {"kestrin", "-r", "host", "page.htm"};
  EXPECT_EQ(JoinArgv(4, argv), "kestrin -r host page.htm");
}

TEST(SplitProgramCommand, CutsAtWhiteSpaceWithQuotesGrouping) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"notepad.exe readme.txt", {"notepad.exe", "readme.txt"}},
      {"  a \t b  ", {"a", "b"}},
      {"\"/opt/My Tools/run\" --to \"a b\"", {"/opt/My Tools/run", "--to", "a b"}},
      {"say\"hello world\"!", {"sayhello world!"}},
      {"x \"\" y", {"x", "", "y"}},
      {"a;rm -rf ~", {"a;rm", "-rf", "~"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitProgramCommand(c.line), c.words) << c.line;
}

}  // namespace
}  // namespace corvane
