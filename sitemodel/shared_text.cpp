#include "sitemodel/shared_text.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace corvane::sitemodel {

struct SharedText::Entry {
  std::atomic<uint32_t> refs;
  uint32_t length;
  std::size_t hash;
  char text[1];  // length + 1 bytes, NUL-terminated
};

namespace {

// A shard's lock is held for a probe and, for a new text, one allocation:
// a few hundred instructions. Taking and releasing a mutex cost about as
// much as the lookup itself on the walk's thread; this costs one exchange,
// and a waiter that finds it held long (its holder preempted) gives its
// processor up instead of spinning on.
class ShardLock {
 public:
  void lock() noexcept {
    while (held_.exchange(true, std::memory_order_acquire)) {
      for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins) {
        if (spins >= kSpinsBeforeYield) std::this_thread::yield();
      }
    }
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  static constexpr int kSpinsBeforeYield = 64;
  std::atomic<bool> held_{false};
};

// An open-addressing set of entries with linear probing: one word per slot,
// no node per entry, which matters with hundreds of thousands of texts. A
// slot also carries 16 bits of its entry's hash above the address (which
// needs only 48), so a probe passes other texts without reading them: with
// a pool larger than the caches, each entry read is a miss.
class Pool {
 public:
  ShardLock lock;

  SharedText::Entry* Find(std::string_view text, std::size_t hash) const {
    if (slots_.empty()) return nullptr;
    const uintptr_t tag = TagOf(hash);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const uintptr_t slot = slots_[i];
      if (slot == 0) return nullptr;
      if ((slot & ~kAddressMask) != tag) continue;
      SharedText::Entry* e = EntryIn(slot);
      if (e->hash == hash && std::string_view(e->text, e->length) == text) return e;
    }
  }

  void Insert(SharedText::Entry* entry) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    if (tagged_ && (reinterpret_cast<uintptr_t>(entry) & ~kAddressMask) != 0) Untag();
    Place(entry);
    ++count_;
  }

  void Erase(SharedText::Entry* entry) {
    std::size_t i = entry->hash & mask_;
    while (EntryIn(slots_[i]) != entry) i = (i + 1) & mask_;
    // Backward shift: later entries of the same run move up into the gap.
    for (std::size_t j = (i + 1) & mask_; slots_[j] != 0; j = (j + 1) & mask_) {
      std::size_t home = EntryIn(slots_[j])->hash & mask_;
      bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (!between) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = 0;
    --count_;
  }

  std::size_t size() const { return count_; }

 private:
  static constexpr int kTagShift = 48;
  static constexpr uintptr_t kAddressMask = (uintptr_t{1} << kTagShift) - 1;
  static_assert(sizeof(uintptr_t) == 8, "slots keep a tag above a 48-bit address");

  uintptr_t TagOf(std::size_t hash) const { return tagged_ ? ((hash >> 32) & 0xFFFF) << kTagShift : 0; }
  SharedText::Entry* EntryIn(uintptr_t slot) const {
    return reinterpret_cast<SharedText::Entry*>(tagged_ ? slot & kAddressMask : slot);
  }

  void Place(SharedText::Entry* entry) {
    std::size_t i = entry->hash & mask_;
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = reinterpret_cast<uintptr_t>(entry) | TagOf(entry->hash);
  }

  void Rebuild(std::size_t slots) {
    std::vector<uintptr_t> old = std::move(slots_);
    const bool oldTagged = tagged_;
    slots_.assign(slots, 0);
    mask_ = slots_.size() - 1;
    for (uintptr_t slot : old) {
      if (slot != 0) Place(reinterpret_cast<SharedText::Entry*>(oldTagged ? slot & kAddressMask : slot));
    }
  }

  void Grow() { Rebuild(slots_.empty() ? 1024 : slots_.size() * 2); }

  // An address above 48 bits (not seen on today's systems) leaves no room
  // for the tag: the pool then compares every text it passes.
  void Untag() {
    for (uintptr_t& slot : slots_) slot = slot & kAddressMask;
    tagged_ = false;
  }

  std::vector<uintptr_t> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
  bool tagged_ = true;
};

// The pool is split by hash into shards, each with its own lock, so that
// the walk and the threads reading ahead of it seldom wait for each other.
constexpr std::size_t kShards = 16;

struct alignas(64) Shard {
  Pool pool;
};

// Never destroyed: texts held by static objects may outlive any other static.
Shard* Shards() {
  static Shard* shards = new Shard[kShards];
  return shards;
}

// The shard's pick uses the hash's high bits: the low ones pick the slot.
Pool& PoolFor(std::size_t hash) { return Shards()[(hash >> 56) % kShards].pool; }

}  // namespace

SharedText::SharedText(const char* text) {
  if (text != nullptr) *this = SharedText(std::string_view(text));
}

SharedText::SharedText(std::string_view text) {
  // Texts are NUL-terminated: whatever follows a NUL is not part of them.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  const std::size_t hash = std::hash<std::string_view>()(text);
  Pool& pool = PoolFor(hash);
  std::lock_guard held(pool.lock);
  if (Entry* found = pool.Find(text, hash)) {
    entry_ = found;
    entry_->refs.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  void* memory = std::malloc(sizeof(Entry) + text.size());
  if (memory == nullptr) throw std::bad_alloc();
  auto* entry = static_cast<Entry*>(memory);
  new (&entry->refs) std::atomic<uint32_t>(1);
  entry->length = static_cast<uint32_t>(text.size());
  entry->hash = hash;
  std::memcpy(entry->text, text.data(), text.size());
  entry->text[text.size()] = '\0';
  pool.Insert(entry);
  entry_ = entry;
}

SharedText::SharedText(const SharedText& other) : entry_(other.entry_) {
  if (entry_ != nullptr) entry_->refs.fetch_add(1, std::memory_order_relaxed);
}

SharedText& SharedText::operator=(const SharedText& other) {
  if (this != &other) {
    SharedText copy(other);
    *this = std::move(copy);
  }
  return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
  if (this != &other) {
    Release();
    entry_ = other.entry_;
    other.entry_ = nullptr;
  }
  return *this;
}

SharedText::~SharedText() { Release(); }

void SharedText::Release() {
  if (entry_ == nullptr) return;
  Entry* entry = entry_;
  entry_ = nullptr;
  // While another holder remains, dropping one reference touches only the
  // count. A count of 1 means this holder is the last one outside the pool;
  // only interning (under the lock) can add another, so that case goes
  // under the lock, where the count reaching 0 and the entry leaving the
  // pool are one step that no lookup can see half done.
  uint32_t refs = entry->refs.load(std::memory_order_relaxed);
  while (refs > 1) {
    if (entry->refs.compare_exchange_weak(refs, refs - 1, std::memory_order_release, std::memory_order_relaxed)) {
      return;
    }
  }
  Pool& pool = PoolFor(entry->hash);
  std::lock_guard held(pool.lock);
  if (entry->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  pool.Erase(entry);
  entry->refs.~atomic();
  std::free(entry);
}

const char* SharedText::c_str() const { return entry_ != nullptr ? entry_->text : nullptr; }

std::string_view SharedText::view() const {
  return entry_ != nullptr ? std::string_view(entry_->text, entry_->length) : std::string_view();
}

std::size_t SharedText::PoolSize() {
  std::size_t total = 0;
  for (std::size_t i = 0; i < kShards; ++i) {
    Pool& pool = Shards()[i].pool;
    std::lock_guard held(pool.lock);
    total += pool.size();
  }
  return total;
}

}  // namespace corvane::sitemodel
