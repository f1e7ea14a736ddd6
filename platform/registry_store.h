// The store behind RegKey handles: key ids and values, without handles or
// caller buffers. The local SQLite file and another machine's store (over a
// pipe) both answer this interface; the server side of the pipe dispatches
// onto it as well.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane::reg {

// The root key HKEY_LOCAL_MACHINE; it always exists and cannot be deleted.
inline constexpr int64_t kRootKeyId = 0;

class Store {
 public:
  virtual ~Store() = default;

  // kSuccess when full access can be granted, else kAccessDenied.
  virtual uint32_t CheckWritable() = 0;

  // Walks `names` below `parent`; with `create`, missing keys are made.
  virtual uint32_t OpenKey(int64_t parent, const std::vector<std::string>& names, bool create, int64_t& id,
                           bool& created) = 0;
  virtual uint32_t QueryValue(int64_t key, std::string_view name, uint32_t& type, std::vector<uint8_t>& data) = 0;
  virtual uint32_t SetValue(int64_t key, std::string_view name, uint32_t type, const uint8_t* data, uint32_t size) = 0;
  // Entry `index` of a listing. `handle` names the caller's handle (0: not
  // known); a store may serve the calls of one handle's index-by-index loop
  // from one snapshot of the store.
  virtual uint32_t EnumValue(int64_t key, uint32_t index, uint64_t handle, std::string& name, uint32_t& type,
                             std::vector<uint8_t>& data) = 0;
  virtual uint32_t EnumKey(int64_t key, uint32_t index, uint64_t handle, std::string& name) = 0;
  // The whole listing, in the order of EnumValue / EnumKey. These ask for
  // one entry after the other; a store that can read the list at once does.
  virtual uint32_t ListValues(int64_t key, std::vector<ValueEntry>& out);
  virtual uint32_t ListKeys(int64_t key, std::vector<std::string>& out);
  // The values one by one; `visit` answers false to stop. The default asks
  // for one entry after the other.
  virtual uint32_t VisitValues(int64_t key, const std::function<bool(const ValueEntry&)>& visit);
  // One value by name, with its stored spelling. The default reads the listing.
  virtual uint32_t FindValue(int64_t key, std::string_view name, ValueEntry& out);
  // The handle will make no more calls.
  virtual void HandleClosed(uint64_t /*handle*/) noexcept {}
  // A ReadSnapshot scope of the calling thread begins or ends (see
  // registry.h); `ageless` for a ConsistentRead. HoldSnapshot answers
  // whether this scope took part: false when the store keeps no snapshots,
  // or another thread holds one.
  virtual bool HoldSnapshot(bool /*ageless*/) { return false; }
  virtual void ReleaseSnapshot(bool /*ageless*/) noexcept {}
  virtual uint32_t DeleteValue(int64_t key, std::string_view name) = 0;
  // Deletes the key `names` below `parent` (names empty: `parent` itself).
  virtual uint32_t DeleteKey(int64_t parent, const std::vector<std::string>& names) = 0;

  // Transactions nest: the outermost Begin starts one, inner ones join it.
  virtual uint32_t Begin() = 0;
  virtual uint32_t Commit() = 0;
  virtual uint32_t Rollback() = 0;
};

// The one place that reaches inside RegKey.
class KeyAccess {
 public:
  static const std::shared_ptr<Store>& store(const RegKey& key) { return key.store_; }
  static int64_t id(const RegKey& key) { return key.id_; }
  static uint64_t handle(const RegKey& key) { return key.handle_; }
  static RegKey Make(std::shared_ptr<Store> store, int64_t id, std::string path, Access access) {
    RegKey key;
    key.store_ = std::move(store);
    key.id_ = id;
    key.path_ = std::move(path);
    key.access_ = access;
    key.handle_ = NextHandle();
    return key;
  }

 private:
  static uint64_t NextHandle();
};

// The local store serves one handle's index-by-index enumeration loop from
// one read transaction (an enumeration pass, see registry_sqlite.cpp). A
// pass ends when its next call comes later than the idle limit after the
// previous one, or once it is older than the age limit.
inline constexpr std::chrono::microseconds kPassIdleLimit{2000};
inline constexpr std::chrono::microseconds kPassAgeLimit{20000};
// Tests that must hold a pass open across another process's write widen
// the limits for a while, and put the constants above back afterwards.
void SetEnumerationPassLimits(std::chrono::microseconds idle, std::chrono::microseconds age);

// A read snapshot older than this is renewed at the next read, so a long
// scope (one waiting on the network) neither reads old values for long nor
// keeps the store's log from being folded back into the file.
inline constexpr std::chrono::milliseconds kSnapshotAgeLimit{250};

// How long a write waits for the writers of other processes before it
// answers kBusy. Tests shorten it for a while and put this back afterwards.
inline constexpr std::chrono::milliseconds kBusyLimit{10000};
void SetBusyLimit(std::chrono::milliseconds limit);

// Splits a key path at '\'. "" gives no names; an empty component is refused
// with kInvalidParameter.
uint32_t SplitKeyPath(std::string_view path, std::vector<std::string>& names);

// StorePathProblem as a status: kSuccess, kNotRegistryFile (not a regular
// file) or kAccessDenied (a link that may not be written through).
uint32_t CheckStorePath(const std::string& path, Access access);

// The local store of the file at `path`: one per file and process.
std::shared_ptr<Store> LocalStore(const std::string& path);

}  // namespace corvane::reg
