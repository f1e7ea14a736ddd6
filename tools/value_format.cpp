#include "tools/value_format.h"

#include <array>
#include <charconv>
#include <cstring>

#include "platform/ascii_case.h"
#include "platform/control_escape.h"
#include "platform/registry.h"

namespace corvane::tools {

namespace {

constexpr std::array<std::string_view, 12> kTypeNames = {"REG_NONE",
                                                         "REG_SZ",
                                                         "REG_EXPAND_SZ",
                                                         "REG_BINARY",
                                                         "REG_DWORD",
                                                         "REG_DWORD_BIG_ENDIAN",
                                                         "REG_LINK",
                                                         "REG_MULTI_SZ",
                                                         "REG_RESOURCE_LIST",
                                                         "REG_FULL_RESOURCE_DESCRIPTOR",
                                                         "REG_RESOURCE_REQUIREMENTS_LIST",
                                                         "REG_QWORD"};

constexpr std::array<uint32_t, 7> kTypesForInput = {reg::REG_SZ, reg::REG_EXPAND_SZ, reg::REG_MULTI_SZ, reg::REG_DWORD,
                                                    kRegQword,   reg::REG_BINARY,    reg::REG_NONE};

// Stops at the end of the data when there is no NUL, so unterminated strings are still shown
// whole.
std::string TextUpToNul(const std::vector<uint8_t>& data, std::size_t from = 0) {
  std::size_t end = from;
  while (end < data.size() && data[end] != 0) ++end;
  return std::string(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(end));
}

std::string HexNumber(uint64_t n) {
  // Ample room: 64 bits need at most 16 hex digits, so the conversion cannot run out of space.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, 16);
  (void)ec;
  return "0x" + std::string(buf, end);
}

// Decimal or 0x hex, nothing else, within `max`.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t& out) {
  int base = 10;
  // A bare "0x" is too short to match and is parsed as decimal, which stops at the x and fails
  // below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  // from_chars skips no blanks and takes no minus sign for an unsigned type, and the end check
  // refuses trailing characters such as those in "12ab". On failure `out` may already hold a
  // number, for instance one above `max`.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string TypeName(uint32_t type) {
  if (type < kTypeNames.size()) return std::string(kTypeNames[type]);
  std::string hex = HexNumber(type);
  // Starts after "0x" so that the x stays lower case: 0x1f gives REG_0x1F.
  for (std::size_t i = 2; i < hex.size(); ++i) hex[i] = AsciiUpperChar(hex[i]);
  return "REG_" + hex;
}

std::optional<uint32_t> TypeFromName(std::string_view name) {
  for (uint32_t type : kTypesForInput)
    if (EqualsNoCase(name, kTypeNames[type])) return type;
  return std::nullopt;
}

std::string HexDigits(const std::vector<uint8_t>& data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(data.size() * 2);
  for (uint8_t b : data) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

std::string FormatData(uint32_t type, const std::vector<uint8_t>& data) {
  switch (type) {
    case reg::REG_SZ:
    case reg::REG_EXPAND_SZ: return TextUpToNul(data);
    case reg::REG_DWORD:
      if (data.size() == sizeof(uint32_t)) {
        uint32_t n;
        std::memcpy(&n, data.data(), sizeof n);
        return HexNumber(n);
      }
      break;
    case kRegQword:
      if (data.size() == sizeof(uint64_t)) {
        uint64_t n;
        std::memcpy(&n, data.data(), sizeof n);
        return HexNumber(n);
      }
      break;
    case reg::REG_MULTI_SZ: {
      std::string out;
      std::size_t pos = 0;
      while (pos < data.size() && data[pos] != 0) {
        std::string item = TextUpToNul(data, pos);
        if (pos > 0) out += kMultiSeparator;
        out += item;
        pos += item.size() + 1;
      }
      return out;
    }
    default: break;
  }
  return HexDigits(data);
}

namespace {
constexpr ControlEscapes kConsoleEscapes{.tabAndReturn = true, .c1Controls = true};
}  // namespace

std::string ShownText(std::string_view text) { return EscapeControls(text, kConsoleEscapes); }

void AppendShownText(std::string& out, std::string_view text) { AppendEscapedControls(out, text, kConsoleEscapes); }

bool ParseData(uint32_t type, std::string_view text, std::vector<uint8_t>& data, std::string& problem,
               std::string_view separator) {
  data.clear();
  switch (type) {
    case reg::REG_SZ:
    case reg::REG_EXPAND_SZ:
      data.assign(text.begin(), text.end());
      data.push_back(0);
      return true;
    case reg::REG_DWORD:
    case kRegQword: {
      const bool dword = type == reg::REG_DWORD;
      uint64_t n = 0;
      if (!ParseNumber(text, dword ? UINT32_MAX : UINT64_MAX, n)) {
        problem = std::string(dword ? "REG_DWORD" : "REG_QWORD") + " data is a decimal or 0x hex number" +
                  (dword ? " up to 4294967295" : "");
        return false;
      }
      if (dword) {
        uint32_t v = static_cast<uint32_t>(n);
        data.resize(sizeof v);
        std::memcpy(data.data(), &v, sizeof v);
      } else {
        data.resize(sizeof n);
        std::memcpy(data.data(), &n, sizeof n);
      }
      return true;
    }
    case reg::REG_MULTI_SZ: {
      // A final separator is allowed; an empty string anywhere else would end the list early.
      if (separator.empty()) {
        problem = "the REG_MULTI_SZ separator cannot be empty";
        return false;
      }
      if (text.ends_with(separator)) text.remove_suffix(separator.size());
      std::size_t start = 0;
      while (!text.empty()) {
        std::size_t end = text.find(separator, start);
        std::string_view item = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (item.empty()) {
          problem = "a REG_MULTI_SZ cannot hold an empty string (\"" + std::string(separator) + std::string(separator) +
                    "\")";
          return false;
        }
        data.insert(data.end(), item.begin(), item.end());
        data.push_back(0);
        if (end == std::string_view::npos) break;
        start = end + separator.size();
      }
      data.push_back(0);
      return true;
    }
    default: {
      if (text.size() % 2 != 0) {
        problem = TypeName(type) + " data is pairs of hex digits";
        return false;
      }
      for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigitValue(text[i]), lo = HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
          problem = TypeName(type) + " data is pairs of hex digits";
          return false;
        }
        data.push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
      return true;
    }
  }
}

}  // namespace corvane::tools
