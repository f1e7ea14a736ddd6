/*
 * Decides which library events are written and sends them to syslog or to a file. Acquire reads
 * the level and registers a sink, ReportFailure and the open and close notices pass through Write,
 * and the last Release destroys the sink. Message texts come from the table by id, so callers pass
 * only an id and an optional status.
 */
#include "counters/event_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace corvane::counters {
namespace {

constexpr uint32_t kLevelFailures = 1;
constexpr uint32_t kLevelOpenClose = 2;

// Removes line ends inside the text too, so an event stays on one line: "%0\r\nUse" becomes
// "%0Use", with no space put in.
std::string WithoutLineEnds(const char* text) {
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c != '\r' && *c != '\n') out.push_back(*c);
  }
  return out;
}

std::string IdText(uint32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(id));
  return buf;
}

class SyslogSink final : public EventSink {
 public:
  // openlog keeps the pointer it is given, so the name must outlive the sink; a constant string
  // does.
  SyslogSink() { openlog(kEventSourceName, LOG_PID, LOG_USER); }
  ~SyslogSink() override { closelog(); }
  void Write(const Message& message, std::optional<uint32_t> status) override {
    const int priority = message.type == EventType::Error ? LOG_ERR : LOG_INFO;
    std::string line = IdText(message.id);
    if (status) line += " status=" + std::to_string(*status);
    line += ": " + WithoutLineEnds(message.text);
    // The text goes through "%s" because some messages contain "%0", which syslog would otherwise
    // read as a conversion.
    syslog(priority, "%s", line.c_str());
  }
};

class FileSink final : public EventSink {
 public:
  // Takes ownership of fd and closes it when the sink is destroyed.
  explicit FileSink(int fd) : fd_(fd) {}
  ~FileSink() override { ::close(fd_); }
  void Write(const Message& message, std::optional<uint32_t> status) override {
    // One write per line on an O_APPEND descriptor: lines of several processes never interleave.
    const std::string line = FormatEventLine(message, status) + "\n";
    ssize_t ignored = ::write(fd_, line.data(), line.size());
    (void)ignored;  // an event that cannot be written is lost, as with a full event log
  }

 private:
  int fd_;
};

}  // namespace

// Status 2 for kMsgCannotOpenPerfKey gives "error", "0xCFED1F42", "status=2" and the text,
// separated by tabs. Without a status that field is left out, so the text is the third field and
// not the fourth.
std::string FormatEventLine(const Message& message, std::optional<uint32_t> status) {
  std::string line = message.type == EventType::Error ? "error" : "information";
  line += '\t';
  line += IdText(message.id);
  if (status) line += "\tstatus=" + std::to_string(*status);
  line += '\t';
  line += WithoutLineEnds(message.text);
  return line;
}

std::unique_ptr<EventSink> RegisterEventSink() {
  const char* file = std::getenv(kEventLogFileVariable);
  // An empty variable counts as unset. A file that cannot be opened does not fall back to syslog.
  if (file == nullptr || *file == '\0') return std::make_unique<SyslogSink>();
  const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<FileSink>(fd);
}

EventSource::EventSource(LevelReader readLevel, SinkFactory registerSink)
    : readLevel_(std::move(readLevel)), registerSink_(std::move(registerSink)) {}

void EventSource::Acquire() {
  if (level_ == 0) level_ = readLevel_();  // a level read as 0 is read again next time
  if (!sink_) {
    sink_ = registerSink_();
    if (sink_ && level_ >= kLevelOpenClose) Write(kMsgEventLogOpened, std::nullopt);
  }
  // Only counted when a sink exists; after a failed registration the next Acquire tries again.
  if (sink_) ++references_;
}

void EventSource::Release() {
  if (!sink_) return;
  if (references_ > 0) --references_;
  if (references_ == 0) {
    // The closing notice has to be written before the reset, while there is still a sink to take
    // it.
    if (level_ >= kLevelOpenClose) Write(kMsgEventLogClosed, std::nullopt);
    sink_.reset();
  }
}

void EventSource::ReportFailure(uint32_t messageId, std::optional<uint32_t> status) {
  if (level_ >= kLevelFailures) Write(messageId, status);
}

void EventSource::Write(uint32_t messageId, std::optional<uint32_t> status) {
  const Message* message = FindMessage(messageId);
  // Without a sink, or with an id missing from the table, the event is dropped silently.
  if (sink_ && message) sink_->Write(*message, status);
}

}  // namespace corvane::counters
