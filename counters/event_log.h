// Where the library's events go, and the reference-counted event source
// that decides which of them are written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "counters/messages.h"

namespace corvane::counters {

inline constexpr const char* kEventSourceName = "WebServer Counters";
// Names a file that receives the events instead of syslog.
inline constexpr const char* kEventLogFileVariable = "TALLON_EVENT_LOG";

// A registered event source: syslog, or the file named by TALLON_EVENT_LOG.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Write(const Message& message, std::optional<uint32_t> status) = 0;
};

// Registers the source. nullptr when the file cannot be opened for appending.
std::unique_ptr<EventSink> RegisterEventSink();

// One event as a line of the event file, without its line end:
// type, id, "status=N" when there is data, and the text without line ends.
std::string FormatEventLine(const Message& message, std::optional<uint32_t> status);

// Event log levels: 0 writes nothing, 1 the failures, 2 and above also the
// opening and closing of the event log.
class EventSource {
 public:
  using LevelReader = std::function<uint32_t()>;  // answers 1 when the setting cannot be read
  using SinkFactory = std::function<std::unique_ptr<EventSink>()>;

  EventSource(LevelReader readLevel, SinkFactory registerSink);

  void Acquire();
  void Release();
  // Writes a failure event when the level is 1 or more.
  void ReportFailure(uint32_t messageId, std::optional<uint32_t> status = std::nullopt);

  uint32_t level() const { return level_; }
  uint32_t references() const { return references_; }
  bool registered() const { return sink_ != nullptr; }

 private:
  void Write(uint32_t messageId, std::optional<uint32_t> status);

  LevelReader readLevel_;
  SinkFactory registerSink_;
  uint32_t level_ = 0;  // 0: not read yet
  std::unique_ptr<EventSink> sink_;
  uint32_t references_ = 0;
};

}  // namespace corvane::counters
