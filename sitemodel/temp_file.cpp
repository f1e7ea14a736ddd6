#include "sitemodel/temp_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace corvane::sitemodel {
namespace {

int g_counter = 0;

constexpr std::string_view kPrefix = "lm";

bool SafeExtension(std::string_view extension) {
  if (extension.size() > 32) return false;
  for (char c : extension) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F) return false;
  }
  return extension.find("..") == std::string_view::npos;
}

// The live copies as a signal handler can read them: fixed slots in chunks
// that are never freed, each guarded by a sequence number that is odd while
// the main thread rewrites the slot. A handler skips a slot it finds being
// rewritten, or rewritten while it read it.
struct LiveSlot {
  std::atomic<uint32_t> sequence{0};
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};

struct LiveChunk {
  static constexpr std::size_t kSlots = 64;
  LiveSlot slots[kSlots];
  std::atomic<LiveChunk*> next{nullptr};
};

std::atomic<LiveChunk*> g_chunks{nullptr};

LiveSlot* FreeSlot() {
  LiveChunk* last = nullptr;
  for (LiveChunk* chunk = g_chunks.load(); chunk != nullptr; chunk = chunk->next.load()) {
    for (LiveSlot& slot : chunk->slots) {
      if (!slot.used.load(std::memory_order_relaxed)) return &slot;
    }
    last = chunk;
  }
  auto* chunk = new LiveChunk;
  if (last == nullptr) {
    g_chunks.store(chunk);
  } else {
    last->next.store(chunk);
  }
  return &chunk->slots[0];
}

void WriteSlot(LiveSlot& slot, std::string_view path, bool used) {
  slot.sequence.fetch_add(1);  // odd: being rewritten
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::size_t length = std::min(path.size(), sizeof slot.path - 1);
  if (length > 0) std::memcpy(slot.path, path.data(), length);
  slot.path[length] = '\0';
  slot.used.store(used);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.sequence.fetch_add(1);
}

// Main thread only: which copies of ours are live, and which were removed
// early (so the last holder must not remove their names again).
// Each live name with its slot (null when too long for one).
std::unordered_map<std::string, LiveSlot*>& LiveNames() {
  static auto* names = new std::unordered_map<std::string, LiveSlot*>();
  return *names;
}

std::unordered_set<std::string>& DiscardedNames() {
  static auto* names = new std::unordered_set<std::string>();
  return *names;
}

void Remember(const std::string& path) {
  // A name too long for a slot is still removed normally, just not from a handler.
  LiveSlot* slot = path.size() < PATH_MAX ? FreeSlot() : nullptr;
  if (slot != nullptr) WriteSlot(*slot, path, true);
  LiveNames()[path] = slot;
}

void Forget(const std::string& path) {
  auto found = LiveNames().find(path);
  if (found == LiveNames().end()) return;
  if (found->second != nullptr) WriteSlot(*found->second, {}, false);
  LiveNames().erase(found);
}

// The worker copy folders alive, where a signal handler finds them.
constexpr int kWorkerFolderSlots = 16;
std::atomic<const char*> g_workerFolders[kWorkerFolderSlots];

int RegisterWorkerFolder(const char* path) {
  for (int i = 0; i < kWorkerFolderSlots; ++i) {
    const char* expected = nullptr;
    if (g_workerFolders[i].compare_exchange_strong(expected, path)) return i;
  }
  return -1;
}

// Empties the folder and removes it with system calls alone (no directory
// stream: it allocates), so a signal handler may call it. A file created
// while a pass runs is found by the next one.
void RemoveFolderAndFiles(const char* path) {
  struct DirectoryEntry {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
  };
  constexpr int kPasses = 8;
  for (int pass = 0; pass < kPasses; ++pass) {
    int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    bool removed = false;
    alignas(8) char buffer[4096];
    for (;;) {
      long got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
        at += entry->length;
        const char* name = entry->name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (::unlinkat(dir, name, 0) == 0) removed = true;
      }
    }
    ::close(dir);
    if (::rmdir(path) == 0 || !removed) return;
  }
}

}  // namespace

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool CreateTempFile(std::string_view extension, TempFile& out) {
  if (!SafeExtension(extension)) extension = {};
  std::string dir = TempDirectory();
  for (int tries = 0; tries < kMaxTempNameTries; ++tries) {
    std::string path = dir + "/" + std::string(kPrefix) + std::to_string(g_counter++) + std::string(extension);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      Remember(path);
      out.path = std::move(path);
      out.fd = fd;
      return true;
    }
    if (errno != EEXIST) return false;  // no directory, no right to write: no name will do
  }
  return false;
}

bool MayNameTempCopy(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.size() > kPrefix.size() && name.starts_with(kPrefix);
}

void RemoveTempFile(std::string_view path) {
  std::string name(path);
  if (DiscardedNames().erase(name) != 0) return;
  Forget(name);
  ::unlink(name.c_str());
}

void DiscardTempFile(std::string_view path) {
  std::string name(path);
  if (LiveNames().count(name) == 0) return;  // not ours, or gone already
  ::unlink(name.c_str());
  Forget(name);
  DiscardedNames().insert(std::move(name));
}

void RemoveLiveTempFiles() {
  for (std::atomic<const char*>& folder : g_workerFolders) {
    if (const char* path = folder.load()) RemoveFolderAndFiles(path);
  }
  char path[PATH_MAX];
  for (LiveChunk* chunk = g_chunks.load(); chunk != nullptr; chunk = chunk->next.load()) {
    for (LiveSlot& slot : chunk->slots) {
      uint32_t before = slot.sequence.load();
      if ((before & 1) != 0 || !slot.used.load()) continue;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      std::memcpy(path, slot.path, sizeof path);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      if (slot.sequence.load() != before) continue;
      path[sizeof path - 1] = '\0';
      ::unlink(path);
    }
  }
}

std::size_t LiveTempFiles() { return LiveNames().size(); }

void ResetTempFileCounter() { g_counter = 0; }

WorkerCopy::~WorkerCopy() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

WorkerCopy& WorkerCopy::operator=(WorkerCopy&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

WorkerCopyFolder::WorkerCopyFolder() {
  // Not "lm" and a number: never one of the names the walk gives its copies.
  std::string pattern = TempDirectory() + "/lumetra-jobs-XXXXXX";
  if (pattern.size() >= sizeof path_) return;
  std::memcpy(path_, pattern.c_str(), pattern.size() + 1);
  if (::mkdtemp(path_) == nullptr) {
    path_[0] = '\0';
    return;
  }
  slot_ = RegisterWorkerFolder(path_);
}

WorkerCopyFolder::~WorkerCopyFolder() {
  if (valid()) RemoveFolderAndFiles(path_);
  if (slot_ >= 0) g_workerFolders[slot_].store(nullptr);
}

bool WorkerCopyFolder::Create(TempFile& out) {
  if (!valid()) return false;
  for (int tries = 0; tries < kMaxTempNameTries; ++tries) {
    std::string path = std::string(path_) + "/c" + std::to_string(next_.fetch_add(1));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      out.path = std::move(path);
      out.fd = fd;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace corvane::sitemodel
