/*
 * Visits a folder tree by recursion and knows a folder by its device and inode, not by its name.
 * One walker carries the set of folders already seen through the whole walk.
 */
#include "platform/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

namespace corvane {

namespace {

class FolderTreeWalk {
 public:
  explicit FolderTreeWalk(const std::function<void(const std::string&)>& visit) : visit_(visit) {}

  void Walk(const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return;
    // A link back up the tree would otherwise be walked for ever.
    if (!visited_.insert({status.st_dev, status.st_ino}).second) return;
    // Opened before the visit, so a folder that cannot be listed is never reported.
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    visit_(folder);
    // Walked only after closedir, so the walk holds one open directory at most, however deep the
    // tree is.
    std::vector<std::string> subfolders;
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      // Only an entry that is or may be a folder costs a stat.
      if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
      std::string path = JoinFolderEntry(folder, entry->d_name);
      if (IsFolderPath(path)) subfolders.push_back(std::move(path));
    }
    ::closedir(dir);
    for (const std::string& sub : subfolders) Walk(sub);
  }

 private:
  // Held by reference: the callable must outlive the walker, as it does in WalkFolderTree's single
  // statement.
  const std::function<void(const std::string&)>& visit_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

std::string JoinFolderEntry(const std::string& folder, const char* name) {
  std::string path = folder;
  // An empty folder joins like the root: "" and "a" give "/a".
  if (path.empty() || path.back() != '/') path += '/';
  return path += name;
}

bool IsFolderPath(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void WalkFolderTree(const std::string& top, const std::function<void(const std::string& folder)>& visit) {
  FolderTreeWalk(visit).Walk(top);
}

}  // namespace corvane
