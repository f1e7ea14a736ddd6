// The store protocol between a client and `corvane-reg serve`: frames of a
// 4-byte little-endian length and a payload. A request payload is an
// operation byte and its fields, a response payload a 4-byte status and its
// fields. Numbers are little-endian; texts and data are a 4-byte length and
// raw bytes, so any byte (NUL included) crosses unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane::reg::protocol {

// First request and its answer. The client offers the newest version it
// speaks; a server that speaks it answers the same text, else
// kInvalidParameter and its own newest version, which the client may offer
// next (a server of version 1 answers an offer of 2 so and goes on).
inline constexpr std::string_view kHello = "corvane-store 1";
// Version 2 adds ListValues and ListKeys: a whole listing in one answer.
inline constexpr std::string_view kHelloLists = "corvane-store 2";
// Version 3 adds HoldSnapshot and ReleaseSnapshot: the client's
// ConsistentRead reads one state of the server's store.
inline constexpr std::string_view kHelloSnapshots = "corvane-store 3";

// No request or answer of the store comes near this; a larger length is garbage.
inline constexpr uint32_t kMaxFrameBytes = 64u << 20;

enum class Op : uint8_t {
  Hello = 1,
  CheckWritable = 2,
  OpenKey = 3,
  QueryValue = 4,
  SetValue = 5,
  EnumValue = 6,
  EnumKey = 7,
  DeleteValue = 8,
  DeleteKey = 9,
  Begin = 10,
  Commit = 11,
  Rollback = 12,
  ListValues = 13,  // answers kMoreData, and no entries, when they would not fit in one frame
  ListKeys = 14,
  HoldSnapshot = 15,     // a ConsistentRead begins; answers whether the store took part (one byte)
  ReleaseSnapshot = 16,  // the one held last ends
};

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U32(uint32_t v);
  void I64(int64_t v);
  void Bytes(std::string_view bytes);
  void Bytes(const uint8_t* data, uint32_t size) { Bytes(std::string_view(reinterpret_cast<const char*>(data), size)); }
  void Names(const std::vector<std::string>& names);
  void Values(const std::vector<ValueEntry>& values);
  size_t size() const { return out_.size(); }
  // The payload with its length in front, ready to send.
  std::string Frame() const;

 private:
  std::string out_;
};

// Reads fields from a payload; every read fails (and stays failed) past its end.
class Reader {
 public:
  explicit Reader(std::string_view payload) : in_(payload) {}
  bool U8(uint8_t& v);
  bool U32(uint32_t& v);
  bool I64(int64_t& v);
  bool Bytes(std::string& v);
  bool Bytes(std::vector<uint8_t>& v);
  bool Names(std::vector<std::string>& names);
  bool Values(std::vector<ValueEntry>& values);
  bool AtEnd() const { return ok_ && in_.empty(); }

 private:
  bool Take(size_t n, std::string_view& out);
  std::string_view in_;
  bool ok_ = true;
};

// Blocking whole-buffer I/O for the server side: false on EOF or error.
bool WriteAll(int fd, std::string_view bytes);
// Reads one frame's payload. False at a clean EOF before a frame (eof set),
// on an error, or on a length over kMaxFrameBytes.
bool ReadFrame(int fd, std::string& payload, bool& eof);

}  // namespace corvane::reg::protocol
