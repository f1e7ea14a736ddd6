/*
 * Serves tidy's memory calls: the static callbacks find their pool and pass the call on. A small
 * request takes a freed block of its size if there is one, otherwise the next bytes of the current
 * chunk; a larger one goes to malloc and onto a linked list. The header before a block tells
 * Release and Reallocate which kind it is. Reset frees the large blocks, trims the chunks and
 * rewinds, after which no earlier block may be used.
 */
#include "parser/tidy_pool.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvane::parser {

namespace {
constexpr std::size_t kLargeBytes = std::size_t{16} << 10;  // and above: malloc
constexpr std::size_t kAlign = 16;

// The 16 header bytes count towards the limit, so the largest small size is 16352, with list index
// 1022.
static_assert(kLargeBytes / kAlign <= TidyPool::kSizeClassCount, "a small block's size has no free list");

// Rounds up to a multiple of 16: 33 and 40 both become 48, and so share a free list.
constexpr std::size_t Rounded(std::size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

[[noreturn]] void OutOfMemory() {
  std::fputs("out of memory while parsing a page\n", stderr);
  std::abort();
}
}  // namespace

// Placed before every block: 16 bytes, so the block after it stays 16-byte
// aligned and tidy's many small nodes and strings carry little overhead.
struct alignas(16) TidyPool::Header {
  std::size_t bytes;
  std::size_t large;
};

// A block from malloc also carries links, so that Reset can give back any
// that tidy did not.
struct alignas(16) TidyPool::LargeBlock {
  LargeBlock* previous;
  LargeBlock* next;
  Header header;
};

namespace {
// A freed small block holds the link to the next free one of its size.
void*& FreeLink(void* block) { return *static_cast<void**>(block); }
}  // namespace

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
  // A request for zero bytes still gets 16, enough to hold the free link later.
  std::size_t size = Rounded(bytes == 0 ? 1 : bytes);
  std::size_t need = sizeof(Header) + size;
  if (need >= kLargeBytes) return AllocateLarge(bytes);
  void*& reused = free_[size / kAlign];
  if (reused != nullptr) {
    void* block = reused;
    reused = FreeLink(block);
    --freeCount_;
    return block;
  }
  // The rest of a full chunk stays unused until Reset. A chunk kept from an earlier parse is taken
  // before a new one is allocated.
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
  header->bytes = size;
  header->large = 0;
  return header + 1;
}

void* TidyPool::AllocateLarge(std::size_t bytes) {
  auto* large = static_cast<LargeBlock*>(std::malloc(sizeof(LargeBlock) + bytes));
  if (large == nullptr) OutOfMemory();
  large->header.bytes = bytes;
  large->header.large = 1;
  large->previous = nullptr;
  large->next = large_;
  if (large_ != nullptr) large_->previous = large;
  large_ = large;
  ++largeCount_;
  return large + 1;
}

void TidyPool::Release(void* block) {
  if (block == nullptr) return;
  Header* header = static_cast<Header*>(block) - 1;
  if (header->large == 0) {
    // Kept for the next block of its size; the chunks go back in Reset.
    void*& list = free_[header->bytes / kAlign];
    FreeLink(block) = list;
    list = block;
    ++freeCount_;
    return;
  }
  static_assert(sizeof(LargeBlock) == offsetof(LargeBlock, header) + sizeof(Header),
                "a large block's header sits right before its bytes");
  auto* large = reinterpret_cast<LargeBlock*>(reinterpret_cast<char*>(header) - offsetof(LargeBlock, header));
  if (large->previous != nullptr) large->previous->next = large->next;
  else large_ = large->next;
  if (large->next != nullptr) large->next->previous = large->previous;
  --largeCount_;
  std::free(large);
}

void* TidyPool::Reallocate(void* block, std::size_t bytes) {
  if (block == nullptr) return Allocate(bytes);
  Header* header = static_cast<Header*>(block) - 1;
  // A small block stays in place while its rounded size suffices: one requested with 33 bytes can
  // grow to 48. A large block moves even when it shrinks.
  if (bytes <= header->bytes && header->large == 0) return block;
  void* moved = Allocate(bytes);
  std::memcpy(moved, block, header->bytes < bytes ? header->bytes : bytes);
  // Must follow the copy, because Release writes a link into the old block or frees it.
  Release(block);
  return moved;
}

void TidyPool::Reset() {
  while (large_ != nullptr) Release(large_ + 1);
  while (chunks_.size() > keptChunks_) {
    std::free(chunks_.back());
    chunks_.pop_back();
  }
  chunk_ = 0;
  used_ = 0;
  // Old entries point into chunks that were freed or will be refilled from the start, so keeping
  // them would hand out the same memory twice.
  free_.fill(nullptr);
  freeCount_ = 0;
}

void* TIDY_CALL TidyPool::Alloc(TidyAllocator* self, std::size_t bytes) { return Of(self).Allocate(bytes); }
void* TIDY_CALL TidyPool::Realloc(TidyAllocator* self, void* block, std::size_t bytes) {
  return Of(self).Reallocate(block, bytes);
}
void TIDY_CALL TidyPool::Free(TidyAllocator* self, void* block) { Of(self).Release(block); }
void TIDY_CALL TidyPool::Panic(TidyAllocator*, ctmbstr message) {
  std::fprintf(stderr, "the page parser failed: %s\n", message ? message : "");
  std::abort();
}

}  // namespace corvane::parser
