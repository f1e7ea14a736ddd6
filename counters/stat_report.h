// What tallon-stat prints for one interval: each object's counters by title
// index, their raw values and, for rate counters, the rate per second
// between two collections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "counters/perf_data.h"

namespace corvane::counters {

struct CounterReading {
  uint32_t nameIndex = 0;
  uint32_t type = 0;
  uint64_t raw = 0;
  std::optional<double> ratePerSecond;  // none when the counter is not a rate or was not seen before
};

struct ObjectReading {
  uint32_t nameIndex = 0;
  uint32_t helpIndex = 0;
  bool hasInstances = false;
  std::vector<CounterReading> counters;
};

// The rate of a PERF_COUNTER_COUNTER from two raw 32-bit values `seconds`
// apart; the count may have wrapped around once in between.
double CountRate(uint64_t earlier, uint64_t later, double seconds);

// Pairs each counter of `current` with the same object's and counter's
// value in `previous` (matched by title index).
std::vector<ObjectReading> ReadInterval(const std::vector<PerfObject>& previous, const std::vector<PerfObject>& current,
                                        double seconds);

std::string FormatText(const std::vector<ObjectReading>& readings, double seconds);
std::string FormatPrometheus(const std::vector<ObjectReading>& readings);

}  // namespace corvane::counters
