#include "parser/tidy_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvane {

namespace {
constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
constexpr std::size_t kLargeBytes = std::size_t{16} << 10;  // and above: malloc
constexpr std::size_t kKeptChunks = 32;                     // 8 MiB kept between parses
constexpr std::size_t kAlign = 16;

static_assert(kLargeBytes / kAlign <= TidyPool::kSizeClassCount, "a small block's size has no free list");

constexpr std::size_t Rounded(std::size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

[[noreturn]] void OutOfMemory() {
  std::fputs("out of memory while parsing a page\n", stderr);
  std::abort();
}
}  // namespace

// Placed before every block; large blocks are linked so that Reset can give
// back any that tidy did not.
struct alignas(16) TidyPool::Header {
  std::size_t bytes;
  bool large;
  Header* previous;
  Header* next;
};

// alignas(16) keeps the blocks after the header 16-byte aligned.

const TidyAllocatorVtbl TidyPool::kTable = {&TidyPool::Alloc, &TidyPool::Realloc, &TidyPool::Free, &TidyPool::Panic};

TidyPool::TidyPool() {
  allocator_.base.vtbl = &kTable;
  allocator_.owner = this;
}

TidyPool::~TidyPool() {
  Reset();
  for (char* chunk : chunks_) std::free(chunk);
}

void* TidyPool::Allocate(std::size_t bytes) {
  std::size_t need = sizeof(Header) + Rounded(bytes == 0 ? 1 : bytes);
  if (need >= kLargeBytes) return AllocateLarge(bytes);
  Header*& reused = free_[(need - sizeof(Header)) / kAlign];
  if (reused != nullptr) {
    Header* header = reused;
    reused = header->next;
    --freeCount_;
    return header + 1;
  }
  if (chunk_ >= chunks_.size() || used_ + need > kChunkBytes) {
    if (chunk_ < chunks_.size()) ++chunk_;
    if (chunk_ == chunks_.size()) {
      char* chunk = static_cast<char*>(std::aligned_alloc(kAlign, kChunkBytes));
      if (chunk == nullptr) OutOfMemory();
      chunks_.push_back(chunk);
    }
    used_ = 0;
  }
  auto* header = reinterpret_cast<Header*>(chunks_[chunk_] + used_);
  used_ += need;
  header->bytes = need - sizeof(Header);
  header->large = false;
  return header + 1;
}

void* TidyPool::AllocateLarge(std::size_t bytes) {
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
  if (header == nullptr) OutOfMemory();
  header->bytes = bytes;
  header->large = true;
  header->previous = nullptr;
  header->next = large_;
  if (large_ != nullptr) large_->previous = header;
  large_ = header;
  ++largeCount_;
  return header + 1;
}

void TidyPool::Release(void* block) {
  if (block == nullptr) return;
  Header* header = static_cast<Header*>(block) - 1;
  if (!header->large) {
    // Kept for the next block of its size; the chunks go back in Reset.
    Header*& list = free_[header->bytes / kAlign];
    header->next = list;
    list = header;
    ++freeCount_;
    return;
  }
  if (header->previous != nullptr) header->previous->next = header->next;
  else large_ = header->next;
  if (header->next != nullptr) header->next->previous = header->previous;
  --largeCount_;
  std::free(header);
}

void* TidyPool::Reallocate(void* block, std::size_t bytes) {
  if (block == nullptr) return Allocate(bytes);
  Header* header = static_cast<Header*>(block) - 1;
  if (bytes <= header->bytes && !header->large) return block;
  void* moved = Allocate(bytes);
  std::memcpy(moved, block, header->bytes < bytes ? header->bytes : bytes);
  Release(block);
  return moved;
}

void TidyPool::Reset() {
  while (large_ != nullptr) Release(large_ + 1);
  while (chunks_.size() > kKeptChunks) {
    std::free(chunks_.back());
    chunks_.pop_back();
  }
  chunk_ = 0;
  used_ = 0;
  free_.fill(nullptr);
  freeCount_ = 0;
}

void* TIDY_CALL TidyPool::Alloc(TidyAllocator* self, std::size_t bytes) {
  return Of(self).Allocate(bytes);
}
void* TIDY_CALL TidyPool::Realloc(TidyAllocator* self, void* block, std::size_t bytes) {
  return Of(self).Reallocate(block, bytes);
}
void TIDY_CALL TidyPool::Free(TidyAllocator* self, void* block) { Of(self).Release(block); }
void TIDY_CALL TidyPool::Panic(TidyAllocator*, ctmbstr message) {
  std::fprintf(stderr, "the page parser failed: %s\n", message ? message : "");
  std::abort();
}


}  // namespace corvane
