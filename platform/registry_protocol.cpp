/*
 * Turns registry requests and answers into length-prefixed byte frames and back, and moves them
 * over file descriptors. Writer collects fields in a buffer and Frame puts the total length in
 * front; ReadFrame takes one such frame off a descriptor, and Reader then consumes its fields.
 * Fields carry no tags, so both sides must write and read them in the same order.
 */
#include "platform/registry_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::reg::protocol {

// Lowest byte first whatever the machine's own order: 258 goes out as 02 01 00 00.
void Writer::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void Writer::I64(int64_t v) {
  auto u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

void Writer::Bytes(std::string_view bytes) {
  U32(static_cast<uint32_t>(bytes.size()));
  out_.append(bytes);
}

void Writer::Names(const std::vector<std::string>& names) {
  U32(static_cast<uint32_t>(names.size()));
  for (const auto& n : names) Bytes(n);
}

void Writer::Values(const std::vector<ValueEntry>& values) {
  U32(static_cast<uint32_t>(values.size()));
  for (const auto& v : values) {
    Bytes(v.name);
    U32(v.type);
    Bytes(v.data.data(), static_cast<uint32_t>(v.data.size()));
  }
}

std::string Writer::Frame() const {
  Writer head;
  // The length counts the payload only, not its own 4 bytes, which is how ReadFrame reads it.
  head.U32(static_cast<uint32_t>(out_.size()));
  return head.out_ + out_;
}

// Every read goes through here, and the first shortage sets ok_ to false for good, so later reads
// fail too. `out` is a view into the input, valid only while that buffer lives.
bool Reader::Take(size_t n, std::string_view& out) {
  if (!ok_ || in_.size() < n) {
    ok_ = false;
    return false;
  }
  out = in_.substr(0, n);
  in_.remove_prefix(n);
  return true;
}

bool Reader::U8(uint8_t& v) {
  std::string_view b;
  if (!Take(1, b)) return false;
  v = static_cast<uint8_t>(b[0]);
  return true;
}

bool Reader::U32(uint32_t& v) {
  std::string_view b;
  if (!Take(4, b)) return false;
  v = 0;
  // The inner cast to uint8_t stops a byte of 0x80 or more from being sign-extended over the
  // higher bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[i])) << (8 * i);
  return true;
}

bool Reader::I64(int64_t& v) {
  std::string_view b;
  if (!Take(8, b)) return false;
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(static_cast<uint8_t>(b[i])) << (8 * i);
  v = static_cast<int64_t>(u);
  return true;
}

bool Reader::Bytes(std::string& v) {
  uint32_t n = 0;
  std::string_view b;
  if (!U32(n) || !Take(n, b)) return false;
  v.assign(b);
  return true;
}

bool Reader::Bytes(std::vector<uint8_t>& v) {
  uint32_t n = 0;
  std::string_view b;
  if (!U32(n) || !Take(n, b)) return false;
  v.assign(b.begin(), b.end());
  return true;
}

bool Reader::Names(std::vector<std::string>& names) {
  uint32_t n = 0;
  if (!U32(n)) return false;
  // Each name takes at least its 4-byte length, which bounds a forged count.
  if (n > in_.size() / 4) {
    ok_ = false;
    return false;
  }
  names.clear();
  for (uint32_t i = 0; i < n; ++i) {
    std::string name;
    if (!Bytes(name)) return false;
    names.push_back(std::move(name));
  }
  return true;
}

bool Reader::Values(std::vector<ValueEntry>& values) {
  uint32_t n = 0;
  if (!U32(n)) return false;
  // An entry takes at least 12 bytes (two lengths and a type).
  if (n > in_.size() / 12) {
    ok_ = false;
    return false;
  }
  values.clear();
  values.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    ValueEntry v;
    if (!Bytes(v.name) || !U32(v.type) || !Bytes(v.data)) return false;
    values.push_back(std::move(v));
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // write may take only part of the bytes; the rest goes out in the next round.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

namespace {
// 1 when all n bytes came, 0 at EOF before the first byte, -1 otherwise.
int ReadExact(int fd, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // EOF between frames is a normal end, but after a first byte it is a cut-off message and an
    // error.
    if (r == 0) return got == 0 ? 0 : -1;
    got += static_cast<size_t>(r);
  }
  return 1;
}
}  // namespace

bool ReadFrame(int fd, std::string& payload, bool& eof) {
  eof = false;
  char head[4];
  int r = ReadExact(fd, head, sizeof(head));
  if (r == 0) eof = true;
  if (r <= 0) return false;
  uint32_t len = 0;
  Reader(std::string_view(head, 4)).U32(len);
  // The length is tested before resize(), which would otherwise allocate whatever the peer
  // announced.
  if (len > kMaxFrameBytes) return false;
  payload.resize(len);
  return len == 0 || ReadExact(fd, payload.data(), len) == 1;
}

}  // namespace corvane::reg::protocol
