/*
 * Loads a counter library at run time and collects from it as a performance monitor would.
 * FindDefaultLibrary picks a path, Load opens it and looks up the exports, and Open, Collect and
 * Close call through the pointers found, so Load must have answered true first. Collect reuses one
 * buffer for the object's life. A failed collection shows in the status or in the error text, so a
 * caller has to look at both.
 */
#include "counters/counter_host.h"

#include <dlfcn.h>

#include "counters/bus_error_guard.h"
#include "counters/perf_layout.h"

#ifndef TALLON_INSTALL_LIBDIR
#define TALLON_INSTALL_LIBDIR "/usr/local/lib"
#endif
#ifndef TALLON_RELATIVE_LIBDIR
// With this default the second candidate equals the first; a build that sets another directory,
// such as lib64, makes them differ.
#define TALLON_RELATIVE_LIBDIR "lib"
#endif
#ifndef TALLON_LIBRARY_FILE
#define TALLON_LIBRARY_FILE "libtallon.so.1"
#endif

namespace corvane::counters {

// The library by its versioned name, which the run-time package holds: the
// unversioned link comes only with the development files.
std::vector<std::filesystem::path> DefaultLibraryCandidates(const std::filesystem::path& programDir) {
  return {programDir / ".." / "lib" / TALLON_LIBRARY_FILE,
          programDir / ".." / TALLON_RELATIVE_LIBDIR / TALLON_LIBRARY_FILE,
          std::filesystem::path(TALLON_INSTALL_LIBDIR) / TALLON_LIBRARY_FILE};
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
  // Load keeps the handle even when an export is missing, so that case is released here too.
  if (handle_ != nullptr) dlclose(handle_);
}

bool LoadedCounterLibrary::Load(const std::filesystem::path& path, std::string& error) {
  // A path without a slash would be searched for on the loader's path instead.
  const std::string name = path.has_parent_path() ? path.string() : "./" + path.string();
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a collection.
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
    error = path.string() +
            " does not export OpenWwwPerformanceData, CollectWwwPerformanceData and "
            "CloseWwwPerformanceData";
    return false;
  }
  return true;
}

uint32_t LoadedCounterLibrary::Open() { return open_(nullptr); }

uint32_t LoadedCounterLibrary::Close() { return close_(); }

Collection LoadedCounterLibrary::Collect(const std::wstring& valueName, std::string& error) {
  Collection result;
  // Each pass fills a fresh Call, because the library may change the pointer and the byte count,
  // and a resize can move the buffer.
  for (;;) {
    // The library reads the server's block through its mapping; a block
    // cut short between the monitor's look at it and this read must end
    // the collection, not the monitor.
    struct Call {
      CollectWwwPerformanceDataFn collect;
      const wchar_t* valueName;
      void* data;
      uint32_t bytes;
      uint32_t objects;
      uint32_t status;
    } call{collect_, valueName.c_str(), buffer_.data(), static_cast<uint32_t>(buffer_.size()), 0, 0};
    const bool finished = ReadGuardedAgainstBusError(
        [](void* context) {
          auto* c = static_cast<Call*>(context);
          c->status = c->collect(c->valueName, &c->data, &c->bytes, &c->objects);
        },
        &call);
    if (!finished) {
      error = "the counter block was cut short while it was read";
      result.status = kStatusSuccess;
      return result;
    }
    result.status = call.status;
    uint32_t bytes = call.bytes;
    const uint32_t objects = call.objects;
    // The buffer grows from 1024 bytes to 16 MiB in at most 14 doublings; at that size a 234 goes
    // back to the caller as the status.
    if (result.status == kStatusMoreData && buffer_.size() < kLargestBufferBytes) {
      buffer_.resize(buffer_.size() * 2);
      continue;
    }
    if (result.status != kStatusSuccess) return result;
    // The count comes from the library, so it is checked before it becomes the end of the copy,
    // which would otherwise run past the buffer.
    if (bytes > buffer_.size()) {
      error =
          "the library reported " + std::to_string(bytes) + " bytes in a buffer of " + std::to_string(buffer_.size());
      return result;
    }
    result.objectCount = objects;
    result.data.assign(buffer_.begin(), buffer_.begin() + bytes);
    return result;
  }
}

}  // namespace corvane::counters
