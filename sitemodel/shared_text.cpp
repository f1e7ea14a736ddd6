#include "sitemodel/shared_text.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace corvane {

struct SharedText::Entry {
  std::atomic<uint32_t> refs;
  uint32_t length;
  char text[1];  // length + 1 bytes, NUL-terminated
};

namespace {

struct Pool {
  std::mutex mutex;
  std::unordered_map<std::string_view, SharedText::Entry*>* entries =
      new std::unordered_map<std::string_view, SharedText::Entry*>();
};

// Never destroyed: texts held by static objects may outlive any other static.
Pool& ThePool() {
  static Pool* pool = new Pool();
  return *pool;
}

}  // namespace

SharedText::SharedText(const char* text) {
  if (text != nullptr) *this = SharedText(std::string_view(text));
}

SharedText::SharedText(std::string_view text) {
  // Texts are NUL-terminated: whatever follows a NUL is not part of them.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  if (auto it = pool.entries->find(text); it != pool.entries->end()) {
    entry_ = it->second;
    entry_->refs.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  void* memory = std::malloc(sizeof(Entry) + text.size());
  if (memory == nullptr) throw std::bad_alloc();
  auto* entry = static_cast<Entry*>(memory);
  new (&entry->refs) std::atomic<uint32_t>(1);
  entry->length = static_cast<uint32_t>(text.size());
  std::memcpy(entry->text, text.data(), text.size());
  entry->text[text.size()] = '\0';
  pool.entries->emplace(std::string_view(entry->text, text.size()), entry);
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
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  if (entry->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  pool.entries->erase(std::string_view(entry->text, entry->length));
  entry->refs.~atomic();
  std::free(entry);
}

const char* SharedText::c_str() const { return entry_ != nullptr ? entry_->text : nullptr; }

std::string_view SharedText::view() const {
  return entry_ != nullptr ? std::string_view(entry_->text, entry_->length) : std::string_view();
}

std::size_t SharedText::PoolSize() {
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  return pool.entries->size();
}

}  // namespace corvane
