#include "platform/control_escape.h"

#include <array>

namespace corvane {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// The UTF-8 lead byte of U+0080..U+00BF; the C1 controls follow it as 0x80..0x9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1First = 0x80;
constexpr unsigned char kC1Last = 0x9F;

// For each choice of the escapes that widen the set (backslash, C1 controls),
// which bytes need a look; every other byte is copied in runs.
using ByteSet = std::array<bool, 256>;
constexpr ByteSet NeedsLook(bool backslash, bool c1Controls) {
  ByteSet set{};
  for (int byte = 0; byte < 0x20; ++byte) set[byte] = true;
  set[0x7F] = true;
  set['\\'] = backslash;
  set[kC1Lead] = c1Controls;
  return set;
}
constexpr std::array<ByteSet, 4> kNeedsLook = {NeedsLook(false, false), NeedsLook(true, false), NeedsLook(false, true),
                                               NeedsLook(true, true)};

void AppendHex(std::string& out, unsigned char byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

}  // namespace

void AppendEscapedControls(std::string& out, std::string_view text, const ControlEscapes& escapes) {
  out.reserve(out.size() + text.size());
  // Runs of bytes that stay as they are go in whole; only the few that need
  // a look are looked at one by one.
  const ByteSet& needsLook = kNeedsLook[(escapes.backslash ? 1 : 0) + (escapes.c1Controls ? 2 : 0)];
  std::size_t runFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!needsLook[byte]) continue;
    out.append(text, runFrom, i - runFrom);
    runFrom = i + 1;
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (escapes.c1Controls && byte == kC1Lead) {
      if (next >= kC1First && next <= kC1Last) {
        out += "\\u00";
        AppendHex(out, next);
        ++i;
        runFrom = i + 1;
      } else {
        out += text[i];
      }
    } else if (byte == '\n') {
      out += "\\n";
    } else if (escapes.backslash && byte == '\\') {
      out += "\\\\";
    } else if (escapes.tabAndReturn && byte == '\t') {
      out += "\\t";
    } else if (escapes.tabAndReturn && byte == '\r') {
      out += "\\r";
    } else {
      out += "\\x";
      AppendHex(out, byte);
    }
  }
  out.append(text, runFrom, text.size() - runFrom);
}

std::string EscapeControls(std::string_view text, const ControlEscapes& escapes) {
  std::string out;
  AppendEscapedControls(out, text, escapes);
  return out;
}

}  // namespace corvane
