// The memory of one parsed tree. Its blocks, attributes and texts are laid end
// to end in a few large chunks and go back together when the tree is freed:
// a page of many small elements then costs little more than its blocks, where
// one allocation per block, name and text would cost twice as much.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "parser/html_parser.h"

namespace corvane::parser {

class TreeArena {
 public:
  // Chunks start small, so that a short page takes little, and double up to a
  // limit; a text larger than a quarter of that gets a chunk of its own.
  static constexpr std::size_t kFirstChunkBytes = std::size_t{4} << 10;
  static constexpr std::size_t kLargestChunkBytes = std::size_t{1} << 20;

  TreeArena() = default;
  ~TreeArena();
  TreeArena(const TreeArena&) = delete;
  TreeArena& operator=(const TreeArena&) = delete;

  block* NewBlock();
  attribute* NewAttribute();
  // A copy of the bytes with a terminating NUL.
  char* CopyText(const char* text, std::size_t length);

  // Bytes taken from the system for the tree.
  std::size_t heldBytes() const { return held_; }

 private:
  void* Take(std::size_t bytes, std::size_t alignment);

  std::vector<char*> chunks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t nextChunkBytes_ = kFirstChunkBytes;
  std::size_t held_ = 0;
};

// Trees the parser made, known by their first block, so that HTMLFreeTree
// gives their arena back whole. Safe from any thread.
void AdoptTree(block* root, std::unique_ptr<TreeArena> arena);
// Frees the tree's arena and returns true when the parser made the tree.
bool FreeAdoptedTree(block* root);

}  // namespace corvane::parser
