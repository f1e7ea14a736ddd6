// Memory for tidy during one parse. Tidy makes a great many small
// allocations (nodes, attributes, short strings) and frees them all when its
// document is released; serving those from a pool that is emptied in one
// step is much cheaper than the general allocator, above all on the parse
// thread, whose own heap would otherwise shrink and grow again for every page.
// Small blocks tidy frees during the parse (a message's format buffers, the
// lexer's scratch) go on a free list of their size and are handed out again,
// so a page with one warning per item does not keep every buffer it ever used.
// Large blocks (the lexer's buffers) still come from malloc.
#pragma once

#include <tidy/tidy.h>

#include <array>
#include <cstddef>
#include <vector>

namespace corvane::parser {

class TidyPool {
 public:
  // Small blocks come in sizes of 16 bytes apart, each with a free list.
  static constexpr std::size_t kSizeClassCount = 1024;
  // Small blocks are carved from chunks of this size.
  static constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
  // Chunks kept by Reset for the next parse, unless set otherwise.
  static constexpr std::size_t kDefaultKeptBytes = std::size_t{8} << 20;

  TidyPool();
  ~TidyPool();
  TidyPool(const TidyPool&) = delete;
  TidyPool& operator=(const TidyPool&) = delete;

  // What tidyCreateWithAllocator takes.
  TidyAllocator* allocator() { return &allocator_.base; }

  // After tidyRelease: every block is given back; a few chunks are kept for
  // the next parse.
  void Reset();
  // How much Reset keeps (whole chunks, at most the bytes given).
  void SetKeptBytes(std::size_t bytes) { keptChunks_ = bytes / kChunkBytes; }
  std::size_t keptBytes() const { return keptChunks_ * kChunkBytes; }

  // Blocks from malloc that tidy still holds.
  std::size_t liveLargeBlocks() const { return largeCount_; }
  // Chunks held for small blocks.
  std::size_t chunks() const { return chunks_.size(); }
  // Small blocks freed and waiting to be handed out again.
  std::size_t freeSmallBlocks() const { return freeCount_; }

 private:
  struct Header;
  struct LargeBlock;
  static void* TIDY_CALL Alloc(TidyAllocator* self, std::size_t bytes);
  static void* TIDY_CALL Realloc(TidyAllocator* self, void* block, std::size_t bytes);
  static void TIDY_CALL Free(TidyAllocator* self, void* block);
  static void TIDY_CALL Panic(TidyAllocator* self, ctmbstr message);

  void* Allocate(std::size_t bytes);
  void* AllocateLarge(std::size_t bytes);
  void* Reallocate(void* block, std::size_t bytes);
  void Release(void* block);

  // Tidy hands back a pointer to base; owner leads back to the pool.
  struct PoolAllocator {
    TidyAllocator base;
    TidyPool* owner;
  };
  static const TidyAllocatorVtbl kTable;
  static TidyPool& Of(TidyAllocator* self) { return *reinterpret_cast<PoolAllocator*>(self)->owner; }

  PoolAllocator allocator_;
  std::vector<char*> chunks_;
  std::size_t chunk_ = 0;        // chunk being filled
  std::size_t used_ = 0;         // bytes used in it
  LargeBlock* large_ = nullptr;  // blocks from malloc, still held by tidy
  std::size_t largeCount_ = 0;
  // Freed small blocks by size, one list per 16 bytes of size.
  std::array<void*, kSizeClassCount> free_{};
  std::size_t freeCount_ = 0;
  std::size_t keptChunks_ = kDefaultKeptBytes / kChunkBytes;
};

}  // namespace corvane::parser
