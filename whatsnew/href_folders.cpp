#include "whatsnew/href_folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "sitemodel/server_config.h"

namespace corvane::whatsnew {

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

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// An entry's path: the folder, a "/" unless it already ends with a separator, the name.
std::string EntryPath(const std::string& folder, const char* name) {
  std::string path = folder;
  if (path.empty() || !IsSeparator(path.back())) path += '/';
  return path += name;
}

class FolderTreeLister {
 public:
  FolderTreeLister(const DocMapEntry& entry, std::vector<FolderLine>& out) : entry_(entry), out_(out) {}

  void List(const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return;
    // A link back up the tree would otherwise be listed for ever.
    if (!visited_.insert({status.st_dev, status.st_ino}).second) return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::string relative = folder.substr(std::min(entry_.fullPath.size(), folder.size()));
    out_.push_back({entry_.urlPrefix + WithSlashes(std::move(relative)), folder});
    std::vector<std::string> subfolders;
    while (const dirent* found = ::readdir(dir)) {
      if (found->d_name[0] == '.') continue;
      std::string path = EntryPath(folder, found->d_name);
      if (IsFolder(path)) subfolders.push_back(std::move(path));
    }
    ::closedir(dir);
    for (const std::string& sub : subfolders) List(sub);
  }

 private:
  const DocMapEntry& entry_;
  std::vector<FolderLine>& out_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

std::vector<DocMapEntry> ReadDocMapEntries(const reg::RegKey& root) {
  std::vector<DocMapEntry> entries;
  std::string serverRoot;
  reg::RegKey serverKey;
  if (reg::RegOpenKey(root, kServerKey, reg::Access::Read, serverKey) == reg::kSuccess &&
      reg::QueryString(serverKey, "ServerRoot", serverRoot, kRegTextChars) == reg::kSuccess && !serverRoot.empty() &&
      !IsSeparator(serverRoot.back()))
    serverRoot += '/';
  serverKey.Close();

  reg::RegKey docMap;
  std::vector<reg::ValueEntry> values;
  if (reg::RegOpenKey(root, kServerDocMapKey, reg::Access::Read, docMap) != reg::kSuccess ||
      reg::ListValues(docMap, values) != reg::kSuccess)
    return entries;

  std::vector<std::pair<std::string, std::string>> texts;
  for (const reg::ValueEntry& value : values) {
    if (value.type != reg::REG_SZ && value.type != reg::REG_EXPAND_SZ) continue;
    std::string data = value.text();
    if (value.name.size() >= kRegTextChars || data.size() >= kRegTextChars) continue;
    texts.emplace_back(value.name, std::move(data));
  }
  std::string documentRoot;
  for (const auto& [name, data] : texts)
    if (name == kRootPrefix) {
      documentRoot = data;
      break;
    }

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
  for (const DocMapEntry& entry : entries) FolderTreeLister(entry, lines).List(entry.fullPath);
  return lines;
}

std::vector<std::string> ListFileNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* found = ::readdir(dir)) {
    if (found->d_name[0] == '.') continue;
    if (!IsFolder(EntryPath(folder, found->d_name))) names.emplace_back(found->d_name);
  }
  ::closedir(dir);
  return names;
}

std::string ComposeHref(std::string_view folderLineText, std::string_view fileName) {
  std::string href(folderLineText);
  if (href.empty() || href.back() != '/') href += '/';
  href += fileName;
  return href;
}

}  // namespace corvane::whatsnew
