// The tree documents' directory watchers without any window: which folders a
// document watches (its server's DocMap directories), and a watcher that
// waits on its own thread for changes anywhere below one folder and reports
// them through a callback. The windows hand that report to the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"

namespace corvane::browser {

// Longest directory a watcher takes; a longer one is not watched.
inline constexpr std::size_t kMaxWatchedDirectoryChars = 259;
// A document's watcher table holds at most this many.
inline constexpr std::size_t kMaxWatchersPerDocument = 512;

// The directories of the server's DocMap, in enumeration order: absolute data
// as it stands, relative data below ServerRoot and the document root ("/"),
// normalised. None when DocMap cannot be opened.
std::vector<std::string> DocMapDirectories(const reg::RegKey& serverKey);

// Watches one folder and its whole subtree (names, folders and writes),
// folders created later included. Should the folder itself go (deleted, or
// moved away), the watcher waits at the nearest folder above it that exists
// until a folder of its name stands there again, then watches that one's
// tree and reports a change. `changed` runs on the watcher's thread,
// at most once until Acknowledge() is called, so a storm of changes queues
// one report instead of thousands. `limitReached` runs (on that thread) when
// the system refused a watch because its limit is reached; what is already
// watched stays watched.
class DirectoryWatcher {
 public:
  struct Callbacks {
    std::function<void()> changed;
    std::function<void()> limitReached;
  };

  DirectoryWatcher(std::string directory, Callbacks callbacks);
  // Clears the document link, wakes the thread and joins it.
  ~DirectoryWatcher();
  DirectoryWatcher(const DirectoryWatcher&) = delete;
  DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

  // Starts the thread; false when the folder cannot be watched (the watcher
  // then stays idle, with no thread).
  bool Start();
  // Whether the document still wants reports; read on either thread.
  bool Linked() const { return linked_.load(); }
  // The report was handled: the next change reports again.
  void Acknowledge() { reported_.store(false); }

  const std::string& directory() const { return directory_; }
  bool running() const { return thread_.joinable(); }
  // Folders under watch now (for tests).
  std::size_t WatchedFolders() const { return watchedFolders_.load(); }

 private:
  void Run();
  // Watches `folder` and every folder below it: the folder's watch, or -1.
  int AddTree(const std::string& folder);
  // The watched folder is gone: every watch of its tree ends.
  void LoseTree();
  // Takes the folder up again where it exists, else watches the nearest
  // folder above it for the next one on the way down; true once it is back.
  bool FindWayBack();

  static constexpr int kMaxWayBackRounds = 16;

  std::string directory_;
  Callbacks callbacks_;
  std::atomic<bool> linked_{true};
  std::atomic<bool> reported_{false};
  std::atomic<std::size_t> watchedFolders_{0};
  bool limitSeen_ = false;
  int inotify_ = -1;
  int wake_ = -1;
  std::string root_;                  // the folder, without a trailing '/'
  int rootWd_ = -1;                   // its watch; -1 while it is gone
  int wayBackWd_ = -1;                // while it is gone: the watch of the folder above
  std::string nextOnTheWay_;          // the name awaited there
  std::vector<std::string> folders_;  // by watch descriptor
  std::thread thread_;
};

}  // namespace corvane::browser
