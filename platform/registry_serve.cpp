/*
 * Runs the server's half of the store protocol: one request frame in, one answer frame out,
 * strictly in turn, on a single thread. ServeStore owns the loop and hands each payload to Answer,
 * which decodes it completely before touching the store and writes the answer into a Writer.
 * ClientHolds lives as long as the loop and counts what the client has opened, so that whatever is
 * still open at the end can be undone. A request that does not decode ends the service without an
 * answer, while a store failure is an ordinary answer with its status.
 */
#include "platform/registry_serve.h"

#include <signal.h>

#include <iterator>

#include "platform/registry_protocol.h"
#include "platform/registry_store.h"

namespace corvane::reg {
namespace {

using protocol::Op;
using protocol::Reader;
using protocol::Writer;

// The bytes of a ListValues answer, to tell whether it fits in one frame.
size_t ListingBytes(const std::vector<ValueEntry>& values) {
  // Each entry adds 12 bytes for two lengths and the type: a 3-byte name with 4 bytes of data
  // makes 8 + 12 + 3 + 4 = 27.
  size_t bytes = 8;  // status and count
  for (const auto& v : values) bytes += 12 + v.name.size() + v.data.size();
  return bytes;
}

// A name costs its 4-byte length and its bytes: "ab" and "c" make 8 + 6 + 5 = 19.
size_t ListingBytes(const std::vector<std::string>& names) {
  size_t bytes = 8;
  for (const auto& n : names) bytes += 4 + n.size();
  return bytes;
}

// The protocol's versions, oldest first: a server speaks every one up to its newest.
constexpr std::string_view kVersions[] = {protocol::kHello, protocol::kHelloLists, protocol::kHelloSnapshots};

// The index doubles as a rank that Answer compares, so kVersions must stay in order. An unknown
// text gives -1, below every version.
int VersionIndex(std::string_view hello) {
  for (int i = 0; i < static_cast<int>(std::size(kVersions)); ++i)
    if (kVersions[i] == hello) return i;
  return -1;
}

// What one client holds of the store: transactions and consistent reads,
// let go of when it goes.
struct ClientHolds {
  // Begins that succeeded and have not been ended yet; nested ones count one each.
  int transactions = 0;
  int snapshots = 0;
};

// Decodes one request, runs it on the store and encodes the answer. False
// when the request cannot be decoded.
bool Answer(Store& store, std::string_view payload, Writer& out, ClientHolds& holds, std::string_view newest) {
  int& openTransactions = holds.transactions;
  // These gates follow what this server speaks, not what a Hello settled on. An unknown `newest`
  // gives -1, which refuses every Hello and both later groups of operations.
  const int version = VersionIndex(newest);
  const bool lists = version >= 1;
  const bool snapshots = version >= 2;
  Reader in(payload);
  uint8_t opByte = 0;
  if (!in.U8(opByte)) return false;
  switch (static_cast<Op>(opByte)) {
    case Op::Hello: {
      std::string hello;
      if (!in.Bytes(hello) || !in.AtEnd()) return false;
      const int offered = VersionIndex(hello);
      // With `newest` at version 2 (index 1), an offer of version 3 (index 2) is refused and
      // answered with "corvane-store 2"; an offer of version 1 is echoed back.
      bool spoken = offered >= 0 && offered <= version;
      out.U32(spoken ? kSuccess : kInvalidParameter);
      out.Bytes(spoken ? std::string_view(hello) : newest);
      return true;
    }
    case Op::CheckWritable:
      if (!in.AtEnd()) return false;
      out.U32(store.CheckWritable());
      return true;
    case Op::OpenKey: {
      int64_t parent = 0;
      std::vector<std::string> names;
      uint8_t create = 0;
      if (!in.I64(parent) || !in.Names(names) || !in.U8(create) || !in.AtEnd()) return false;
      int64_t id = 0;
      bool created = false;
      out.U32(store.OpenKey(parent, names, create != 0, id, created));
      // The fields follow even when the status is a failure: the client decodes them whatever the
      // status and drops the connection if they are absent. The other operations with result
      // fields do the same.
      out.I64(id);
      out.U8(created ? 1 : 0);
      return true;
    }
    case Op::QueryValue: {
      int64_t key = 0;
      std::string name;
      if (!in.I64(key) || !in.Bytes(name) || !in.AtEnd()) return false;
      uint32_t type = REG_NONE;
      std::vector<uint8_t> data;
      out.U32(store.QueryValue(key, name, type, data));
      out.U32(type);
      out.Bytes(data.data(), static_cast<uint32_t>(data.size()));
      return true;
    }
    case Op::SetValue: {
      int64_t key = 0;
      std::string name;
      uint32_t type = 0;
      std::vector<uint8_t> data;
      if (!in.I64(key) || !in.Bytes(name) || !in.U32(type) || !in.Bytes(data) || !in.AtEnd()) return false;
      out.U32(store.SetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())));
      return true;
    }
    case Op::EnumValue: {
      int64_t key = 0;
      uint32_t index = 0;
      if (!in.I64(key) || !in.U32(index) || !in.AtEnd()) return false;
      std::string name;
      uint32_t type = REG_NONE;
      std::vector<uint8_t> data;
      // The client's handles are not named on the wire: its calls are one caller's.
      out.U32(store.EnumValue(key, index, 0, name, type, data));
      out.Bytes(name);
      out.U32(type);
      out.Bytes(data.data(), static_cast<uint32_t>(data.size()));
      return true;
    }
    case Op::EnumKey: {
      int64_t key = 0;
      uint32_t index = 0;
      if (!in.I64(key) || !in.U32(index) || !in.AtEnd()) return false;
      std::string name;
      out.U32(store.EnumKey(key, index, 0, name));
      out.Bytes(name);
      return true;
    }
    case Op::ListValues: {
      int64_t key = 0;
      if (!lists || !in.I64(key) || !in.AtEnd()) return false;
      std::vector<ValueEntry> values;
      uint32_t st = store.ListValues(key, values);
      if (st == kSuccess && ListingBytes(values) > protocol::kMaxFrameBytes) {
        // The client then asks entry by entry.
        st = kMoreData;
        values.clear();
      }
      out.U32(st);
      // A listing that failed part way may have left entries behind; they are replaced by an empty
      // list, which the client still needs in order to decode the answer.
      out.Values(st == kSuccess ? values : std::vector<ValueEntry>());
      return true;
    }
    case Op::ListKeys: {
      int64_t key = 0;
      if (!lists || !in.I64(key) || !in.AtEnd()) return false;
      std::vector<std::string> names;
      uint32_t st = store.ListKeys(key, names);
      if (st == kSuccess && ListingBytes(names) > protocol::kMaxFrameBytes) {
        // As for values, kMoreData sends the client back to asking by index.
        st = kMoreData;
        names.clear();
      }
      out.U32(st);
      out.Names(st == kSuccess ? names : std::vector<std::string>());
      return true;
    }
    case Op::DeleteValue: {
      int64_t key = 0;
      std::string name;
      if (!in.I64(key) || !in.Bytes(name) || !in.AtEnd()) return false;
      out.U32(store.DeleteValue(key, name));
      return true;
    }
    case Op::DeleteKey: {
      int64_t parent = 0;
      std::vector<std::string> names;
      if (!in.I64(parent) || !in.Names(names) || !in.AtEnd()) return false;
      out.U32(store.DeleteKey(parent, names));
      return true;
    }
    case Op::HoldSnapshot: {
      if (!snapshots || !in.AtEnd()) return false;
      const bool held = store.HoldSnapshot(true);
      // Only a hold the store granted is counted, so each release matches one. A refusal still
      // answers kSuccess, with 0 in the byte.
      if (held) ++holds.snapshots;
      out.U32(kSuccess);
      out.U8(held ? 1 : 0);
      return true;
    }
    case Op::ReleaseSnapshot: {
      if (!snapshots || !in.AtEnd()) return false;
      // LocalStore shares one store per path within the process, so an unmatched release must not
      // reach it: it could end a scope held by someone else.
      if (holds.snapshots == 0) {
        out.U32(kInvalidParameter);
        return true;
      }
      --holds.snapshots;
      store.ReleaseSnapshot(true);
      out.U32(kSuccess);
      return true;
    }
    case Op::Begin: {
      if (!in.AtEnd()) return false;
      uint32_t st = store.Begin();
      if (st == kSuccess) ++openTransactions;
      out.U32(st);
      return true;
    }
    case Op::Commit:
    case Op::Rollback: {
      if (!in.AtEnd()) return false;
      if (openTransactions == 0) {
        out.U32(kInvalidParameter);
        return true;
      }
      // Counted down before the outcome is known, because the local store also leaves that level
      // when its commit or rollback fails.
      --openTransactions;
      out.U32(static_cast<Op>(opByte) == Op::Commit ? store.Commit() : store.Rollback());
      return true;
    }
  }
  // An operation byte that names no Op ends up here.
  return false;
}

}  // namespace

// Ignoring SIGPIPE applies to the whole process and is not undone on return.
int ServeStore(const std::string& storePath, int inFd, int outFd, std::string_view newest) {
  // A client that goes away must end the loop, not the process.
  ::signal(SIGPIPE, SIG_IGN);
  std::shared_ptr<Store> store = LocalStore(storePath);
  ClientHolds holds;
  int result = 0;
  while (true) {
    std::string payload;
    bool eof = false;
    if (!protocol::ReadFrame(inFd, payload, eof)) {
      result = eof ? 0 : 1;
      break;
    }
    Writer out;
    // Anything already written to `out` is dropped; the client sees the stream end instead of an
    // answer.
    if (!Answer(*store, payload, out, holds, newest)) {
      result = 1;
      break;
    }
    if (!protocol::WriteAll(outFd, out.Frame())) {
      result = 1;
      break;
    }
  }
  // A client gone in the middle of an import leaves nothing half written,
  // nor a snapshot that keeps the store's log from being folded back.
  while (holds.transactions-- > 0) store->Rollback();
  while (holds.snapshots-- > 0) store->ReleaseSnapshot(true);
  // Settled by how the loop ended; a failing rollback does not change it.
  return result;
}

}  // namespace corvane::reg
