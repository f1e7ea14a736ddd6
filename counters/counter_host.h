// The performance library's part, played by tallon-stat: load a counter
// library, open it, collect into a buffer that grows on demand, close it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "counters/tallon.h"

namespace corvane::counters {

// Where tallon-stat looks for libtallon.so.1: next to the program (../lib in
// the build tree, the libdir of the installation it belongs to), then the
// install libdir.
std::vector<std::filesystem::path> DefaultLibraryCandidates(const std::filesystem::path& programDir);
std::filesystem::path FindDefaultLibrary(const std::filesystem::path& programDir);

struct Collection {
  uint32_t status = 0;
  uint32_t objectCount = 0;
  std::vector<uint8_t> data;  // the bytes the library reported
};

class LoadedCounterLibrary {
 public:
  LoadedCounterLibrary() = default;
  ~LoadedCounterLibrary();
  LoadedCounterLibrary(const LoadedCounterLibrary&) = delete;
  LoadedCounterLibrary& operator=(const LoadedCounterLibrary&) = delete;

  // dlopen and the three entry points; false with `error` set.
  bool Load(const std::filesystem::path& path, std::string& error);

  uint32_t Open();
  // Collects once, growing the buffer while the library answers 234. A
  // library that reports more bytes than it was given answers `error`.
  Collection Collect(const std::wstring& valueName, std::string& error);
  uint32_t Close();

 private:
  void* handle_ = nullptr;
  OpenWwwPerformanceDataFn open_ = nullptr;
  CollectWwwPerformanceDataFn collect_ = nullptr;
  CloseWwwPerformanceDataFn close_ = nullptr;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kInitialBufferBytes);
  static constexpr size_t kInitialBufferBytes = 1024;
  static constexpr size_t kLargestBufferBytes = size_t{16} << 20;
};

}  // namespace corvane::counters
