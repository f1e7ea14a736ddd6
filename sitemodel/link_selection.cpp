/*
 * Answers for one URL at a time whether a link is left out. Both LinkExcluded forms hand Excluded
 * a callable that yields the URL text. It gets each pattern list through PatternTexts and tests it
 * with a CompiledPatterns cache that lives as long as the program and has no lock.
 */
#include "sitemodel/link_selection.h"

#include <algorithm>
#include <regex>

#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/session.h"
#include "sitemodel/url.h"

namespace corvane::sitemodel {
namespace {

// Compiled patterns, made again only when their texts change: the texts are
// read for every link, compiling them is what costs.
class CompiledPatterns {
 public:
  bool AnyMatches(const std::vector<std::string>& texts, std::string_view url) {
    if (texts != texts_) {
      // Stored before compiling, so a list with a bad pattern is not compiled again for the next
      // link. patterns_ may then be shorter than texts_.
      texts_ = texts;
      patterns_.clear();
      for (const std::string& text : texts_) {
        try {
          patterns_.emplace_back(text, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
          // Matches nothing: a stored typo must not leave out every link.
        }
      }
    }
    return std::any_of(patterns_.begin(), patterns_.end(),
                       [url](const std::regex& pattern) { return std::regex_search(url.begin(), url.end(), pattern); });
  }

 private:
  std::vector<std::string> texts_;
  std::vector<std::regex> patterns_;
};

std::vector<std::string> PatternTexts(const std::optional<std::vector<std::string>>& overridden, const char* name) {
  // An override that is present but empty still wins: an empty exclusion list turns exclusion off
  // for the run.
  if (overridden) return *overridden;
  std::vector<std::string> texts;
  if (reg::QueryMultiString(App().registry.toolKey, name, texts) != reg::kSuccess) texts.clear();
  return texts;
}

}  // namespace

bool CheckLinkPattern(const std::string& pattern, std::string& problem) {
  try {
    // Same grammar as in AnyMatches, so what passes here compiles there.
    std::regex compiled(pattern, std::regex::ECMAScript);
  } catch (const std::regex_error& error) {
    problem = "\"" + pattern + "\" is not a regular expression (" + error.what() + ")";
    return false;
  }
  return true;
}

namespace {

// With exclusion "/old/" and inclusion "/old/keep", "/old/a.html" is left out and "/old/keep.html"
// stays.
template <typename UrlText>
bool Excluded(const LinkSelectionOverride& overrides, UrlText urlText) {
  static CompiledPatterns excluded;
  static CompiledPatterns included;
  const std::vector<std::string> exclude = PatternTexts(overrides.exclude, kExcludeLinksValue);
  if (exclude.empty()) return false;
  const std::string url(urlText());
  if (!excluded.AnyMatches(exclude, url)) return false;
  return !included.AnyMatches(PatternTexts(overrides.include, kIncludeLinksValue), url);
}

}  // namespace

bool LinkExcluded(const Session& session, std::string_view url) {
  return Excluded(session.linkOverride, [url] { return url; });
}

bool LinkExcluded(const Session& session, const Url& url) {
  return Excluded(session.linkOverride, [&url] { return url.Compose(); });
}

}  // namespace corvane::sitemodel
