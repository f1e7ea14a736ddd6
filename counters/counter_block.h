// The server's shared counter block, mapped read-only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::counters {

inline constexpr const char* kCounterBlockName = "/WWW_COUNTER_BLOCK";
// The two 32-bit counts the library reads; a shorter block cannot be reported.
inline constexpr size_t kCounterBlockMinBytes = 8;
inline constexpr size_t kCountOffset = 0;
inline constexpr size_t kBytesOffset = 4;

// Win32 status for an errno value.
uint32_t StatusFromErrno(int error);

class CounterBlockView {
 public:
  CounterBlockView() = default;
  ~CounterBlockView() { Close(); }
  CounterBlockView(const CounterBlockView&) = delete;
  CounterBlockView& operator=(const CounterBlockView&) = delete;

  // Opens the block by name for reading. 0 or the failure's status.
  uint32_t OpenBlock();
  // Maps the whole block. 0 or the failure's status; on failure the block is closed.
  uint32_t MapBlock();
  void Close();

  bool mapped() const { return view_ != nullptr; }

  // Each count is one aligned 32-bit read; the server may be writing meanwhile.
  uint32_t Count() const { return Load(kCountOffset); }
  uint32_t Bytes() const { return Load(kBytesOffset); }

 private:
  uint32_t Load(size_t offset) const {
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(view_) + offset),
                           __ATOMIC_RELAXED);
  }

  int fd_ = -1;
  void* view_ = nullptr;
  size_t length_ = 0;
};

}  // namespace corvane::counters
