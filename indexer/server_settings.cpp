/*
 * Reads the server's root, name and DocMap values from the registry and maps in both directions
 * between URL paths and folders. ResolveUrlDirectory picks the folder to index for a URL path,
 * while BuildUrlRules prepares the replacements that UrlForPath applies to each file's path.
 * Backslashes become slashes on the way in, so later comparisons see one kind of separator.
 */
#include "indexer/server_settings.h"

#include <algorithm>

#include "indexer/skein_format.h"
#include "sitemodel/server_config.h"

namespace corvane::indexer {

using namespace corvane::sitemodel;

namespace {
constexpr std::size_t kMaxTextChars = kRegTextChars - 1;
}

std::string WithSlashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool IsAbsoluteFolder(std::string_view folder) {
  return (!folder.empty() && (folder[0] == '/' || folder[0] == '\\')) || (folder.size() >= 2 && folder[1] == ':');
}

IndexServerSettings ReadIndexServerSettings(const reg::RegKey& root) {
  IndexServerSettings settings;
  reg::RegKey server;
  if (reg::RegOpenKey(root, kServerKey, reg::Access::Read, server) != reg::kSuccess) return settings;
  std::string text;
  if (reg::QueryString(server, "ServerRoot", text, kRegTextChars) == reg::kSuccess)
    settings.serverRoot = WithSlashes(text);
  // The closing slash lets relative folders be appended directly. An empty root stays empty, since
  // a lone slash would turn them into absolute paths.
  if (!settings.serverRoot.empty() && settings.serverRoot.back() != '/') settings.serverRoot += '/';
  text.clear();
  if (reg::QueryString(server, "ServerName", text, kRegTextChars) == reg::kSuccess) settings.serverName = text;
  return settings;
}

std::vector<DocMapValue> ReadDocMap(const reg::RegKey& root) {
  std::vector<DocMapValue> docMap;
  std::vector<reg::ValueEntry> values;
  if (reg::ListValues(root, kServerDocMapKey, values) != reg::kSuccess) return docMap;
  for (const reg::ValueEntry& value : values) {
    std::string data = value.text();
    // Names and data longer than the tools' buffers count as missing.
    if (value.name.size() > kMaxTextChars || data.size() > kMaxTextChars) continue;
    docMap.push_back({value.name, WithSlashes(data)});
  }
  return docMap;
}

std::string RootDocumentFolder(const std::vector<DocMapValue>& docMap) {
  for (const DocMapValue& value : docMap)
    if (value.name == "/") return value.data;
  return {};
}

// The longest DocMap name that begins the URL path wins, and the rest of the path is appended as
// it stands. With "/" at "/srv/www/" and "/docs" at "manuals", "/docs/a" gives
// "/srv/www/manuals/a".
std::optional<std::string> ResolveUrlDirectory(std::string_view urlPath, const IndexServerSettings& settings,
                                               const std::vector<DocMapValue>& docMap) {
  const std::string root = RootDocumentFolder(docMap);
  std::string mapped;
  std::size_t matched = 0;
  // Without a "/" value the root is empty here, and the folder becomes the server root.
  if (urlPath == "/") {
    mapped = root;
    matched = 1;
  } else {
    const DocMapValue* best = nullptr;
    for (const DocMapValue& value : docMap) {
      if (urlPath.substr(0, value.name.size()) != value.name) continue;
      if (best == nullptr || value.name.size() > best->name.size()) best = &value;
    }
    if (best == nullptr) return std::nullopt;
    matched = best->name.size();
    if (best->name == "/") mapped = root;
    else mapped = IsAbsoluteFolder(best->data) ? best->data : root + best->data;
  }
  std::string folder = IsAbsoluteFolder(mapped) ? mapped : settings.serverRoot + mapped;
  // `matched` never exceeds the path's length, as the name was a prefix of it, so substr cannot
  // throw.
  folder.append(urlPath.substr(matched));
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

std::vector<UrlRule> BuildUrlRules(const IndexServerSettings& settings, const std::vector<DocMapValue>& docMap) {
  std::vector<UrlRule> rules;
  for (const DocMapValue& value : docMap) {
    std::string pattern = IsAbsoluteFolder(value.data) ? value.data : settings.serverRoot + value.data;
    rules.push_back({WithSlashes(pattern), "http://" + settings.serverName + value.name});
  }
  return rules;
}

std::string UrlForPath(std::string_view path, const std::vector<UrlRule>& rules) {
  std::string url = WithSlashes(path);
  for (const UrlRule& rule : rules) {
    // An empty pattern matches everywhere without moving `from`, so the loop below would never
    // end.
    if (rule.pattern.empty()) continue;
    std::string replaced;
    std::size_t from = 0;
    for (std::size_t at; (at = url.find(rule.pattern, from)) != std::string::npos; from = at + rule.pattern.size()) {
      replaced.append(url, from, at - from);
      replaced += rule.replacement;
    }
    // A match moves `from` past a pattern that is not empty, so 0 means none was found and the URL
    // stays as it is.
    if (from == 0) continue;
    replaced.append(url, from);
    url = std::move(replaced);
  }
  if (url.size() > kMaxUrlChars) url.resize(kMaxUrlChars);
  return url;
}

}  // namespace corvane::indexer
