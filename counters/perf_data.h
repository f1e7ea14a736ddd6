// Reading the performance data a counter library returns, as a monitoring
// tool does: objects, their counter definitions and the counter values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::counters {

struct PerfCounter {
  uint32_t nameIndex = 0;
  uint32_t helpIndex = 0;
  uint32_t type = 0;
  uint32_t size = 0;
  uint64_t value = 0;
};

struct PerfObject {
  uint32_t nameIndex = 0;
  uint32_t helpIndex = 0;
  uint32_t detailLevel = 0;
  bool hasInstances = false;  // values of instance objects are not read
  std::vector<PerfCounter> counters;
};

// Parses `objectCount` objects from the first `length` bytes of `data`.
// Every length and offset is checked against the bytes returned; on a fault
// the answer is false and `error` says what is wrong.
bool ParsePerfData(const uint8_t* data, size_t length, uint32_t objectCount, std::vector<PerfObject>& objects,
                   std::string& error);

}  // namespace corvane::counters
