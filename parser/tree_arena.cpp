/*
 * Hands out one tree's memory by moving a pointer through malloc'ed chunks; no piece goes back
 * singly, and the destructor frees all chunks. A global map under a mutex ties a finished tree's
 * first block to its arena: AdoptTree hands the arena over, and FreeAdoptedTree takes it out and
 * drops it. The arena itself has no lock.
 */
#include "parser/tree_arena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace corvane::parser {

TreeArena::~TreeArena() {
  for (char* chunk : chunks_) std::free(chunk);
}

void* TreeArena::Take(std::size_t bytes, std::size_t alignment) {
  auto aligned = [alignment](char* at) {
    auto address = reinterpret_cast<std::uintptr_t>(at);
    return reinterpret_cast<char*>((address + alignment - 1) & ~(std::uintptr_t{alignment} - 1));
  };
  if (next_ != nullptr) {
    char* start = aligned(next_);
    if (start <= end_ && bytes <= static_cast<std::size_t>(end_ - start)) {
      next_ = start + bytes;
      return start;
    }
  }
  std::size_t size = nextChunkBytes_;
  if (bytes + alignment > kLargestChunkBytes / 4) {
    // Alone in its chunk: the chunk being filled stays the one to fill.
    char* own = static_cast<char*>(std::malloc(bytes + alignment));
    if (own == nullptr) throw std::bad_alloc();
    chunks_.push_back(own);
    held_ += bytes + alignment;
    return aligned(own);
  }
  while (size < bytes + alignment) size *= 2;
  char* chunk = static_cast<char*>(std::malloc(size));
  if (chunk == nullptr) throw std::bad_alloc();
  chunks_.push_back(chunk);
  held_ += size;
  // With 4096 next, a request of 6000 bytes gets a chunk of 8192, but this value doubles just
  // once, to 8192.
  if (nextChunkBytes_ < kLargestChunkBytes) nextChunkBytes_ *= 2;
  char* start = aligned(chunk);
  next_ = start + bytes;
  end_ = chunk + size;
  return start;
}

// Built in place and never destroyed, since the arena frees only raw chunks: a block must not own
// memory of its own.
block* TreeArena::NewBlock() { return new (Take(sizeof(block), alignof(block))) block; }

attribute* TreeArena::NewAttribute() { return new (Take(sizeof(attribute), alignof(attribute))) attribute; }

char* TreeArena::CopyText(const char* text, std::size_t length) {
  auto* copy = static_cast<char*>(Take(length + 1, 1));
  if (length > 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

namespace {
std::mutex g_treesLock;
// Never destroyed: a tree may still be freed while the program exits.
std::unordered_map<const block*, std::unique_ptr<TreeArena>>& Trees() {
  static auto* trees = new std::unordered_map<const block*, std::unique_ptr<TreeArena>>;
  return *trees;
}
}  // namespace

void AdoptTree(block* root, std::unique_ptr<TreeArena> arena) {
  // Without a root there is no key to find the arena by, so it is freed on return.
  if (root == nullptr) return;
  std::lock_guard<std::mutex> hold(g_treesLock);
  Trees()[root] = std::move(arena);
}

bool FreeAdoptedTree(block* root) {
  std::unique_ptr<TreeArena> arena;
  {
    std::lock_guard<std::mutex> hold(g_treesLock);
    auto found = Trees().find(root);
    // A root that was never adopted, or was already freed, is left untouched and reported as
    // false.
    if (found == Trees().end()) return false;
    arena = std::move(found->second);
    Trees().erase(found);
  }
  return true;  // the arena goes back here, outside the lock
}

}  // namespace corvane::parser
