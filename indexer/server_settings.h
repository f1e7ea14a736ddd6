// What an index run reads of the server's configuration, and the URL
// directory to folder and path to URL rules built from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane::indexer {

struct DocMapValue {
  std::string name;  // URL path prefix; "/" is the document root
  std::string data;  // folder, '\' read as '/'
};

struct IndexServerSettings {
  std::string serverRoot;  // '\' read as '/', ends with '/' unless empty
  std::string serverName;
};

// ServerRoot and ServerName of the server key under `root`; what cannot be read is empty.
IndexServerSettings ReadIndexServerSettings(const reg::RegKey& root);

// The DocMap values in the store's enumeration order; empty when DocMap cannot be read.
std::vector<DocMapValue> ReadDocMap(const reg::RegKey& root);

// A folder text is absolute when it begins with '/' or '\' or has ':' second.
bool IsAbsoluteFolder(std::string_view folder);

// Every '\' of configuration data becomes the path separator.
std::string WithSlashes(std::string_view text);

// The folder a URL directory path is published from; none when no DocMap
// value maps it. One trailing separator is removed.
std::optional<std::string> ResolveUrlDirectory(std::string_view urlPath, const IndexServerSettings& settings,
                                               const std::vector<DocMapValue>& docMap);

// The data of the value named exactly "/", or "" without one.
std::string RootDocumentFolder(const std::vector<DocMapValue>& docMap);

struct UrlRule {
  std::string pattern;
  std::string replacement;
};

// One rule per DocMap value, in order: the value's folder becomes
// "http://" + ServerName + the value's name.
std::vector<UrlRule> BuildUrlRules(const IndexServerSettings& settings, const std::vector<DocMapValue>& docMap);

// A file's path as a URL; a path no rule matches stays a path. At most 999 characters.
std::string UrlForPath(std::string_view path, const std::vector<UrlRule>& rules);

}  // namespace corvane::indexer
