// Any bytes as a server's answer, delivered in reads of varying size (up to
// whole TLS records): the head is read line by line and every line
// interpreted; the buffered reader must give exactly what one-byte reads give.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sitemodel/http_head.h"

namespace {

using namespace corvane;
using namespace corvane::sitemodel;

constexpr std::size_t kTlsRecordBytes = 16384;

class FuzzSource : public ByteSource {
 public:
  FuzzSource(const uint8_t* data, size_t size, uint8_t pattern) : data_(data), size_(size), pattern_(pattern) {}
  std::size_t Read(char* buffer, std::size_t size, WaitStatus& status) override {
    status = WaitStatus::Done;
    // Small pieces as a slow socket gives them, or (high bit of the pattern)
    // reads that fill the whole buffer, as one TLS record of 16 KB would.
    const std::size_t piece = (pattern_ & 0x80) != 0 ? kTlsRecordBytes : std::size_t{1} + (pattern_ + reads_ * 7) % 97;
    ++reads_;
    std::size_t count = std::min({size, size_ - at_, piece});
    std::copy(data_ + at_, data_ + at_ + count, buffer);
    at_ += count;
    return count;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  uint8_t pattern_;
  size_t at_ = 0;
  size_t reads_ = 0;
};

std::vector<std::string> ReadEverything(const uint8_t* data, size_t size, std::size_t bufferBytes, uint8_t pattern) {
  FuzzSource source(data, size, pattern);
  BufferedReader reader(source, bufferBytes);
  HttpHead head;
  std::vector<std::string> out;
  uint64_t lineBytes = 0;
  for (;;) {
    WaitStatus status;
    const uint64_t before = reader.consumed();
    std::string line = reader.ReadLine(status);
    if (line.size() > kMaxHeadLineChars || line.find_first_of("\r\n") != std::string::npos) std::abort();
    // The head's length, which the fetch caps, counts every byte a line took.
    if (reader.consumed() < before + line.size() || reader.consumed() > size) std::abort();
    lineBytes = reader.consumed();
    out.push_back(line);
    HeadLine parsed = head.Take(line);
    if (parsed.field == HeadField::LastModified) ParseHttpDate(parsed.value);
    if (parsed.field == HeadField::ContentLength && LeadingDecimal(parsed.value) < 0) std::abort();
    if (parsed.field == HeadField::EndOfHead) break;
  }
  char piece[kBodyPieceBytes];
  std::string body;
  WaitStatus status;
  while (std::size_t got = reader.Read(piece, sizeof piece, status)) body.append(piece, got);
  if (lineBytes + body.size() != size) std::abort();  // nothing lost between head and body
  out.push_back(body);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t pattern = data[0];
  if (ReadEverything(data + 1, size - 1, 1, pattern) != ReadEverything(data + 1, size - 1, kBodyPieceBytes, pattern))
    std::abort();
  ParseHttpDate(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
