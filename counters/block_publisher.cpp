/*
 * Publishes two counts through a writable mapping of a named shared memory block. Create and
 * Attach differ only in how they open the block; both pass the descriptor to MapOpened, which maps
 * the size it finds. Set, Add, Count and Bytes then reach the mapping through Slot. The destructor
 * drops the mapping but leaves the name, which lasts until Remove.
 */
#include "counters/block_publisher.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "counters/counter_block.h"

namespace corvane::counters {
namespace {

// Reads errno, so it must be called before close or another call that may change it.
std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

PublishedBlock::~PublishedBlock() {
  if (view_ != nullptr) munmap(view_, length_);
}

bool PublishedBlock::Create(std::string& error, size_t bytes) {
  const int fd = shm_open(kCounterBlockName, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = SystemError("cannot create the counter block");
    return false;
  }
  struct stat st {};
  // Only an empty block is sized. The new bytes are zero, so both counts start at 0, while a block
  // already in use keeps its counts.
  if (fstat(fd, &st) == 0 && st.st_size == 0 && ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    error = SystemError("cannot size the counter block");
    close(fd);
    return false;
  }
  return MapOpened(fd, error);
}

bool PublishedBlock::Attach(std::string& error) {
  const int fd = shm_open(kCounterBlockName, O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    error = SystemError("cannot open the counter block");
    return false;
  }
  return MapOpened(fd, error);
}

// Takes over the descriptor and closes it on every path.
bool PublishedBlock::MapOpened(int fd, std::string& error) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = SystemError("cannot read the counter block's size");
    close(fd);
    return false;
  }
  length_ = static_cast<size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty block counts as opened but stays unmapped.
  if (length_ > 0) {
    void* view = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
      error = SystemError("cannot map the counter block");
      close(fd);
      return false;
    }
    view_ = view;
  }
  close(fd);  // the mapping stays valid without the descriptor
  return true;
}

// Gives null when the count does not fit in the mapping; writers then skip it and readers answer
// 0. In a block of 6 bytes the first count fits, but the second needs 4 + 4 = 8.
uint32_t* PublishedBlock::Slot(size_t index) const {
  const size_t offset = index == 0 ? kCountOffset : kBytesOffset;
  if (view_ == nullptr || length_ < offset + sizeof(uint32_t)) return nullptr;
  return reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(view_) + offset);
}

void PublishedBlock::Set(uint32_t count, uint32_t bytes) {
  if (uint32_t* slot = Slot(0)) __atomic_store_n(slot, count, __ATOMIC_RELAXED);
  if (uint32_t* slot = Slot(1)) __atomic_store_n(slot, bytes, __ATOMIC_RELAXED);
}

// The atomic add loses no update when several processes add at once. A count wraps at 32 bits:
// 4294967295 plus 1 gives 0.
void PublishedBlock::Add(uint32_t count, uint32_t bytes) {
  if (uint32_t* slot = Slot(0)) __atomic_fetch_add(slot, count, __ATOMIC_RELAXED);
  if (uint32_t* slot = Slot(1)) __atomic_fetch_add(slot, bytes, __ATOMIC_RELAXED);
}

uint32_t PublishedBlock::Count() const {
  const uint32_t* slot = Slot(0);
  return slot ? __atomic_load_n(slot, __ATOMIC_RELAXED) : 0;
}

uint32_t PublishedBlock::Bytes() const {
  const uint32_t* slot = Slot(1);
  return slot ? __atomic_load_n(slot, __ATOMIC_RELAXED) : 0;
}

bool PublishedBlock::Remove(std::string& error) {
  // A name that is already gone counts as removed, so the call can be repeated.
  if (shm_unlink(kCounterBlockName) != 0 && errno != ENOENT) {
    error = SystemError("cannot remove the counter block");
    return false;
  }
  return true;
}

}  // namespace corvane::counters
