// The library's process-wide state and the three operations behind its exports.
#pragma once

#include <cstdint>

#include "counters/counter_block.h"
#include "counters/event_log.h"
#include "counters/object_template.h"

namespace corvane::counters {

// "EventLogLevel" of the Perflib key; 1 when the key or the value cannot be read.
uint32_t ReadEventLogLevel();

class CounterLibrary {
 public:
  CounterLibrary();

  uint32_t Open();
  // Makes no allocation and no system call.
  uint32_t Collect(const wchar_t* valueName, void** data, uint32_t* byteCount, uint32_t* objectCount);
  uint32_t Close();

 private:
  uint32_t ReadTitleBases();

  uint32_t openCount_ = 0;
  bool open_ = false;
  CounterBlockView block_;
  ObjectTemplate template_;
  EventSource events_;
};

}  // namespace corvane::counters
