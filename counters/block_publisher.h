// The server's side of the shared counter block: create it, store and add
// to the two counts, remove it. Used by tallon-publish and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::counters {

class PublishedBlock {
 public:
  PublishedBlock() = default;
  ~PublishedBlock();
  PublishedBlock(const PublishedBlock&) = delete;
  PublishedBlock& operator=(const PublishedBlock&) = delete;

  // Opens the block, creating it with `bytes` bytes (mode 0644) when it does
  // not exist; an existing block keeps its size. false with `error` set.
  bool Create(std::string& error, size_t bytes = 8);
  // Opens an existing block for writing.
  bool Attach(std::string& error);

  void Set(uint32_t count, uint32_t bytes);
  void Add(uint32_t count, uint32_t bytes);
  uint32_t Count() const;
  uint32_t Bytes() const;
  size_t size() const { return length_; }

  // Removes the block's name; readers that mapped it keep their mapping.
  static bool Remove(std::string& error);

 private:
  bool MapOpened(int fd, std::string& error);
  uint32_t* Slot(size_t index) const;

  void* view_ = nullptr;
  size_t length_ = 0;
};

}  // namespace corvane::counters
