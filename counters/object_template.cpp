/*
 * Prepares the constant part of a collection once, so that collecting needs only a copy. The
 * constructor fills in lengths, types and offsets, and SetTitleIndexes overwrites the title
 * indexes alone once the registry bases are known.
 */
#include "counters/object_template.h"

#include <cstring>

namespace corvane::counters {

ObjectTemplate::ObjectTemplate() {
  std::memset(bytes_, 0, sizeof bytes_);  // title pointers, scales, code page and times stay 0
  StoreLe32(bytes_ + kObjTotalByteLength, kObjectBytes);
  StoreLe32(bytes_ + kObjDefinitionLength, kDefinitionBytes);
  StoreLe32(bytes_ + kObjHeaderLength, kObjectHeaderBytes);
  StoreLe32(bytes_ + kObjDetailLevel, kDetailNovice);
  StoreLe32(bytes_ + kObjNumCounters, kCounterCount);
  StoreLe32(bytes_ + kObjDefaultCounter, 0);
  StoreLe32(bytes_ + kObjNumInstances, kNoInstances);
  for (uint32_t i = 0; i < kCounterCount; ++i) {
    // The definitions follow the 64-byte header, at offsets 64 and 104.
    uint8_t* def = bytes_ + kObjectHeaderBytes + i * kCounterDefinitionBytes;
    StoreLe32(def + kDefByteLength, kCounterDefinitionBytes);
    StoreLe32(def + kDefDetailLevel, kDetailNovice);
    StoreLe32(def + kDefCounterType, kPerfCounterCounter);
    StoreLe32(def + kDefCounterSize, sizeof(uint32_t));
    StoreLe32(def + kDefCounterOffset, kCounterValueOffsets[i]);
  }
  SetTitleIndexes(0, 0);
}

// With bases 1000 and 1001 the object gets name 1000 and help 1001, and the counters get names
// 1002 and 1004 and helps 1003 and 1005. Calling it again replaces these values.
void ObjectTemplate::SetTitleIndexes(uint32_t firstCounter, uint32_t firstHelp) {
  objectNameIndex_ = firstCounter + kObjectTitleOffset;
  StoreLe32(bytes_ + kObjNameTitleIndex, objectNameIndex_);
  StoreLe32(bytes_ + kObjHelpTitleIndex, firstHelp + kObjectTitleOffset);
  for (uint32_t i = 0; i < kCounterCount; ++i) {
    uint8_t* def = bytes_ + kObjectHeaderBytes + i * kCounterDefinitionBytes;
    StoreLe32(def + kDefNameTitleIndex, firstCounter + kCounterTitleOffsets[i]);
    StoreLe32(def + kDefHelpTitleIndex, firstHelp + kCounterTitleOffsets[i]);
  }
}

}  // namespace corvane::counters
