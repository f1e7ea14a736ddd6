// ASCII letter case: only A-Z and a-z fold, whatever the bytes around them.
#include "platform/ascii_case.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace corvane {
namespace {

using namespace std::string_literals;

TEST(AsciiCaseTest, FoldsOnlyAsciiLetters) {
  // The neighbours of each letter range, the underscore and high bytes stay.
  const std::string mixed = "@AZ[_`az{09\xC4\xE4\xFF"s;
  EXPECT_EQ(AsciiLower(mixed), "@az[_`az{09\xC4\xE4\xFF"s);
  EXPECT_EQ(AsciiUpperChar('a'), 'A');
  EXPECT_EQ(AsciiUpperChar('z'), 'Z');
  EXPECT_EQ(AsciiUpperChar('`'), '`');
  EXPECT_EQ(AsciiUpperChar('{'), '{');
  EXPECT_EQ(AsciiUpperChar('\xE4'), '\xE4');
  EXPECT_EQ(AsciiLower(""), "");
  EXPECT_EQ(AsciiLower("a\0B"s), "a\0b"s);
}

TEST(AsciiCaseTest, ComparesWithoutCase) {
  struct Case {
    std::string_view text;
    std::string_view other;
    bool equal;
    bool startsWith;  // text starts with other
    bool contains;    // text contains other
  };
  const Case cases[] = {
      {"Http", "hTTP", true, true, true},
      {"", "", true, true, true},
      {"abc", "", false, true, true},
      {"", "a", false, false, false},
      {"Text/HTML; charset", "text/html", false, true, true},
      {"text", "text/html", false, false, false},
      {"My Page", "PAGE", false, false, true},
      {"[", "{", false, false, false},  // 0x5B and 0x7B differ by the case bit, but are not letters
      {"@", "`", false, false, false},
      {"\xC4", "\xE4", false, false, false},  // Latin-1 letters keep their case
      {"a_b", "A_B", true, true, true},
      {"page", "pagE x", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " | " + std::string(c.other));
    EXPECT_EQ(EqualsNoCase(c.text, c.other), c.equal);
    EXPECT_EQ(EqualsNoCase(c.other, c.text), c.equal);
    EXPECT_EQ(StartsWithNoCase(c.text, c.other), c.startsWith);
    EXPECT_EQ(ContainsNoCase(c.text, c.other), c.contains);
  }
}

TEST(AsciiCaseTest, LowerLessOrdersByTheSmallLetters) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool less;
  };
  const Case cases[] = {
      {"_x", "Ax", true},  // "_" comes before the small letters, though after the capitals
      {"Ax", "_x", false},   {"a", "B", true},
      {"B", "a", false},     {"abc", "ABC", false},  // the same without case: neither is less
      {"ABC", "abc", false}, {"ab", "ABC", true},    // a prefix first
      {"ABC", "ab", false},  {"", "a", true},
      {"", "", false},       {"z", "\xC4", true},  // high bytes after every ASCII byte
      {"\xC4", "z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " < " + std::string(c.b));
    EXPECT_EQ(LowerLess(c.a, c.b), c.less);
  }
}

}  // namespace
}  // namespace corvane
