// Value types by name and value data as text, the way the command line shows
// and takes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools {

inline constexpr uint32_t kRegQword = 11;  // the store keeps any type number

// "REG_SZ", "REG_DWORD", ...; unnamed numbers as "REG_0x1F".
std::string TypeName(uint32_t type);

// The type of a /t name (without regard to case), for the types that can be
// typed in: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,
// REG_BINARY, REG_NONE.
std::optional<uint32_t> TypeFromName(std::string_view name);

// Query's data column: texts up to their NUL, REG_DWORD/REG_QWORD as 0x hex,
// REG_MULTI_SZ joined by "\0", anything else as upper-case hex digits.
std::string FormatData(uint32_t type, const std::vector<uint8_t>& data);

// The bytes to store for /d `text` of `type`. Texts get their terminating NUL;
// numbers are decimal or 0x hex; REG_BINARY and REG_NONE are pairs of hex
// digits; REG_MULTI_SZ separates its strings with `separator` ("\0" unless
// given). Answers false with a reason in `problem`.
inline constexpr std::string_view kMultiSeparator = "\\0";
bool ParseData(uint32_t type, std::string_view text, std::vector<uint8_t>& data, std::string& problem,
               std::string_view separator = kMultiSeparator);

// A name or text as the console shows it: control characters as \t, \n, \r
// or \xHH (C1 controls written in UTF-8 as \u00HH), so that a name from a
// .reg file cannot drive the terminal. Everything else is kept as it is.
std::string ShownText(std::string_view text);
// The same, appended to `out`.
void AppendShownText(std::string& out, std::string_view text);

// The value of one hex digit, or -1.
int HexDigitValue(char c);

// Upper-case hex digits of `data`, two per byte, no separators.
std::string HexDigits(const std::vector<uint8_t>& data);

}  // namespace corvane::tools
