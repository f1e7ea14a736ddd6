// The counter library loaded into a child process of its own, driven over a
// pipe. The library keeps process-wide state; a fresh child per test gives a
// fresh library, and the parent asserts on what the child answers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testsupport/test_support.h"

namespace corvane::counters::testing {

inline constexpr uint8_t kUntouched = 0xAB;  // fills collection buffers before each call

struct CollectReply {
  uint32_t status = 0;
  uint32_t byteCount = 0;
  uint32_t objectCount = 0;
  int64_t advanced = 0;      // how far the library moved the data pointer
  uint64_t allocations = 0;  // heap allocations made during the call
  std::vector<uint8_t> buffer;
};

class LibraryProcess {
 public:
  // Forks; the child loads `library` (the environment is inherited, so set
  // CORVANE_REGISTRY and TALLON_EVENT_LOG first).
  explicit LibraryProcess(const std::filesystem::path& library);
  ~LibraryProcess();
  LibraryProcess(const LibraryProcess&) = delete;
  LibraryProcess& operator=(const LibraryProcess&) = delete;

  // Empty when the child loaded the library, else why not.
  const std::string& loadError() const { return loadError_; }

  uint32_t Open();
  uint32_t Close();
  // `valueName` none passes a null pointer.
  CollectReply Collect(const std::optional<std::wstring>& valueName, uint32_t bufferBytes = 256);

  // Whether the child has the shared counter block mapped for reading.
  bool BlockMapped() const;

 private:
  void Send(const void* data, size_t size);
  void Receive(void* data, size_t size);
  uint32_t Simple(uint32_t op);

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string loadError_;
};

// The build tree: $CORVANE_BUILD_DIR, else the folder above this test
// program's bin/ (so the tests also run outside CTest).
std::filesystem::path BuildTree();
// The built libtallon.so.
std::filesystem::path BuiltLibrary();
using corvane::testing::BuiltProgram;

}  // namespace corvane::counters::testing
