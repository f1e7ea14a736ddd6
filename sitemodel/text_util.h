// URL path helpers: the dot segments a path may carry.
#pragma once

#include <string>

namespace corvane::sitemodel {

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

}  // namespace corvane::sitemodel
