/*
 * Copies a text byte by byte and swaps control bytes for printable escapes. The tests run from the
 * most specific to the most general, so the two-byte C1 form and the short escapes win over \xHH.
 */
#include "platform/control_escape.h"

namespace corvane {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// The UTF-8 lead byte of U+0080..U+00BF; the C1 controls follow it as 0x80..0x9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1First = 0x80;
constexpr unsigned char kC1Last = 0x9F;

void AppendHex(std::string& out, unsigned char byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

}  // namespace

std::string EscapeControls(std::string_view text, const ControlEscapes& escapes) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (escapes.c1Controls && byte == kC1Lead && next >= kC1First && next <= kC1Last) {
      out += "\\u00";
      AppendHex(out, next);
      ++i;
    } else if (byte == '\n') {
      out += "\\n";
    } else if (escapes.backslash && byte == '\\') {
      out += "\\\\";
    } else if (escapes.tabAndReturn && byte == '\t') {
      out += "\\t";
    } else if (escapes.tabAndReturn && byte == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      AppendHex(out, byte);
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace corvane
