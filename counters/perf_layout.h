// Byte layout of the performance data a collection returns: one object type
// header, its counter definitions and one counter block, every field a 32-bit
// little-endian number. The title pointers of the published structures are
// written as 0 so the layout does not depend on the machine's pointer size.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace corvane::counters {

// Status codes the exports answer with.
inline constexpr uint32_t kStatusSuccess = 0;
inline constexpr uint32_t kStatusMoreData = 234;

// Object type header.
inline constexpr uint32_t kObjectHeaderBytes = 64;
inline constexpr uint32_t kObjTotalByteLength = 0;
inline constexpr uint32_t kObjDefinitionLength = 4;
inline constexpr uint32_t kObjHeaderLength = 8;
inline constexpr uint32_t kObjNameTitleIndex = 12;
inline constexpr uint32_t kObjNameTitle = 16;
inline constexpr uint32_t kObjHelpTitleIndex = 20;
inline constexpr uint32_t kObjHelpTitle = 24;
inline constexpr uint32_t kObjDetailLevel = 28;
inline constexpr uint32_t kObjNumCounters = 32;
inline constexpr uint32_t kObjDefaultCounter = 36;
inline constexpr uint32_t kObjNumInstances = 40;
inline constexpr uint32_t kObjCodePage = 44;
inline constexpr uint32_t kObjPerfTime = 48;  // 64-bit
inline constexpr uint32_t kObjPerfFreq = 56;  // 64-bit

// Counter definition.
inline constexpr uint32_t kCounterDefinitionBytes = 40;
inline constexpr uint32_t kDefByteLength = 0;
inline constexpr uint32_t kDefNameTitleIndex = 4;
inline constexpr uint32_t kDefNameTitle = 8;
inline constexpr uint32_t kDefHelpTitleIndex = 12;
inline constexpr uint32_t kDefHelpTitle = 16;
inline constexpr uint32_t kDefDefaultScale = 20;
inline constexpr uint32_t kDefDetailLevel = 24;
inline constexpr uint32_t kDefCounterType = 28;
inline constexpr uint32_t kDefCounterSize = 32;
inline constexpr uint32_t kDefCounterOffset = 36;

// Counter block: its own length, then the counter values.
inline constexpr uint32_t kBlockByteLength = 0;

inline constexpr uint32_t kDetailNovice = 100;
inline constexpr uint32_t kNoInstances = 0xFFFFFFFF;         // -1: the object has no instances
inline constexpr uint32_t kPerfCounterCounter = 0x10410400;  // 32-bit count shown as a rate per second

// The one object this library reports.
inline constexpr uint32_t kCounterCount = 2;
inline constexpr uint32_t kDefinitionBytes = kObjectHeaderBytes + kCounterCount * kCounterDefinitionBytes;  // 144
inline constexpr uint32_t kCounterBlockBytes = 12;
inline constexpr uint32_t kObjectBytes = kDefinitionBytes + kCounterBlockBytes;  // 156
inline constexpr uint32_t kCounterValueOffsets[kCounterCount] = {4, 8};
// Title indexes are First Counter / First Help plus these.
inline constexpr uint32_t kObjectTitleOffset = 0;
inline constexpr uint32_t kCounterTitleOffsets[kCounterCount] = {2, 4};

static_assert(kDefinitionBytes == 144 && kObjectBytes == 156);

inline void StoreLe32(uint8_t* at, uint32_t value) {
  if constexpr (std::endian::native != std::endian::little) value = __builtin_bswap32(value);
  std::memcpy(at, &value, sizeof value);
}

inline uint32_t LoadLe32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native != std::endian::little) value = __builtin_bswap32(value);
  return value;
}

}  // namespace corvane::counters
