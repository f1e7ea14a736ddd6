// Control characters shown on one line, with each program's choice of escapes.
#include "platform/control_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

using namespace std::string_literals;

TEST(ControlEscapeTest, EachChoiceOfEscapes) {
  struct Case {
    std::string text;
    ControlEscapes escapes;
    std::string shown;
  };
  const ControlEscapes plain;
  const ControlEscapes paths{.backslash = true};
  const ControlEscapes console{.tabAndReturn = true, .c1Controls = true};
  const Case cases[] = {
      {"plain text, caf\xc3\xa9", plain, "plain text, caf\xc3\xa9"},
      {"a\nb\tc\rd\\e", plain, "a\\nb\\x09c\\x0dd\\e"},
      {"a\nb\tc\rd\\e", paths, "a\\nb\\x09c\\x0dd\\\\e"},
      {"a\nb\tc\rd\\e", console, "a\\nb\\tc\\rd\\e"},
      // The ends of the control range, and the bytes just outside it.
      {"\x00\x1f\x20\x7e\x7f\x80"s, plain, "\\x00\\x1f \x7e\\x7f\x80"},
      // C1 controls in UTF-8, the neighbours that are no controls, and a lead byte cut off.
      {"\xc2\x80|\xc2\x9f|\xc2\xa0|\xc2\x7f|\xc2", console, "\\u0080|\\u009f|\xc2\xa0|\xc2\\x7f|\xc2"},
      {"\xc2\x85", plain, "\xc2\x85"},
      {"", console, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.text, c.escapes), c.shown) << c.shown;
}

}  // namespace
}  // namespace corvane
