// The keyed configuration store: one SQLite file holds a machine's
// HKEY_LOCAL_MACHINE. Calls are shaped after the Win32 registry calls the
// tools use and answer with the same status codes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::reg {

// Win32 status codes the store answers with.
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kFileNotFound = 2;   // no such key or value
inline constexpr uint32_t kAccessDenied = 5;   // read-only handle, unwritable store, key has subkeys
inline constexpr uint32_t kInvalidHandle = 6;  // handle not open
inline constexpr uint32_t kBadNetPath = 53;    // another machine's store cannot be reached
inline constexpr uint32_t kDiskFull = 112;     // the store's disk has no room for the write
inline constexpr uint32_t kBusy = 170;         // another writer held the store past the busy limit
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kMoreData = 234;           // the caller's buffer is too small
inline constexpr uint32_t kNoMoreItems = 259;        // enumeration index past the end
inline constexpr uint32_t kKeyDeleted = 1018;        // the handle's key was deleted meanwhile
inline constexpr uint32_t kRegistryIoFailed = 1016;  // the store file could not be read or written
inline constexpr uint32_t kNotRegistryFile = 1017;   // the store's path leads to a device, a FIFO or a folder
inline constexpr uint32_t kUnsupportedType = 1630;   // QueryString/QueryDword on a value of another type

// Value types, with the Win32 numbers.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;

enum class Access { Read, Full };

class Store;  // a machine's store: local SQLite file or another machine's over a pipe

// An open key. Move-only; closes itself. Opening a key only proves that it
// exists and that the access was granted: every call reads the store afresh.
class RegKey {
 public:
  RegKey() = default;
  RegKey(RegKey&& other) noexcept;
  // Closes this handle first, as if Close() were called.
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() { Close(); }

  bool IsOpen() const { return store_ != nullptr; }
  // Tells the store the handle is gone (it ends an enumeration pass), then drops it.
  void Close() noexcept;
  Access access() const { return access_; }
  // Full name below HKEY_LOCAL_MACHINE, as opened ("" for the root).
  const std::string& path() const { return path_; }

 private:
  friend class KeyAccess;
  std::shared_ptr<Store> store_;
  int64_t id_ = 0;
  std::string path_;
  Access access_ = Access::Read;
  uint64_t handle_ = 0;  // unique in the process: which caller a store call comes from
};

// Where the local machine's store lives: $CORVANE_REGISTRY, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/corvane/registry.db. Read on every call.
std::string DefaultStorePath();

// Why the store file at `path` may not be opened with `access`, as the end
// of a sentence that begins with the path ("is not a regular file"); empty
// when it may. A store is a regular file, or a link to one, or not there
// yet; it is written through a link only where LinkMayBeFollowed (file_io.h)
// allows, as every other file the tools write. The store answers such a
// path with kNotRegistryFile or kAccessDenied before SQLite sees it.
std::string StorePathProblem(const std::string& path, Access access);

// HKEY_LOCAL_MACHINE of the local machine (full access if the store can be
// written, else read). Never fails: a missing store file is an empty root.
RegKey LocalMachine();

// HKEY_LOCAL_MACHINE of the store file at `path` (tests, `corvane-reg serve --store`).
RegKey OpenStoreFile(const std::string& path);

// RegConnectRegistryA: machine empty -> the local root; otherwise the other
// machine's root through `ssh -o BatchMode=yes -- MACHINE corvane-reg serve`,
// or the argv template in $CORVANE_REMOTE_REGISTRY ("%s" is the machine).
// Answers kBadNetPath when the server cannot be started or does not answer.
uint32_t RegConnectRegistry(std::string_view machine, RegKey& root);

// RegOpenKeyEx. `sub` is a path of names separated by '\'; "" reopens `parent`.
uint32_t RegOpenKey(const RegKey& parent, std::string_view sub, Access access, RegKey& result);

// RegCreateKeyEx: opens with full access, creating every missing key on the path.
// `created` (optional) tells whether the last key was new.
uint32_t RegCreateKey(const RegKey& parent, std::string_view sub, RegKey& result, bool* created = nullptr);

// RegQueryValueEx. `name` "" is the default value. With data == nullptr only
// the type and *size are answered. When *size is too small the answer is
// kMoreData and *size is set to the size needed. Strings are stored with
// their terminating NUL, as the Win32 registry keeps them.
uint32_t RegQueryValue(const RegKey& key, std::string_view name, uint32_t* type, uint8_t* data, uint32_t* size);

// No value holds more than this; a larger one is refused with kInvalidParameter.
inline constexpr uint32_t kMaxValueBytes = 16u << 20;

// RegSetValueEx. Needs a full-access handle.
uint32_t RegSetValue(const RegKey& key, std::string_view name, uint32_t type, const uint8_t* data, uint32_t size);

// RegEnumValue: values in creation order. *nameLen is the capacity of `name`
// in characters including the NUL (answers the length without it); data and
// dataLen as in RegQueryValue; either buffer may be null. When either buffer
// is too small nothing is copied: kMoreData, *nameLen the capacity needed
// (NUL included) and *dataLen the data size. A loop that asks for index 0,
// 1, 2 ... through one handle, without pausing, reads one snapshot of the
// store; any other call, or a pause, makes the next one read afresh.
uint32_t RegEnumValue(const RegKey& key, uint32_t index, char* name, uint32_t* nameLen, uint32_t* type, uint8_t* data,
                      uint32_t* dataLen);

// RegEnumKeyEx: subkeys in ASCII case-insensitive name order (letters
// compare as capitals). *nameLen and loops as in RegEnumValue.
uint32_t RegEnumKey(const RegKey& key, uint32_t index, char* name, uint32_t* nameLen);

// RegDeleteValue. Needs a full-access handle.
uint32_t RegDeleteValue(const RegKey& key, std::string_view name);

// RegDeleteKey: fails with kAccessDenied while the key has subkeys.
uint32_t RegDeleteKey(const RegKey& parent, std::string_view sub);

// --- conveniences over the calls above -----------------------------------

// A text value (REG_SZ or REG_EXPAND_SZ) read into a buffer of `bufferChars`
// characters including the NUL, as the tools read them (260, or 1024 for
// ServerName). A longer value answers kMoreData and leaves `out` empty.
uint32_t QueryString(const RegKey& key, std::string_view name, std::string& out, uint32_t bufferChars = 260);

// A list of texts (REG_MULTI_SZ; a REG_SZ value is a list of one): the
// strings up to the empty one that ends the list.
uint32_t QueryMultiString(const RegKey& key, std::string_view name, std::vector<std::string>& out);

// A 32-bit value (REG_DWORD, or 4 raw bytes) in the machine's byte order.
uint32_t QueryDword(const RegKey& key, std::string_view name, uint32_t& out);

// Any value, whole.
uint32_t QueryValueBytes(const RegKey& key, std::string_view name, uint32_t& type, std::vector<uint8_t>& out);

uint32_t SetString(const RegKey& key, std::string_view name, std::string_view text, uint32_t type = REG_SZ);
uint32_t SetDword(const RegKey& key, std::string_view name, uint32_t value);

struct ValueEntry {
  std::string name;
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
  // The data as text: the bytes up to the first NUL.
  std::string text() const;
};

// Every value of the key, in enumeration order, read at once. On failure
// `out` is empty.
uint32_t ListValues(const RegKey& key, std::vector<ValueEntry>& out);
// Every subkey name, in enumeration order, read at once.
uint32_t ListSubkeys(const RegKey& key, std::vector<std::string>& out);

// The same listings of the key `sub` below `parent`, opened (for reading)
// and listed in one state of the store, as inside a ConsistentRead: a list
// that another writer deletes and makes again reads as the old list or the
// new one, never as empty or gone.
uint32_t ListValues(const RegKey& parent, std::string_view sub, std::vector<ValueEntry>& out);
uint32_t ListSubkeys(const RegKey& parent, std::string_view sub, std::vector<std::string>& out);

// Every value of the key in enumeration order, one at a time, from one
// snapshot of the store: memory holds one value, however many the key has.
// `visit` must not call the store; it answers false to stop early.
uint32_t VisitValues(const RegKey& key, const std::function<bool(const ValueEntry&)>& visit);

// One value looked up by name (without regard to case), with the name as the
// store spells it.
uint32_t FindValue(const RegKey& key, std::string_view name, ValueEntry& out);

// Runs several writes as one transaction of the store (a .reg import): either
// all of them land or none. Calls made inside `body` on keys of the same store
// join the transaction. Answers body's status; a failure rolls back.
uint32_t WithTransaction(const RegKey& anyKeyOfStore, const std::function<uint32_t()>& body);

// Reads made on this thread while the scope lives come from one read
// snapshot of the key's store instead of a read transaction each: a walk
// that looks up the same keys for thousands of nodes pays for the store's
// locks once. Every call still reads the store, as it was when the first
// read inside the scope ran. Nothing outlives the scope, and the snapshot
// ends early, so that the next read sees a newer one, when this process
// writes to the store, when another thread calls it, before fork(), and
// once it is older than kSnapshotAgeLimit. Scopes nest; a scope on a store
// whose snapshot another thread holds does nothing, and so does one on a
// closed key or another machine's store.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(const RegKey& anyKeyOfStore) : ReadSnapshot(anyKeyOfStore, false) {}
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 protected:
  ReadSnapshot(const RegKey& anyKeyOfStore, bool ageless);

 private:
  std::shared_ptr<Store> store_;  // null: the scope holds nothing
  bool ageless_ = false;
};

// A ReadSnapshot whose snapshot never ages while the scope lives: every
// read inside it sees the store as one commit left it. A key opened and
// then listed, or a subtree walked key by key, never shows half of another
// writer's change (a list deleted and made again reads as the old list or
// the new one, never as empty or gone). Keep it to one answer: the store's
// log is not folded back while it lasts. Like any scope it ends early when
// this process writes, when another thread calls the store and before
// fork(). On another machine's store the server holds the state (servers
// of protocol version 3; older ones answer each call on its own), and the
// calls of this process's other threads on that store read in it too.
class ConsistentRead : public ReadSnapshot {
 public:
  explicit ConsistentRead(const RegKey& anyKeyOfStore) : ReadSnapshot(anyKeyOfStore, true) {}
};

// A short English text for a status code ("The system cannot find the file specified.").
std::string StatusText(uint32_t status);

}  // namespace corvane::reg
