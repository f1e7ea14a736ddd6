#include "sitemodel/link_selection.h"

#include <algorithm>
#include <regex>

#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/url.h"

namespace corvane::sitemodel {
namespace {

// Compiled patterns, made again only when their texts change: the texts are
// read for every link, compiling them is what costs.
class CompiledPatterns {
 public:
  bool AnyMatches(const std::vector<std::string>& texts, std::string_view url) {
    if (texts != texts_) {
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

LinkSelectionOverride& Overrides() {
  static LinkSelectionOverride overrides;
  return overrides;
}

std::vector<std::string> PatternTexts(const std::optional<std::vector<std::string>>& overridden, const char* name) {
  if (overridden) return *overridden;
  std::vector<std::string> texts;
  if (reg::QueryMultiString(App().registry.toolKey, name, texts) != reg::kSuccess) texts.clear();
  return texts;
}

}  // namespace

bool CheckLinkPattern(const std::string& pattern, std::string& problem) {
  try {
    std::regex compiled(pattern, std::regex::ECMAScript);
  } catch (const std::regex_error& error) {
    problem = "\"" + pattern + "\" is not a regular expression (" + error.what() + ")";
    return false;
  }
  return true;
}

void SetLinkSelectionOverride(LinkSelectionOverride overrides) { Overrides() = std::move(overrides); }

namespace {

template <typename UrlText>
bool Excluded(UrlText urlText) {
  static CompiledPatterns excluded;
  static CompiledPatterns included;
  const std::vector<std::string> exclude = PatternTexts(Overrides().exclude, kExcludeLinksValue);
  if (exclude.empty()) return false;
  const std::string url(urlText());
  if (!excluded.AnyMatches(exclude, url)) return false;
  return !included.AnyMatches(PatternTexts(Overrides().include, kIncludeLinksValue), url);
}

}  // namespace

bool LinkExcluded(std::string_view url) {
  return Excluded([url] { return url; });
}

bool LinkExcluded(const Url& url) {
  return Excluded([&url] { return url.Compose(); });
}

}  // namespace corvane::sitemodel
