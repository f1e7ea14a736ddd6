#include "tools/value_format.h"

#include <gtest/gtest.h>

#include "platform/registry.h"

namespace corvane::tools {
namespace {

using Bytes = std::vector<uint8_t>;

// Callers pass an explicit length because a view built from a bare literal ends at its first NUL,
// which would drop the terminators these cases are about.
Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(ValueFormat, QueryDataColumn) {
  struct Case {
    uint32_t type;
    Bytes data;
    std::string shown;
  } cases[] = {
      {reg::REG_SZ, Text(std::string_view("hello\0", 6)), "hello"},
      {reg::REG_SZ, {}, ""},
      {reg::REG_EXPAND_SZ, Text(std::string_view("%HOME%\0", 7)), "%HOME%"},
      {reg::REG_DWORD, {0x50, 0, 0, 0}, "0x50"},
      {reg::REG_DWORD, {0, 0, 0, 0}, "0x0"},
      {reg::REG_DWORD, {0xff, 0xff, 0xff, 0xff}, "0xffffffff"},
      {reg::REG_DWORD, {1, 2}, "0102"},  // not four bytes: shown as it is stored
      {kRegQword, {1, 0, 0, 0, 0, 0, 0, 1}, "0x100000000000001"},
      {reg::REG_BINARY, {0x0a, 0xbc, 0x00}, "0ABC00"},
      {reg::REG_NONE, {}, ""},
      {reg::REG_MULTI_SZ, Text(std::string_view("a\0bc\0\0", 6)), "a\\0bc"},
      {reg::REG_MULTI_SZ, Text(std::string_view("\0", 1)), ""},
      {reg::REG_MULTI_SZ, Text(std::string_view("one", 3)), "one"},  // no terminator at all
  };
  for (const Case& c : cases) EXPECT_EQ(FormatData(c.type, c.data), c.shown) << TypeName(c.type);
}

// The two directions are not symmetric: each number gets some name, but only a fixed set of names
// is taken back, with the REG_ prefix required and case ignored.
TEST(ValueFormat, TypeNames) {
  EXPECT_EQ(TypeName(reg::REG_MULTI_SZ), "REG_MULTI_SZ");
  EXPECT_EQ(TypeName(kRegQword), "REG_QWORD");
  EXPECT_EQ(TypeName(0x1f), "REG_0x1F");
  EXPECT_EQ(TypeFromName("reg_dword"), reg::REG_DWORD);
  EXPECT_EQ(TypeFromName("REG_NONE"), reg::REG_NONE);
  EXPECT_EQ(TypeFromName("REG_LINK"), std::nullopt);  // shown, but not typed in
  EXPECT_EQ(TypeFromName("DWORD"), std::nullopt);
}

TEST(ValueFormat, DataTypedOnTheCommandLine) {
  struct Case {
    uint32_t type;
    std::string text;
    Bytes stored;
  } cases[] = {
      {reg::REG_SZ, "C:\\Srv", Text(std::string_view("C:\\Srv\0", 7))},
      {reg::REG_SZ, "", {0}},
      {reg::REG_DWORD, "80", {80, 0, 0, 0}},
      {reg::REG_DWORD, "0x1F", {0x1f, 0, 0, 0}},
      {reg::REG_DWORD, "4294967295", {0xff, 0xff, 0xff, 0xff}},
      {kRegQword, "0x100000000", {0, 0, 0, 0, 1, 0, 0, 0}},
      {reg::REG_BINARY, "0a1B", {0x0a, 0x1b}},
      {reg::REG_BINARY, "", {}},
      {reg::REG_MULTI_SZ, "a\\0b", Text(std::string_view("a\0b\0\0", 5))},
      {reg::REG_MULTI_SZ, "a\\0", Text(std::string_view("a\0\0", 3))},
      {reg::REG_MULTI_SZ, "", {0}},
  };
  for (const Case& c : cases) {
    Bytes data;
    std::string problem;
    // A refusal ends the test here, with the reason in the output, because comparing the bytes
    // after it would tell nothing more.
    ASSERT_TRUE(ParseData(c.type, c.text, data, problem)) << c.text << ": " << problem;
    EXPECT_EQ(data, c.stored) << c.text;
  }
}

TEST(ValueFormat, RefusesDataThatDoesNotFitTheType) {
  struct Case {
    uint32_t type;
    std::string text;
  } cases[] = {
      {reg::REG_DWORD, "4294967296"},
      {reg::REG_DWORD, "-1"},
      {reg::REG_DWORD, "0x"},
      {reg::REG_DWORD, "12ab"},
      {reg::REG_DWORD, ""},
      {reg::REG_DWORD, " 1"},
      {kRegQword, "18446744073709551616"},
      {reg::REG_BINARY, "abc"},
      {reg::REG_BINARY, "zz"},
      {reg::REG_MULTI_SZ, "a\\0\\0b"},
      {reg::REG_MULTI_SZ, "\\0a"},
  };
  for (const Case& c : cases) {
    Bytes data;
    std::string problem;
    EXPECT_FALSE(ParseData(c.type, c.text, data, problem)) << TypeName(c.type) << " " << c.text;
    EXPECT_FALSE(problem.empty());
  }
}

}  // namespace
}  // namespace corvane::tools
