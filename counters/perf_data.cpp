/*
 * Turns the bytes of a collection back into objects and counters, checking each length before
 * relying on it. ParsePerfData walks the objects one after another, and ParseObject reads the
 * header, then the definitions, then the values, and reports how far to advance. The first fault
 * ends the parse, leaving the objects read before it in the output.
 */
#include "counters/perf_data.h"

#include "counters/perf_layout.h"

namespace corvane::counters {
namespace {

uint64_t LoadLe64(const uint8_t* at) {
  return static_cast<uint64_t>(LoadLe32(at)) | (static_cast<uint64_t>(LoadLe32(at + 4)) << 32);
}

bool Fail(std::string& error, uint32_t object, const std::string& what) {
  // Objects count from 0 in the code and from 1 in messages.
  error = "object " + std::to_string(object + 1) + ": " + what;
  return false;
}

bool ParseObject(const uint8_t* obj, size_t available, uint32_t number, PerfObject& out, size_t& objectBytes,
                 std::string& error) {
  if (available < kObjectHeaderBytes) return Fail(error, number, "shorter than an object header");
  const uint32_t total = LoadLe32(obj + kObjTotalByteLength);
  const uint32_t definitionLength = LoadLe32(obj + kObjDefinitionLength);
  const uint32_t headerLength = LoadLe32(obj + kObjHeaderLength);
  const uint32_t numCounters = LoadLe32(obj + kObjNumCounters);
  if (total > available) return Fail(error, number, "its length runs past the data returned");
  // Establishes 64 <= header <= definitions <= total. The unsigned subtractions below depend on
  // this order; without it they could wrap to huge numbers and pass the checks.
  if (headerLength < kObjectHeaderBytes || headerLength > definitionLength || definitionLength > total) {
    return Fail(error, number, "inconsistent header, definition and total lengths");
  }
  out.nameIndex = LoadLe32(obj + kObjNameTitleIndex);
  out.helpIndex = LoadLe32(obj + kObjHelpTitleIndex);
  out.detailLevel = LoadLe32(obj + kObjDetailLevel);
  out.hasInstances = LoadLe32(obj + kObjNumInstances) != kNoInstances;

  std::vector<uint32_t> valueOffsets;
  size_t at = headerLength;
  for (uint32_t i = 0; i < numCounters; ++i) {
    // at never exceeds definitionLength, so this cannot wrap. Each definition uses at least 40
    // bytes, which also stops an inflated counter count at the end of the definitions.
    if (definitionLength - at < kCounterDefinitionBytes) {
      return Fail(error, number, "counter definition " + std::to_string(i + 1) + " runs past the definitions");
    }
    const uint8_t* def = obj + at;
    const uint32_t defLength = LoadLe32(def + kDefByteLength);
    if (defLength < kCounterDefinitionBytes || defLength > definitionLength - at) {
      return Fail(error, number, "counter definition " + std::to_string(i + 1) + " has a bad length");
    }
    PerfCounter counter;
    counter.nameIndex = LoadLe32(def + kDefNameTitleIndex);
    counter.helpIndex = LoadLe32(def + kDefHelpTitleIndex);
    counter.type = LoadLe32(def + kDefCounterType);
    counter.size = LoadLe32(def + kDefCounterSize);
    valueOffsets.push_back(LoadLe32(def + kDefCounterOffset));
    out.counters.push_back(counter);
    // Advances by the stated length, so definitions longer than 40 bytes are accepted and their
    // extra bytes skipped.
    at += defLength;
  }

  // With instances, no counter block is read at this place, and each value stays 0.
  if (!out.hasInstances) {
    const size_t blockAt = definitionLength;
    if (total - blockAt < 4) return Fail(error, number, "no room for the counter block");
    const uint32_t blockLength = LoadLe32(obj + blockAt + kBlockByteLength);
    if (blockLength > total - blockAt) return Fail(error, number, "the counter block runs past the object");
    for (size_t i = 0; i < out.counters.size(); ++i) {
      PerfCounter& counter = out.counters[i];
      if (counter.size != 4 && counter.size != 8) {
        return Fail(error, number, "counter " + std::to_string(i + 1) + " has a size other than 4 or 8");
      }
      // Subtracts instead of adding offset and size, which could overflow. In a 12-byte block,
      // offset 8 with size 4 just fits, since 12 - 8 = 4; size 8 is refused.
      if (valueOffsets[i] > blockLength || blockLength - valueOffsets[i] < counter.size) {
        return Fail(error, number, "counter " + std::to_string(i + 1) + " lies outside the counter block");
      }
      const uint8_t* value = obj + blockAt + valueOffsets[i];
      counter.value = counter.size == 4 ? LoadLe32(value) : LoadLe64(value);
    }
  }
  objectBytes = total;
  return true;
}

}  // namespace

bool ParsePerfData(const uint8_t* data, size_t length, uint32_t objectCount, std::vector<PerfObject>& objects,
                   std::string& error) {
  objects.clear();
  size_t at = 0;
  for (uint32_t i = 0; i < objectCount; ++i) {
    PerfObject object;
    size_t objectBytes = 0;
    if (!ParseObject(data + at, length - at, i, object, objectBytes, error)) return false;
    objects.push_back(std::move(object));
    // An accepted object is at least 64 bytes long, so the loop always moves forward. Bytes left
    // after the last object are ignored.
    at += objectBytes;
  }
  return true;
}

}  // namespace corvane::counters
