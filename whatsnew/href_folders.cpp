/*
 * Turns the server's DocMap values into folders on this machine, and a folder and file chosen from
 * them into an HREF. ReadDocMapEntries resolves each value to a full path, and ListFolderLines
 * walks the tree below it. Each resulting line pairs the disk folder, which ListFileNames can
 * list, with the URL text that ComposeHref extends by a file name.
 */
#include "whatsnew/href_folders.h"

#include <dirent.h>

#include <algorithm>
#include <utility>

#include "platform/folder_walk.h"
#include "sitemodel/server_config.h"

namespace corvane::whatsnew {

using namespace corvane::sitemodel;

namespace {

constexpr std::string_view kRootPrefix = "/";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsFullPath(std::string_view data) {
  return (!data.empty() && IsSeparator(data.front())) || (data.size() >= 2 && data[1] == ':');
}

// Configuration written the Windows way separates with "\".
std::string WithSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

std::vector<DocMapEntry> ReadDocMapEntries(const reg::RegKey& root) {
  std::vector<DocMapEntry> entries;
  std::string serverRoot;
  reg::RegKey serverKey;
  // The added slash lets relative data be appended directly: "/srv/www" becomes "/srv/www/", and
  // "docs" then gives "/srv/www/docs".
  if (reg::RegOpenKey(root, kServerKey, reg::Access::Read, serverKey) == reg::kSuccess &&
      reg::QueryString(serverKey, "ServerRoot", serverRoot, kRegTextChars) == reg::kSuccess && !serverRoot.empty() &&
      !IsSeparator(serverRoot.back()))
    serverRoot += '/';
  serverKey.Close();

  std::vector<reg::ValueEntry> values;
  if (reg::ListValues(root, kServerDocMapKey, values) != reg::kSuccess) return entries;

  std::vector<std::pair<std::string, std::string>> texts;
  for (const reg::ValueEntry& value : values) {
    if (value.type != reg::REG_SZ && value.type != reg::REG_EXPAND_SZ) continue;
    std::string data = value.text();
    if (value.name.size() >= kRegTextChars || data.size() >= kRegTextChars) continue;
    texts.emplace_back(value.name, std::move(data));
  }
  // The "/" entry may stand anywhere in the store's order, yet other entries are resolved against
  // it, so it is looked up before any path is built.
  std::string documentRoot;
  for (const auto& [name, data] : texts)
    if (name == kRootPrefix) {
      documentRoot = data;
      break;
    }

  // With ServerRoot "/srv/www" and "/" mapped to "docs/", data "pics" becomes
  // "/srv/www/docs/pics". If "/" is mapped to the full path "/var/docs/", it becomes
  // "/var/docs/pics" and ServerRoot is not needed.
  for (const auto& [name, data] : texts) {
    std::string full;
    if (IsFullPath(data)) full = data;
    else if (name != kRootPrefix && IsFullPath(documentRoot)) full = documentRoot + data;
    else if (serverRoot.empty()) continue;  // it lies below a ServerRoot that is not set
    else if (name == kRootPrefix) full = serverRoot + data;
    else full = serverRoot + documentRoot + data;
    entries.push_back({name, data, WithSlashes(std::move(full))});
  }
  return entries;
}

std::vector<FolderLine> ListFolderLines(const std::vector<DocMapEntry>& entries) {
  std::vector<FolderLine> lines;
  for (const DocMapEntry& entry : entries) {
    // Each folder's line: the URL prefix and the part below the mapped folder.
    WalkFolderTree(entry.fullPath, [&](const std::string& folder) {
      // With prefix "/x" on "/srv/docs", the folder "/srv/docs/a" gives "/x/a", and the mapped
      // folder itself gives just "/x". The min matters because substr throws when its start lies
      // past the end.
      std::string relative = folder.substr(std::min(entry.fullPath.size(), folder.size()));
      lines.push_back({entry.urlPrefix + WithSlashes(std::move(relative)), folder});
    });
  }
  return lines;
}

std::vector<std::string> ListFileNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* found = ::readdir(dir)) {
    if (found->d_name[0] == '.') continue;
    // d_name is a bare name, so it is joined to the folder before the test; alone it would be
    // looked up in the current directory.
    if (!IsFolderPath(JoinFolderEntry(folder, found->d_name))) names.emplace_back(found->d_name);
  }
  ::closedir(dir);
  return names;
}

std::string ComposeHref(std::string_view folderLineText, std::string_view fileName) {
  std::string href(folderLineText);
  // The empty test comes first because back() needs at least one character. "/docs" and "a.html"
  // give "/docs/a.html"; "/" gives "/a.html".
  if (href.empty() || href.back() != '/') href += '/';
  href += fileName;
  return href;
}

}  // namespace corvane::whatsnew
