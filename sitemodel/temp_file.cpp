#include "sitemodel/temp_file.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace corvane {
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

}  // namespace corvane
