// The Win32-shaped calls over a Store: handles, access rights and the
// caller's buffers live here; the stores only see key ids.
#include "platform/registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/ascii_case.h"
#include "platform/file_io.h"
#include "platform/registry_remote.h"
#include "platform/registry_store.h"

namespace corvane::reg {

// Moving the shared pointer empties other.store_, so the source stops being open and its later
// Close() does nothing. The copied handle number thus stays in use by one open key only.
RegKey::RegKey(RegKey&& other) noexcept
    : store_(std::move(other.store_)),
      id_(other.id_),
      path_(std::move(other.path_)),
      access_(other.access_),
      handle_(other.handle_) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  // Without this test a self-assignment would run Close() and drop the very store it is about to
  // move.
  if (this != &other) {
    Close();
    store_ = std::move(other.store_);
    id_ = other.id_;
    path_ = std::move(other.path_);
    access_ = other.access_;
    handle_ = other.handle_;
  }
  return *this;
}

void RegKey::Close() noexcept {
  // An empty store_ marks a closed key, which makes a second Close(), or the destructor after a
  // move, harmless.
  if (!store_) return;
  // The store is told before reset(), because this key may hold the last reference to it.
  store_->HandleClosed(handle_);
  store_.reset();
}

// Hands out 1, 2, 3 and so on, never 0 in practice, so 0 can be passed by the Store helpers below
// for calls that come from no RegKey. Relaxed order is enough because only the uniqueness of the
// number matters, not what other threads have written.
uint64_t KeyAccess::NextHandle() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Asks for index 0, 1, 2 until kNoMoreItems, which is the normal end and becomes kSuccess. Entries
// are appended without clearing `out`, and those read before a failure stay in it; the free
// ListValues does the clearing.
uint32_t Store::ListValues(int64_t key, std::vector<ValueEntry>& out) {
  for (uint32_t i = 0;; ++i) {
    ValueEntry e;
    uint32_t st = EnumValue(key, i, 0, e.name, e.type, e.data);
    if (st == kNoMoreItems) return kSuccess;
    if (st != kSuccess) return st;
    out.push_back(std::move(e));
  }
}

uint32_t Store::ListKeys(int64_t key, std::vector<std::string>& out) {
  for (uint32_t i = 0;; ++i) {
    std::string name;
    uint32_t st = EnumKey(key, i, 0, name);
    if (st == kNoMoreItems) return kSuccess;
    if (st != kSuccess) return st;
    out.push_back(std::move(name));
  }
}

uint32_t Store::VisitValues(int64_t key, const std::function<bool(const ValueEntry&)>& visit) {
  for (uint32_t i = 0;; ++i) {
    // A fresh entry per round keeps data of the previous value from leaking into the next, and
    // only one value is held at a time.
    ValueEntry e;
    uint32_t st = EnumValue(key, i, 0, e.name, e.type, e.data);
    if (st == kNoMoreItems) return kSuccess;
    if (st != kSuccess) return st;
    // A visitor that stops early also yields kSuccess, so a caller that must tell the two endings
    // apart keeps its own flag, as FindValue does.
    if (!visit(e)) return kSuccess;
  }
}

// Scans the values in enumeration order and stops at the first match, so the cost grows with the
// number of values. `out` is written only on a match, and a failed scan answers its own status
// rather than kFileNotFound.
uint32_t Store::FindValue(int64_t key, std::string_view name, ValueEntry& out) {
  bool found = false;
  uint32_t st = VisitValues(key, [&](const ValueEntry& e) {
    if (!EqualsNoCase(e.name, name)) return true;  // the store's names ignore ASCII case
    out = e;
    found = true;
    return false;
  });
  if (st != kSuccess) return st;
  return found ? kSuccess : kFileNotFound;
}

// Cuts the path at each backslash: "A\B" gives "A" from position 0, then "B" from position 2. A
// leading, trailing or doubled backslash makes an empty part and answers kInvalidParameter, with
// the names cut so far left in `names`. An empty path is valid and gives no names, which stands
// for the starting key itself.
uint32_t SplitKeyPath(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  if (path.empty()) return kSuccess;
  size_t pos = 0;
  while (true) {
    size_t end = path.find('\\', pos);
    std::string_view part = path.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (part.empty()) return kInvalidParameter;
    names.emplace_back(part);
    if (end == std::string_view::npos) return kSuccess;
    pos = end + 1;
  }
}

namespace {

std::string JoinPath(const std::string& parent, std::string_view sub) {
  if (sub.empty()) return parent;
  // The root's path is "", so a key directly below it gets no leading backslash.
  if (parent.empty()) return std::string(sub);
  return parent + "\\" + std::string(sub);
}

// Copies `bytes` into a caller's buffer of *size bytes; kMoreData with the
// needed size when it does not fit. A null buffer only learns the size.
uint32_t FillData(const std::vector<uint8_t>& bytes, uint8_t* data, uint32_t* size) {
  auto needed = static_cast<uint32_t>(bytes.size());
  if (data != nullptr) {
    if (size == nullptr) return kInvalidParameter;
    if (*size < needed) {
      *size = needed;
      return kMoreData;
    }
    // The test skips memcpy for an empty value, whose vector may have a null data pointer.
    if (needed) std::memcpy(data, bytes.data(), needed);
  }
  if (size) *size = needed;
  return kSuccess;
}

// A name into a caller's buffer of *len characters including the NUL.
// *len answers the length without the NUL; when it does not fit, kMoreData
// and *len is the capacity needed.
uint32_t CheckName(const std::string& text, const char* name, const uint32_t* len) {
  if (name == nullptr) return kSuccess;
  if (len == nullptr) return kInvalidParameter;
  // The name "abc" needs 4 characters: a capacity of 3 answers kMoreData, 4 succeeds.
  return text.size() + 1 > *len ? kMoreData : kSuccess;
}

// Does no bounds check of its own; CheckName must have answered kSuccess for the same buffer
// first. The terminator is written but not counted in *len.
void FillName(const std::string& text, char* name, uint32_t* len) {
  if (name) {
    std::memcpy(name, text.data(), text.size());
    name[text.size()] = '\0';
  }
  if (len) *len = static_cast<uint32_t>(text.size());
}

uint32_t NeedsFull(const RegKey& key) {
  if (!key.IsOpen()) return kInvalidHandle;
  return key.access() == Access::Full ? kSuccess : kAccessDenied;
}

std::string HomeFolder() {
  // An empty HOME counts as unset. The password database comes next, and the current folder is the
  // last resort, so the result is never empty for want of HOME.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

}  // namespace

std::string DefaultStorePath() {
  if (const char* env = std::getenv("CORVANE_REGISTRY"); env && *env) return env;
  std::string data;
  // Only an absolute XDG_DATA_HOME is taken; a relative one would make the store's place depend on
  // the current folder, so it falls back to the home folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    data = xdg;
  } else {
    data = HomeFolder() + "/.local/share";
  }
  return data + "/corvane/registry.db";
}

uint32_t CheckStorePath(const std::string& path, Access access) {
  struct stat status {};
  // A device, FIFO or folder would be read as a store (a FIFO for ever) and
  // get a journal beside it.
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return kNotRegistryFile;
  if (access == Access::Full && !LinkMayBeFollowed(path)) return kAccessDenied;
  return kSuccess;
}

std::string StorePathProblem(const std::string& path, Access access) {
  switch (CheckStorePath(path, access)) {
    case kSuccess: return {};
    case kNotRegistryFile: return "is not a regular file";
    default: return "is a link made by another user than the owner of its target; it is not followed";
  }
}

RegKey LocalMachine() { return OpenStoreFile(DefaultStorePath()); }

RegKey OpenStoreFile(const std::string& path) {
  std::shared_ptr<Store> store = LocalStore(path);
  // Any failure of the check, not just kAccessDenied, leads to a read-only root instead of an
  // error. The right is fixed in the handle here, and NeedsFull later looks only at that.
  Access access = store->CheckWritable() == kSuccess ? Access::Full : Access::Read;
  return KeyAccess::Make(std::move(store), kRootKeyId, "", access);
}

uint32_t RegConnectRegistry(std::string_view machine, RegKey& root) {
  if (machine.empty()) {
    root = LocalMachine();
    return kSuccess;
  }
  std::shared_ptr<Store> store;
  uint32_t st = ConnectRemoteStore(machine, store);
  if (st != kSuccess) return st;
  // The first real request also proves that the server serves a store.
  st = store->CheckWritable();
  // kAccessDenied still comes from a store that answered, so it yields a read-only root. Every
  // other failure is reported as kBadNetPath, and `root` is left as it was.
  if (st != kSuccess && st != kAccessDenied) return kBadNetPath;
  root = KeyAccess::Make(std::move(store), kRootKeyId, "", st == kSuccess ? Access::Full : Access::Read);
  return kSuccess;
}

uint32_t RegOpenKey(const RegKey& parent, std::string_view sub, Access access, RegKey& result) {
  if (!parent.IsOpen()) return kInvalidHandle;
  std::vector<std::string> names;
  uint32_t st = SplitKeyPath(sub, names);
  if (st != kSuccess) return st;
  const std::shared_ptr<Store>& store = KeyAccess::store(parent);
  // Full access is judged by the store, not by the parent's own right, so a key opened for reading
  // can lead to a full-access child. The check precedes the lookup, so on an unwritable store its
  // status wins even when the key does not exist.
  if (access == Access::Full) {
    st = store->CheckWritable();
    if (st != kSuccess) return st;
  }
  int64_t id = 0;
  bool created = false;
  // The false forbids creating keys, so a missing name on the path is a failure; RegCreateKey
  // passes true at the same place.
  st = store->OpenKey(KeyAccess::id(parent), names, false, id, created);
  if (st != kSuccess) return st;
  // The new key is complete before the assignment closes the old one, so `result` may be the same
  // object as `parent`. On every earlier return `result` is untouched.
  result = KeyAccess::Make(store, id, JoinPath(parent.path(), sub), access);
  return kSuccess;
}

uint32_t RegCreateKey(const RegKey& parent, std::string_view sub, RegKey& result, bool* created) {
  // Unlike RegOpenKey, this demands a full-access parent even when the key already exists and
  // nothing has to be created.
  uint32_t st = NeedsFull(parent);
  if (st != kSuccess) return st;
  std::vector<std::string> names;
  st = SplitKeyPath(sub, names);
  if (st != kSuccess) return st;
  const std::shared_ptr<Store>& store = KeyAccess::store(parent);
  int64_t id = 0;
  bool made = false;
  st = store->OpenKey(KeyAccess::id(parent), names, true, id, made);
  if (st != kSuccess) return st;
  // Written only on success, so callers should not read it after a failure.
  if (created) *created = made;
  result = KeyAccess::Make(store, id, JoinPath(parent.path(), sub), Access::Full);
  return kSuccess;
}

uint32_t RegQueryValue(const RegKey& key, std::string_view name, uint32_t* type, uint8_t* data, uint32_t* size) {
  if (!key.IsOpen()) return kInvalidHandle;
  uint32_t t = REG_NONE;
  std::vector<uint8_t> bytes;
  uint32_t st = KeyAccess::store(key)->QueryValue(KeyAccess::id(key), name, t, bytes);
  if (st != kSuccess) return st;
  // The type is set before the size check, so a caller that gets kMoreData already knows it. The
  // value may change between a sizing call and the next, so a loop around kMoreData is the sound
  // way to read one of unknown size.
  if (type) *type = t;
  return FillData(bytes, data, size);
}

uint32_t RegSetValue(const RegKey& key, std::string_view name, uint32_t type, const uint8_t* data, uint32_t size) {
  uint32_t st = NeedsFull(key);
  if (st != kSuccess) return st;
  // A null pointer is accepted only together with size 0, which stores a value without data. The
  // limit is checked here, before the store is called.
  if ((data == nullptr && size != 0) || size > kMaxValueBytes) return kInvalidParameter;
  return KeyAccess::store(key)->SetValue(KeyAccess::id(key), name, type, data, size);
}

uint32_t RegEnumValue(const RegKey& key, uint32_t index, char* name, uint32_t* nameLen, uint32_t* type, uint8_t* data,
                      uint32_t* dataLen) {
  if (!key.IsOpen()) return kInvalidHandle;
  std::string valueName;
  uint32_t t = REG_NONE;
  std::vector<uint8_t> bytes;
  uint32_t st =
      KeyAccess::store(key)->EnumValue(KeyAccess::id(key), index, KeyAccess::handle(key), valueName, t, bytes);
  if (st != kSuccess) return st;
  uint32_t nameSt = CheckName(valueName, name, nameLen);
  if (nameSt == kInvalidParameter) return nameSt;
  if (data != nullptr && dataLen == nullptr) return kInvalidParameter;
  bool dataFits = data == nullptr || *dataLen >= bytes.size();
  if (type) *type = t;
  if (nameSt == kMoreData || !dataFits) {
    // Nothing is copied; both sizes tell what is needed.
    if (nameLen) *nameLen = static_cast<uint32_t>(valueName.size() + (name ? 1 : 0));
    if (dataLen) *dataLen = static_cast<uint32_t>(bytes.size());
    return kMoreData;
  }
  FillName(valueName, name, nameLen);
  return FillData(bytes, data, dataLen);
}

uint32_t RegEnumKey(const RegKey& key, uint32_t index, char* name, uint32_t* nameLen) {
  if (!key.IsOpen()) return kInvalidHandle;
  std::string keyName;
  uint32_t st = KeyAccess::store(key)->EnumKey(KeyAccess::id(key), index, KeyAccess::handle(key), keyName);
  if (st != kSuccess) return st;
  st = CheckName(keyName, name, nameLen);
  // CheckName gives kMoreData only when both name and nameLen are non-null, so writing *nameLen
  // here needs no further test.
  if (st == kMoreData) {
    *nameLen = static_cast<uint32_t>(keyName.size() + 1);
    return st;
  }
  if (st != kSuccess) return st;
  FillName(keyName, name, nameLen);
  return kSuccess;
}

uint32_t RegDeleteValue(const RegKey& key, std::string_view name) {
  uint32_t st = NeedsFull(key);
  if (st != kSuccess) return st;
  return KeyAccess::store(key)->DeleteValue(KeyAccess::id(key), name);
}

uint32_t RegDeleteKey(const RegKey& parent, std::string_view sub) {
  // The right is checked on the parent; the key to be deleted is named by path and need not be
  // opened.
  uint32_t st = NeedsFull(parent);
  if (st != kSuccess) return st;
  std::vector<std::string> names;
  st = SplitKeyPath(sub, names);
  if (st != kSuccess) return st;
  return KeyAccess::store(parent)->DeleteKey(KeyAccess::id(parent), names);
}

uint32_t QueryString(const RegKey& key, std::string_view name, std::string& out, uint32_t bufferChars) {
  out.clear();
  uint32_t type = REG_NONE;
  std::vector<uint8_t> bytes;
  uint32_t st = QueryValueBytes(key, name, type, bytes);
  if (st != kSuccess) return st;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return kUnsupportedType;
  // The limit counts stored bytes, terminator included: with the default 260, a text of 259
  // characters and its NUL fits, while one of 260 characters makes 261 bytes and answers
  // kMoreData.
  if (bytes.size() > bufferChars) return kMoreData;
  // Borrows ValueEntry::text() to cut at the first NUL, so a value stored without one is returned
  // whole and the terminator never reaches `out`.
  ValueEntry entry{std::string(name), type, std::move(bytes)};
  out = entry.text();
  return kSuccess;
}

uint32_t QueryMultiString(const RegKey& key, std::string_view name, std::vector<std::string>& out) {
  out.clear();
  uint32_t type = REG_NONE;
  std::vector<uint8_t> bytes;
  uint32_t st = QueryValueBytes(key, name, type, bytes);
  if (st != kSuccess) return st;
  if (type != REG_MULTI_SZ && type != REG_SZ && type != REG_EXPAND_SZ) return kUnsupportedType;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\0'), text.size());
    if (end == 0) break;
    out.emplace_back(text.substr(0, end));
    if (type != REG_MULTI_SZ) break;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return kSuccess;
}

uint32_t QueryDword(const RegKey& key, std::string_view name, uint32_t& out) {
  uint32_t type = REG_NONE;
  std::vector<uint8_t> bytes;
  uint32_t st = QueryValueBytes(key, name, type, bytes);
  if (st != kSuccess) return st;
  if (type != REG_DWORD && type != REG_BINARY) return kUnsupportedType;
  // Exactly 4 bytes pass: 5 or more answer kMoreData, 3 or fewer kInvalidParameter. `out` keeps
  // its old value on every failure.
  if (bytes.size() > sizeof(out)) return kMoreData;
  if (bytes.size() < sizeof(out)) return kInvalidParameter;
  // memcpy avoids reading an integer through a byte pointer that may be misaligned; SetDword
  // writes with the same byte order.
  std::memcpy(&out, bytes.data(), sizeof(out));
  return kSuccess;
}

uint32_t QueryValueBytes(const RegKey& key, std::string_view name, uint32_t& type, std::vector<uint8_t>& out) {
  if (!key.IsOpen()) return kInvalidHandle;
  out.clear();
  return KeyAccess::store(key)->QueryValue(KeyAccess::id(key), name, type, out);
}

uint32_t SetString(const RegKey& key, std::string_view name, std::string_view text, uint32_t type) {
  std::string bytes(text);
  // The terminator becomes part of the stored data, so "abc" is saved as 4 bytes and an empty text
  // as 1. QueryString counts on this when it compares sizes.
  bytes.push_back('\0');
  return RegSetValue(key, name, type, reinterpret_cast<const uint8_t*>(bytes.data()),
                     static_cast<uint32_t>(bytes.size()));
}

uint32_t SetDword(const RegKey& key, std::string_view name, uint32_t value) {
  uint8_t bytes[sizeof(value)];
  std::memcpy(bytes, &value, sizeof(value));
  return RegSetValue(key, name, REG_DWORD, bytes, sizeof(bytes));
}

std::string ValueEntry::text() const {
  // With no NUL present, find answers end() and the whole data becomes the text.
  auto nul = std::find(data.begin(), data.end(), uint8_t{0});
  return std::string(data.begin(), nul);
}

uint32_t ListValues(const RegKey& key, std::vector<ValueEntry>& out) {
  out.clear();
  if (!key.IsOpen()) return kInvalidHandle;
  uint32_t st = KeyAccess::store(key)->ListValues(KeyAccess::id(key), out);
  // Store::ListValues may have appended some entries before it failed; dropping them keeps a
  // partial list from passing for a full one.
  if (st != kSuccess) out.clear();
  return st;
}

uint32_t ListSubkeys(const RegKey& key, std::vector<std::string>& out) {
  out.clear();
  if (!key.IsOpen()) return kInvalidHandle;
  uint32_t st = KeyAccess::store(key)->ListKeys(KeyAccess::id(key), out);
  // As in ListValues, names gathered before the failure are dropped.
  if (st != kSuccess) out.clear();
  return st;
}

uint32_t ListValues(const RegKey& parent, std::string_view sub, std::vector<ValueEntry>& out) {
  out.clear();
  ConsistentRead oneState(parent);
  RegKey key;
  uint32_t st = RegOpenKey(parent, sub, Access::Read, key);
  return st == kSuccess ? ListValues(key, out) : st;
}

uint32_t ListSubkeys(const RegKey& parent, std::string_view sub, std::vector<std::string>& out) {
  out.clear();
  ConsistentRead oneState(parent);
  RegKey key;
  uint32_t st = RegOpenKey(parent, sub, Access::Read, key);
  return st == kSuccess ? ListSubkeys(key, out) : st;
}

uint32_t VisitValues(const RegKey& key, const std::function<bool(const ValueEntry&)>& visit) {
  if (!key.IsOpen()) return kInvalidHandle;
  return KeyAccess::store(key)->VisitValues(KeyAccess::id(key), visit);
}

uint32_t FindValue(const RegKey& key, std::string_view name, ValueEntry& out) {
  if (!key.IsOpen()) return kInvalidHandle;
  return KeyAccess::store(key)->FindValue(KeyAccess::id(key), name, out);
}

uint32_t WithTransaction(const RegKey& anyKeyOfStore, const std::function<uint32_t()>& body) {
  if (!anyKeyOfStore.IsOpen()) return kInvalidHandle;
  // A plain reference without a share in ownership: the key passed in must stay open and
  // unassigned until this call returns, or something else must hold the store.
  Store& store = *KeyAccess::store(anyKeyOfStore);
  uint32_t st = store.Begin();
  if (st != kSuccess) return st;
  try {
    st = body();
  } catch (...) {
    store.Rollback();
    throw;
  }
  if (st != kSuccess) {
    store.Rollback();
    return st;
  }
  // Commit can fail too, so its status is the answer; a body that succeeded does not by itself
  // mean the writes landed.
  return store.Commit();
}

ReadSnapshot::ReadSnapshot(const RegKey& anyKeyOfStore, bool ageless) : ageless_(ageless) {
  if (!anyKeyOfStore.IsOpen()) return;
  const std::shared_ptr<Store>& store = KeyAccess::store(anyKeyOfStore);
  if (store->HoldSnapshot(ageless)) store_ = store;
}

ReadSnapshot::~ReadSnapshot() {
  if (store_) store_->ReleaseSnapshot(ageless_);
}

std::string StatusText(uint32_t status) {
  switch (status) {
    case kSuccess: return "The operation completed successfully.";
    case kFileNotFound: return "The system cannot find the file specified.";
    case kAccessDenied: return "Access is denied.";
    case kInvalidHandle: return "The handle is invalid.";
    case kBadNetPath: return "The network path was not found.";
    case kDiskFull: return "There is not enough space on the disk.";
    case kBusy: return "The store is busy: another program has been writing to it for too long. Try again later.";
    case kInvalidParameter: return "The parameter is incorrect.";
    case kMoreData: return "More data is available.";
    case kNoMoreItems: return "No more data is available.";
    case kRegistryIoFailed: return "An I/O operation initiated by the registry failed unrecoverably.";
    case kNotRegistryFile: return "The store is not a regular file.";
    case kKeyDeleted: return "Illegal operation attempted on a registry key that has been marked for deletion.";
    case kUnsupportedType: return "Data of this type is not supported.";
    default: return "Unknown error (" + std::to_string(status) + ").";
  }
}

}  // namespace corvane::reg
