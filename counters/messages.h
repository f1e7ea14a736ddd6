// The library's message table: the events it writes, with their ids, event
// types and texts (line ends as stored, "\r\n").
#pragma once

#include <cstdint>

namespace corvane::counters {

enum class EventType { Information, Error };

inline constexpr uint32_t kMsgEventLogOpened = 0x4FED07D0;          // 2000
inline constexpr uint32_t kMsgEventLogClosed = 0x4FED07D1;          // 2001
inline constexpr uint32_t kMsgCannotOpenBlock = 0x8FED1F40;         // 8000
inline constexpr uint32_t kMsgCannotMapBlock = 0xCFED1F41;          // 8001
inline constexpr uint32_t kMsgCannotOpenPerfKey = 0xCFED1F42;       // 8002, status as data
inline constexpr uint32_t kMsgCannotReadFirstCounter = 0xCFED1F43;  // 8003, status as data
inline constexpr uint32_t kMsgCannotReadFirstHelp = 0xCFED1F44;     // 8004, status as data

struct Message {
  uint32_t id;
  EventType type;
  const char* text;
};

// The entry for `id`, or nullptr.
const Message* FindMessage(uint32_t id);

}  // namespace corvane::counters
