// Control characters written so that a name or a value shows on one line of
// a terminal and can be typed back: a line feed as \n, other control bytes as
// \xHH (two small hex digits). Every other byte stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

struct ControlEscapes {
  bool backslash = false;     // a backslash doubled, so an escape can be told from the name's own text
  bool tabAndReturn = false;  // a tab and a carriage return as \t and \r rather than \xHH
  bool c1Controls = false;    // the UTF-8 form of U+0080..U+009F as \u00HH
};

std::string EscapeControls(std::string_view text, const ControlEscapes& escapes = {});
// The same, appended to `out`.
void AppendEscapedControls(std::string& out, std::string_view text, const ControlEscapes& escapes = {});

}  // namespace corvane
