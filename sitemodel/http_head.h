// Reading an HTTP/1.0 answer: head lines from the connection, what each line
// means, and the date form of "Last-modified:". No network here: the bytes
// come from a ByteSource, so the same code reads a socket or a test's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sitemodel/app_state.h"

namespace corvane::sitemodel {

inline constexpr std::size_t kMaxHeadLineChars = 2047;
inline constexpr std::size_t kBodyPieceBytes = 2048;
// The most of a status line a failure's reason keeps.
inline constexpr std::size_t kMaxStatusTextChars = 200;

// One read of the exchange: up to size bytes, 0 when nothing came, and the
// status of the wait behind it.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* buffer, std::size_t size, WaitStatus& status) = 0;
};

// Serves the exchange's bytes through a buffer. With one byte it reads the
// head exactly one byte per read; a larger buffer yields the same lines and
// body with far fewer waits.
class BufferedReader {
 public:
  BufferedReader(ByteSource& source, std::size_t bufferBytes);

  // One head line: ends at a line feed (not stored) or when a read gives
  // nothing; carriage returns are dropped; at most kMaxHeadLineChars are
  // stored, and the rest of a longer line is the next line. status is that
  // of the last read.
  std::string ReadLine(WaitStatus& status);

  // Body bytes: what is buffered first, else one read of the source.
  std::size_t Read(char* buffer, std::size_t size, WaitStatus& status);

  // Bytes taken by ReadLine so far, line ends included.
  uint64_t consumed() const { return consumed_; }

 private:
  bool Fill(WaitStatus& status);  // false when the read gave nothing

  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  uint64_t consumed_ = 0;
};

// What one head line asks for.
enum class HeadField {
  None,       // nothing to do (ignored line, status line, bad status line)
  EndOfHead,  // the head is over
  ContentType,
  LastModified,
  ContentLength,
  Redirect,    // "Redirect:": the document is elsewhere; the exchange ends
  Location,    // "uri:" or "location:"
  RetryAfter,  // "Retry-After:": seconds or a date, with an answer 429 or 503
};

struct HeadLine {
  HeadField field = HeadField::None;
  std::string_view value;  // points into the line given to Take
};

// The meaning of the head's lines, in order: first the status line, then
// header lines until an empty one.
class HttpHead {
 public:
  HeadLine Take(std::string_view line);
  // Known once a status line with digits was read.
  std::optional<int32_t> statusCode() const { return status_; }
  // The status line from its code on ("404 Not Found"); "" before one was read.
  const std::string& statusText() const { return statusText_; }

 private:
  std::optional<int32_t> status_;
  std::string statusText_;
};

// A decimal number at the start of text (digits only; 0 for none), saturating.
int64_t LeadingDecimal(std::string_view text);

// "Weekday, DD-Mon-YY HH:MM:SS GMT" as seconds since 1970-01-01 00:00 UTC;
// also the other two forms servers send ("Sun, 06 Nov 1994 08:49:37 GMT" and
// "Sun Nov  6 08:49:37 1994"). 0 for anything else.
uint32_t ParseHttpDate(std::string_view text);

}  // namespace corvane::sitemodel
