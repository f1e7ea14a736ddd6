/*
 * Opens and maps the shared counter block for reading, with failures given as Win32 statuses.
 * OpenBlock must succeed before MapBlock, and the counts may be read only while mapped() is true,
 * since Load does not check the pointer.
 */
#include "counters/counter_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::counters {
namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorTooManyOpenFiles = 4;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorInvalidData = 13;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorFilenameTooLong = 206;

}  // namespace

uint32_t StatusFromErrno(int error) {
  switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EINVAL: return kErrorInvalidParameter;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    // Never 0, because 0 means success to the callers.
    default: return kErrorGenFailure;
  }
}

uint32_t CounterBlockView::OpenBlock() {
  // Drops an earlier mapping, so the same view can be opened again to reach a block that has been
  // replaced.
  Close();
  fd_ = ::shm_open(kCounterBlockName, O_RDONLY | O_CLOEXEC, 0);
  return fd_ < 0 ? StatusFromErrno(errno) : 0;
}

uint32_t CounterBlockView::MapBlock() {
  struct stat st {};
  uint32_t status = 0;
  if (::fstat(fd_, &st) != 0) {
    status = StatusFromErrno(errno);
  } else if (st.st_size < static_cast<off_t>(kCounterBlockMinBytes)) {
    status = kErrorInvalidData;  // reading both counts would run past the mapping
  } else {
    void* view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) {
      status = StatusFromErrno(errno);
    } else {
      view_ = view;
      length_ = static_cast<size_t>(st.st_size);
    }
  }
  // Closing waits until the status is taken, as munmap and close may change errno.
  if (status != 0) Close();
  return status;
}

// Resetting the fields makes a second call harmless, such as the destructor's after a failed
// MapBlock.
void CounterBlockView::Close() {
  if (view_ != nullptr) ::munmap(view_, length_);
  view_ = nullptr;
  length_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace corvane::counters
