// The fixed 144 bytes (object header and two counter definitions) that every
// collection copies out, and the 12-byte counter block written after them.
#pragma once

#include <cstdint>

#include "counters/perf_layout.h"

namespace corvane::counters {

class ObjectTemplate {
 public:
  ObjectTemplate();

  // Title indexes are recomputed from the fixed offsets, never accumulated.
  void SetTitleIndexes(uint32_t firstCounter, uint32_t firstHelp);

  uint32_t ObjectNameIndex() const { return objectNameIndex_; }
  const uint8_t* bytes() const { return bytes_; }

 private:
  alignas(16) uint8_t bytes_[kDefinitionBytes];
  uint32_t objectNameIndex_ = 0;
};

// The two values reported for the raw counts of the shared block: the first
// unchanged, the second (a byte count) in kilobytes rounded to nearest, with
// 32-bit unsigned arithmetic.
inline uint32_t ReportedCount(uint32_t rawCount) { return rawCount; }
inline uint32_t ReportedKilobytes(uint32_t rawBytes) { return (rawBytes + 512u) >> 10; }

// Writes the counter block (length, counter 1, counter 2) at `at`.
inline void WriteCounterBlock(uint8_t* at, uint32_t count, uint32_t bytes) {
  StoreLe32(at + kBlockByteLength, kCounterBlockBytes);
  StoreLe32(at + kCounterValueOffsets[0], ReportedCount(count));
  StoreLe32(at + kCounterValueOffsets[1], ReportedKilobytes(bytes));
}

}  // namespace corvane::counters
