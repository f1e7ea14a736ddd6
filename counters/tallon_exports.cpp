#include "counters/counter_library.h"
#include "counters/tallon.h"

#define TALLON_EXPORT __attribute__((visibility("default")))

namespace {

// Constructed at load, so a collection never pays for a first-use check.
corvane::counters::CounterLibrary g_library;

}  // namespace

extern "C" TALLON_EXPORT uint32_t OpenWwwPerformanceData(const wchar_t* /*deviceNames*/) { return g_library.Open(); }

extern "C" TALLON_EXPORT uint32_t CollectWwwPerformanceData(const wchar_t* valueName, void** data, uint32_t* byteCount,
                                                            uint32_t* objectCount) {
  return g_library.Collect(valueName, data, byteCount, objectCount);
}

extern "C" TALLON_EXPORT uint32_t CloseWwwPerformanceData(void) { return g_library.Close(); }
