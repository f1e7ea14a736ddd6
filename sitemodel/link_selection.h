// Which links are checked at all: a link whose URL matches one of the
// exclusion patterns is neither fetched nor walked, unless it also matches
// one of the inclusion patterns (inclusion wins). Patterns are ECMAScript
// regular expressions searched for in the whole URL text. They live in the
// Lumetra key, so the windows use them too; the report's options replace
// them for one run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::sitemodel {

class Url;

inline constexpr const char* kExcludeLinksValue = "ExcludeLinks";  // REG_MULTI_SZ
inline constexpr const char* kIncludeLinksValue = "IncludeLinks";  // REG_MULTI_SZ

// False with `problem` when the pattern is not a regular expression.
bool CheckLinkPattern(const std::string& pattern, std::string& problem);

struct LinkSelectionOverride {
  std::optional<std::vector<std::string>> exclude;
  std::optional<std::vector<std::string>> include;
};
struct Session;  // sitemodel/session.h

// Main thread: whether the URL is left out, by the patterns of the session's
// overrides, else of the Lumetra key (read afresh; a pattern that is not a
// regular expression matches nothing).
bool LinkExcluded(const Session& session, std::string_view url);
// The same for a URL's parts, composed only when there are patterns.
bool LinkExcluded(const Session& session, const Url& url);

}  // namespace corvane::sitemodel
