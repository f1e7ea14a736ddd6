#include "counters/counter_host.h"

#include <dlfcn.h>

#include "counters/perf_layout.h"

#ifndef TALLON_INSTALL_LIBDIR
#define TALLON_INSTALL_LIBDIR "/usr/local/lib"
#endif

namespace tallon {

std::vector<std::filesystem::path> DefaultLibraryCandidates(const std::filesystem::path& programDir) {
  return {programDir / ".." / "lib" / "libtallon.so",
          std::filesystem::path(TALLON_INSTALL_LIBDIR) / "libtallon.so"};
}

std::filesystem::path FindDefaultLibrary(const std::filesystem::path& programDir) {
  const auto candidates = DefaultLibraryCandidates(programDir);
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.lexically_normal();
  }
  return candidates.back();  // let the load say that it is missing
}

LoadedCounterLibrary::~LoadedCounterLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool LoadedCounterLibrary::Load(const std::filesystem::path& path, std::string& error) {
  // A path without a slash would be searched for on the loader's path instead.
  const std::string name = path.has_parent_path() ? path.string() : "./" + path.string();
  handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error = "cannot load " + path.string() + ": " + (why ? why : "unknown error");
    return false;
  }
  open_ = reinterpret_cast<OpenWwwPerformanceDataFn>(dlsym(handle_, "OpenWwwPerformanceData"));
  collect_ = reinterpret_cast<CollectWwwPerformanceDataFn>(dlsym(handle_, "CollectWwwPerformanceData"));
  close_ = reinterpret_cast<CloseWwwPerformanceDataFn>(dlsym(handle_, "CloseWwwPerformanceData"));
  if (open_ == nullptr || collect_ == nullptr || close_ == nullptr) {
    error = path.string() + " does not export OpenWwwPerformanceData, CollectWwwPerformanceData and "
            "CloseWwwPerformanceData";
    return false;
  }
  return true;
}

uint32_t LoadedCounterLibrary::Open() { return open_(nullptr); }

uint32_t LoadedCounterLibrary::Close() { return close_(); }

Collection LoadedCounterLibrary::Collect(const std::wstring& valueName, std::string& error) {
  Collection result;
  for (;;) {
    void* data = buffer_.data();
    uint32_t bytes = static_cast<uint32_t>(buffer_.size());
    uint32_t objects = 0;
    result.status = collect_(valueName.c_str(), &data, &bytes, &objects);
    if (result.status == kStatusMoreData && buffer_.size() < kLargestBufferBytes) {
      buffer_.resize(buffer_.size() * 2);
      continue;
    }
    if (result.status != kStatusSuccess) return result;
    if (bytes > buffer_.size()) {
      error = "the library reported " + std::to_string(bytes) + " bytes in a buffer of " +
              std::to_string(buffer_.size());
      return result;
    }
    result.objectCount = objects;
    result.data.assign(buffer_.begin(), buffer_.begin() + bytes);
    return result;
  }
}

}  // namespace tallon
