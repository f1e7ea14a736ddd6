#include "browser/directory_watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sitemodel/mapping.h"
#include "sitemodel/server_config.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolute(std::string_view dir) {
  return (!dir.empty() && IsSeparator(dir[0])) || (dir.size() >= 2 && dir[1] == ':');
}

void AddSeparator(std::string& path) {
  if (path.empty() || !IsSeparator(path.back())) path += '/';
}

// The change kinds the document cares about: names of files and folders, and writes.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// While the watched folder is gone: the nearest folder above it that exists,
// for the next folder on the way down to appear there, or to go itself.
constexpr uint32_t kWayBackMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> DocMapDirectories(const reg::RegKey& serverKey) {
  std::vector<std::string> directories;
  reg::ConsistentRead oneState(serverKey);  // the folders and the root as one writer left them
  reg::RegKey docMap;
  if (reg::RegOpenKey(serverKey, "DocMap", reg::Access::Read, docMap) != reg::kSuccess) return directories;
  std::vector<reg::ValueEntry> values;
  if (reg::ListValues(docMap, values) != reg::kSuccess) return directories;
  std::string serverRoot;
  const bool haveServerRoot = reg::QueryString(serverKey, "ServerRoot", serverRoot, kRegTextChars) == reg::kSuccess;
  for (const reg::ValueEntry& value : values) {
    // Names and data are read into 260-character buffers: longer ones do not fit.
    const std::string data = value.text();
    if (value.name.size() >= kRegTextChars || data.size() >= kRegTextChars) continue;
    std::string directory;
    if (IsAbsolute(data)) {
      directory = data;
    } else if (haveServerRoot) {
      directory = serverRoot;
      AddSeparator(directory);
      if (value.name != "/") {
        std::string documentRoot;
        if (reg::QueryString(docMap, "/", documentRoot, kRegTextChars) == reg::kSuccess) {
          AddSeparator(documentRoot);
          if (IsAbsolute(documentRoot)) {
            directory = documentRoot;
          } else {
            directory += documentRoot;
          }
        }
      }
      directory += data;
    } else {
      directory = data;
    }
    NormalizePath(directory);
    if (directory.size() > kMaxWatchedDirectoryChars) continue;
    directories.push_back(std::move(directory));
  }
  return directories;
}

DirectoryWatcher::DirectoryWatcher(std::string directory, Callbacks callbacks)
    : directory_(std::move(directory)), callbacks_(std::move(callbacks)) {}

// The flag is cleared before the wake-up, so Run finds it false whichever it notices first.
// Because of the join, a watcher must not be destroyed from its own callback.
DirectoryWatcher::~DirectoryWatcher() {
  linked_.store(false);
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    thread_.join();
  }
  if (inotify_ >= 0) ::close(inotify_);
  if (wake_ >= 0) ::close(wake_);
}

int DirectoryWatcher::AddTree(const std::string& folder) {
  const int wd = ::inotify_add_watch(inotify_, folder.c_str(), kWatchMask);
  if (wd < 0) {
    if (errno == ENOSPC && !limitSeen_) {
      limitSeen_ = true;
      if (callbacks_.limitReached) callbacks_.limitReached();
    }
    return -1;
  }
  if (static_cast<std::size_t>(wd) >= folders_.size()) folders_.resize(static_cast<std::size_t>(wd) + 1);
  if (folders_[static_cast<std::size_t>(wd)].empty()) ++watchedFolders_;
  folders_[static_cast<std::size_t>(wd)] = folder;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return true;
  std::vector<std::string> subfolders;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string path = folder + "/" + entry->d_name;
    bool isDir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      isDir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // Links are not followed: a link to a parent would watch for ever.
    if (isDir) subfolders.push_back(std::move(path));
  }
  ::closedir(dir);
  for (const std::string& sub : subfolders) AddTree(sub);
  return wd;
}

void DirectoryWatcher::LoseTree() {
  for (std::size_t wd = 0; wd < folders_.size(); ++wd) {
    if (folders_[wd].empty()) continue;
    // Still watched where the folder was moved to: not the site any more.
    ::inotify_rm_watch(inotify_, static_cast<int>(wd));
    folders_[wd].clear();
  }
  watchedFolders_ = 0;
  rootWd_ = -1;
}

bool DirectoryWatcher::FindWayBack() {
  // Bounded: each round either takes up the folder or watches a folder
  // above it, and only a folder appearing meanwhile sends it round again.
  for (int round = 0; round < kMaxWayBackRounds; ++round) {
    if (wayBackWd_ >= 0) ::inotify_rm_watch(inotify_, wayBackWd_);
    wayBackWd_ = -1;
    if (IsFolder(root_)) {
      rootWd_ = AddTree(root_);
      if (rootWd_ >= 0) return true;
      if (limitSeen_) return false;
      continue;  // gone again before it could be watched
    }
    std::string above = root_;
    do {
      const std::size_t slash = above.rfind('/');
      if (slash == std::string::npos) {  // a folder named relative to the working one
        nextOnTheWay_ = above;
        above = std::string(".");  // a string, not a char array: GCC 12 warns of the latter (-Wrestrict)
        break;
      }
      nextOnTheWay_ = above.substr(slash + 1);
      above = slash == 0 ? std::string("/") : above.substr(0, slash);
    } while (above != "/" && !IsFolder(above));
    wayBackWd_ = ::inotify_add_watch(inotify_, above.c_str(), kWayBackMask);
    if (wayBackWd_ < 0) {
      // The folder above went too before it could be watched (rm -rf of a
      // whole tree): look again from what stands now.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return false;
    }
    // The next folder may have come before the watch did.
    if (!IsFolder((above == "/" ? above : above + "/") + nextOnTheWay_)) return false;
  }
  return false;
}

bool DirectoryWatcher::Start() {
  if (thread_.joinable()) return true;
  inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (inotify_ < 0 || wake_ < 0) return false;
  root_ = directory_;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  rootWd_ = AddTree(root_);
  if (rootWd_ < 0) return false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void DirectoryWatcher::Run() {
  alignas(inotify_event) char buffer[16 * 1024];
  pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
  while (linked_.load()) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0 || !linked_.load()) return;
    bool any = false;
    for (;;) {
      const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // The folder itself went (rm -rf site) or was moved away (mv site
        // site.old): its name is watched for until a folder stands there
        // again (mv site.new site), whose whole tree is then taken up.
        if (event->wd == rootWd_ && (event->mask & (IN_IGNORED | IN_MOVE_SELF))) {
          LoseTree();
          FindWayBack();
          any = true;
          continue;
        }
        if (event->wd == wayBackWd_ && wayBackWd_ >= 0) {
          const bool onTheWay = event->len > 0 && nextOnTheWay_ == event->name;
          if (onTheWay || (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)))
            if (FindWayBack()) any = true;
          continue;
        }
        if (event->mask & IN_IGNORED) {
          const auto wd = static_cast<std::size_t>(event->wd);
          if (wd < folders_.size() && !folders_[wd].empty()) {
            folders_[wd].clear();
            --watchedFolders_;
          }
          continue;
        }
        any = true;
        // A folder made (or moved in) later is watched from now on, with
        // whatever was already put inside it.
        if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) {
          const auto wd = static_cast<std::size_t>(event->wd);
          if (wd < folders_.size() && !folders_[wd].empty()) AddTree(folders_[wd] + "/" + event->name);
        }
      }
    }
    if (any && linked_.load() && !reported_.exchange(true) && callbacks_.changed) callbacks_.changed();
  }
}

}  // namespace corvane::browser
