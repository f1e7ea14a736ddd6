// Resource names compare without regard to ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace corvane::res {

inline std::string FoldCase(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

}  // namespace corvane::res
