/*
 * Answers performance data requests from the server's shared block. The first Open acquires the
 * event source, maps the block and reads the title bases from the registry, in that order, so that
 * each failing step can be reported; later ones only raise a count. Collect copies the prepared
 * definitions and appends the current counts, and the last Close undoes the opening.
 */
#include "counters/counter_library.h"

#include <cstring>

#include "counters/value_name.h"
#include "platform/registry.h"
#include "sitemodel/server_config.h"

namespace corvane::counters {
namespace {

// Reads a 32-bit value into a 4-byte buffer without checking its type.
uint32_t QueryFourBytes(const reg::RegKey& key, const char* name, uint32_t& out) {
  // The caller's variable is written only on success; on a failure it keeps the value it had.
  uint8_t buf[4] = {0, 0, 0, 0};
  uint32_t type = 0;
  uint32_t size = sizeof buf;
  const uint32_t status = reg::RegQueryValue(key, name, &type, buf, &size);
  if (status == reg::kSuccess) std::memcpy(&out, buf, sizeof out);
  return status;
}

// Zeroes both counts but leaves the caller's data pointer where it was. The status may be success:
// having nothing to report is not a failure.
uint32_t NoData(uint32_t* byteCount, uint32_t* objectCount, uint32_t status) {
  *byteCount = 0;
  *objectCount = 0;
  return status;
}

}  // namespace

uint32_t ReadEventLogLevel() {
  reg::RegKey key;
  uint32_t level = 0;
  if (reg::RegOpenKey(reg::LocalMachine(), corvane::sitemodel::kPerflibKey, reg::Access::Read, key) != reg::kSuccess ||
      QueryFourBytes(key, "EventLogLevel", level) != reg::kSuccess) {
    return 1;
  }
  return level;
}

CounterLibrary::CounterLibrary() : events_(ReadEventLogLevel, RegisterEventSink) {}

uint32_t CounterLibrary::Open() {
  if (openCount_ > 0) {
    ++openCount_;
    return kStatusSuccess;
  }
  events_.Acquire();  // a failed first open keeps this reference
  if (const uint32_t status = block_.OpenBlock(); status != kStatusSuccess) {
    events_.ReportFailure(kMsgCannotOpenBlock);
    return status;
  }
  if (const uint32_t status = block_.MapBlock(); status != kStatusSuccess) {
    events_.ReportFailure(kMsgCannotMapBlock);
    return status;
  }
  if (const uint32_t status = ReadTitleBases(); status != kStatusSuccess) {
    block_.Close();  // a failed open leaves the library closed, with nothing mapped
    return status;
  }
  open_ = true;
  openCount_ = 1;
  return kStatusSuccess;
}

uint32_t CounterLibrary::ReadTitleBases() {
  reg::RegKey key;
  uint32_t status = reg::RegOpenKey(reg::LocalMachine(), corvane::sitemodel::kPerformanceKey, reg::Access::Full, key);
  if (status != reg::kSuccess) {
    events_.ReportFailure(kMsgCannotOpenPerfKey, status);
    return status;
  }
  uint32_t firstCounter = 0;
  if (status = QueryFourBytes(key, "First Counter", firstCounter); status != reg::kSuccess) {
    events_.ReportFailure(kMsgCannotReadFirstCounter, status);
    return status;
  }
  uint32_t firstHelp = 0;
  if (status = QueryFourBytes(key, "First Help", firstHelp); status != reg::kSuccess) {
    events_.ReportFailure(kMsgCannotReadFirstHelp, status);
    return status;
  }
  // Reached only when both values were read, so the template never mixes a new counter base with
  // an old help base. A First Counter of 238 gives the object index 238 and its counters 240 and
  // 242.
  template_.SetTitleIndexes(firstCounter, firstHelp);
  return kStatusSuccess;
}

uint32_t CounterLibrary::Collect(const wchar_t* valueName, void** data, uint32_t* byteCount, uint32_t* objectCount) {
  if (!open_) return NoData(byteCount, objectCount, kStatusSuccess);
  switch (ClassifyValueName(valueName)) {
    case RequestKind::Foreign: return NoData(byteCount, objectCount, kStatusSuccess);
    case RequestKind::Items:
      // The object's index is what the list is checked for; the counters' own indexes are not
      // passed.
      if (!ItemListNames(valueName, template_.ObjectNameIndex())) {
        return NoData(byteCount, objectCount, kStatusSuccess);
      }
      break;
    case RequestKind::Global:
    case RequestKind::Costly: break;
  }
  // Checked before the first write, so a short buffer stays untouched. All 156 bytes must fit:
  // with 155 the answer is 234, on which LoadedCounterLibrary::Collect retries with a larger
  // buffer.
  if (*byteCount < kObjectBytes) return NoData(byteCount, objectCount, kStatusMoreData);
  uint8_t* out = static_cast<uint8_t*>(*data);
  std::memcpy(out, template_.bytes(), kDefinitionBytes);
  // The counts are two separate reads, so a server update can fall between them. Bytes become
  // rounded kilobytes: 1535 gives 1 and 1536 gives 2.
  WriteCounterBlock(out + kDefinitionBytes, block_.Count(), block_.Bytes());
  *data = out + kObjectBytes;
  *byteCount = kObjectBytes;
  *objectCount = 1;
  return kStatusSuccess;
}

uint32_t CounterLibrary::Close() {
  // A failed first Open leaves the count at 0, so a Close after it ends here as well.
  if (openCount_ == 0) return kStatusSuccess;  // an unmatched close must not wrap the count
  if (--openCount_ == 0) {
    block_.Close();
    open_ = false;
    events_.Release();
  }
  return kStatusSuccess;
}

}  // namespace corvane::counters
