// ASCII letter-case helpers for URL parts and configuration names, which the
// server compares without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

inline char AsciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  }
  return true;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLowerChar(c);
  return out;
}

// Removes each "/./" segment, leaving its "/".
inline void RemoveDotSegments(std::string& path) {
  for (std::size_t at = path.find("/./"); at != std::string::npos; at = path.find("/./", at)) path.erase(at + 1, 2);
}

// Folds "/x/../" steps away, the first "/../" at a time; a "/../" with no
// directory before it to cancel stays.
inline void FoldDotSegments(std::string& path) {
  for (;;) {
    std::size_t found = path.find("/../");
    if (found == std::string::npos || found < 2) return;
    std::size_t slash = path.rfind('/', found - 2);
    if (slash == std::string::npos) return;
    path.erase(slash, found + 3 - slash);
  }
}

}  // namespace corvane
