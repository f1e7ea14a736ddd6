// ASCII letter case for the names the server, the store and the programs
// compare without regard to case. Only A-Z and a-z change: the locale never
// decides, so bytes above 0x7F stay as they are.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace corvane {

constexpr char AsciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLowerChar(c);
  return out;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return AsciiLowerChar(x) == AsciiLowerChar(y); });
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

inline bool ContainsNoCase(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                     [](char x, char y) { return AsciiLowerChar(x) == AsciiLowerChar(y); }) != text.end();
}

// Byte order of the texts folded to small letters. Folding to capitals orders
// differently ("_" lies between the two cases), which is the store's subkey
// order, not this one.
inline bool LowerLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(AsciiLowerChar(x)) < static_cast<unsigned char>(AsciiLowerChar(y));
  });
}

}  // namespace corvane
