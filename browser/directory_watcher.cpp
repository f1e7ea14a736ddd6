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
constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_ONLYDIR;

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

bool DirectoryWatcher::AddTree(const std::string& folder) {
  const int wd = ::inotify_add_watch(inotify_, folder.c_str(), kWatchMask);
  if (wd < 0) {
    if (errno == ENOSPC && !limitSeen_) {
      limitSeen_ = true;
      if (callbacks_.limitReached) callbacks_.limitReached();
    }
    return false;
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
  return true;
}

bool DirectoryWatcher::Start() {
  if (thread_.joinable()) return true;
  inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (inotify_ < 0 || wake_ < 0) return false;
  std::string root = directory_;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (!AddTree(root)) return false;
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
