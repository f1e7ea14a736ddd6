// A counter library that misbehaves on request, for tallon-stat's tests.
// FAKE_COUNTERS_MODE: "large" wants a buffer of 5000 bytes (answering 234
// below that), "overrun" reports more bytes than it was given, "garbage"
// returns an object whose lengths do not add up, "openfail" fails to open
// with status 5.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "counters/object_template.h"
#include "counters/perf_layout.h"
#include "counters/tallon.h"

namespace {

namespace counters = corvane::counters;

constexpr uint32_t kLargeObjectBytes = 5000;

std::string_view Mode() {
  const char* mode = std::getenv("FAKE_COUNTERS_MODE");
  return mode ? mode : "";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t OpenWwwPerformanceData(const wchar_t*) {
  return Mode() == "openfail" ? 5 : 0;
}

extern "C" __attribute__((visibility("default"))) uint32_t CollectWwwPerformanceData(const wchar_t*, void** data,
                                                                                     uint32_t* bytes,
                                                                                     uint32_t* objects) {
  const uint32_t wanted = Mode() == "large" ? kLargeObjectBytes : counters::kObjectBytes;
  if (*bytes < wanted) {
    *bytes = 0;
    *objects = 0;
    return counters::kStatusMoreData;
  }
  auto* out = static_cast<uint8_t*>(*data);
  counters::ObjectTemplate object;
  object.SetTitleIndexes(900, 901);
  std::memcpy(out, object.bytes(), counters::kDefinitionBytes);
  counters::WriteCounterBlock(out + counters::kDefinitionBytes, 42, 2048);
  if (Mode() == "large") {
    counters::StoreLe32(out + counters::kObjTotalByteLength, kLargeObjectBytes);
    counters::StoreLe32(out + counters::kDefinitionBytes, kLargeObjectBytes - counters::kDefinitionBytes);
  }
  if (Mode() == "garbage") counters::StoreLe32(out + counters::kObjHeaderLength, 4);
  *bytes = Mode() == "overrun" ? *bytes + 1 : wanted;
  *objects = 1;
  *data = out + wanted;
  return 0;
}

extern "C" __attribute__((visibility("default"))) uint32_t CloseWwwPerformanceData(void) { return 0; }
