// The local store: one SQLite file per machine. Nothing is cached but the
// connection and its prepared statements; every call reads the file (an
// index-by-index listing loop reads it once, see Pass below, and so do the
// calls inside a ReadSnapshot scope, see JoinSnapshot, which answer a read
// they have made already in that snapshot as it answered, see Answers).
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "platform/registry_store.h"

namespace corvane::reg {
namespace {

using Clock = std::chrono::steady_clock;

// How long a call waits for the writers of other processes before it fails.
std::atomic<int64_t> gBusyLimitMs{kBusyLimit.count()};

constexpr mode_t kNewStoreMode = 0600;

// The listings, each in its enumeration order. OFFSET lets a pass start at
// any index; the same statements read a whole list at once.
constexpr const char* kValuesInOrder =
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT -1 OFFSET ?2";
// Upper-case folding puts "_" after the letters, as the tools have always
// listed subkeys.
constexpr const char* kSubkeysInOrder =
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY upper(name), id LIMIT -1 OFFSET ?2";

std::atomic<int64_t> gPassIdleUs{kPassIdleLimit.count()};
std::atomic<int64_t> gPassAgeUs{kPassAgeLimit.count()};

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, name));"
    "CREATE INDEX IF NOT EXISTS vals_order ON vals(key, id);"
    // Subkeys in their listing order: a listing, or a pass that starts at an
    // index, then reads in order instead of sorting every subkey first.
    "CREATE INDEX IF NOT EXISTS keys_order ON keys(parent, upper(name), id);";

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The nearest folder on the way up from `path` that exists.
std::filesystem::path NearestExistingFolder(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  std::error_code ec;
  while (!dir.empty() && !std::filesystem::exists(dir, ec)) {
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  return dir.empty() ? std::filesystem::path(".") : dir;
}

uint32_t StatusOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return kSuccess;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return kAccessDenied;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kBusy;
    case SQLITE_FULL: return kDiskFull;
    default: return kRegistryIoFailed;
  }
}

// The current row of a statement.
class Columns {
 public:
  explicit Columns(sqlite3_stmt* s) : s_(s) {}
  int64_t Int(int col) { return sqlite3_column_int64(s_, col); }
  std::string Text(int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
  }
  std::vector<uint8_t> Blob(int col) {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s_, col));
    int n = sqlite3_column_bytes(s_, col);
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
  }

 protected:
  sqlite3_stmt* s_;
};

// Resets a cached statement when the call is done with it, which also ends
// the read transaction it held.
class Statement : public Columns {
 public:
  explicit Statement(sqlite3_stmt* s) : Columns(s) {}
  ~Statement() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return s_ != nullptr; }
  void Bind(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
  void Bind(int i, std::string_view text) {
    sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void BindBlob(int i, const uint8_t* data, uint32_t size) {
    // A zero-length blob, not NULL, so the column constraint holds.
    sqlite3_bind_blob(s_, i, size ? data : reinterpret_cast<const uint8_t*>(""), static_cast<int>(size),
                      SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(s_); }
};

enum class Listing { Values, Subkeys };

// An enumeration pass. A caller lists a key by asking for entry 0, 1, 2 ...
// until 259; each call on its own would pay for a read transaction (the
// file locks of SQLite) and skip `index` rows. A pass keeps the listing's
// statement and its read transaction open from one call of a handle's loop
// to the next, so the next entry is one step, and the whole loop reads one
// snapshot. Nothing outlives the loop: any other call of this store
// (another handle, a query, a write, a close, an index out of sequence),
// the end of the list, a pause over the idle limit, the age limit, another
// thread and fork() all end the pass first. So no call meets a snapshot
// older than its own process's last write, and none older than the limits.
// (Copying the list out at index 0 would answer the same, but would hold
// the data of every value, up to 16 MiB each, at once; a statement holds one
// row.)
struct Pass {
  sqlite3_stmt* cursor = nullptr;  // null: no pass
  Listing listing = Listing::Values;
  int64_t key = 0;
  uint64_t handle = 0;
  uint64_t next = 0;             // the index that continues the pass
  bool ownsTransaction = false;  // false inside a caller's write transaction
  Clock::time_point started, last;
  std::thread::id thread;

  bool ContinuedBy(Listing l, int64_t k, uint32_t index, uint64_t h, Clock::time_point now) const {
    return cursor != nullptr && listing == l && key == k && handle == h && next == index &&
           thread == std::this_thread::get_id() &&
           now - last <= std::chrono::microseconds(gPassIdleUs.load(std::memory_order_relaxed)) &&
           now - started <= std::chrono::microseconds(gPassAgeUs.load(std::memory_order_relaxed));
  }
};

class SqliteStore : public Store {
 public:
  explicit SqliteStore(std::string path) : path_(std::move(path)) {}
  ~SqliteStore() override {
    std::lock_guard lock(mu_);
    CloseDb();
  }

  uint32_t CheckWritable() override {
    std::lock_guard lock(mu_);
    StartCall();
    if (uint32_t st = CheckStorePath(path_, Access::Full); st != kSuccess) return st;
    if (FileExists(path_)) return ::access(path_.c_str(), W_OK) == 0 ? kSuccess : kAccessDenied;
    std::filesystem::path dir = NearestExistingFolder(path_);
    return ::access(dir.c_str(), W_OK | X_OK) == 0 ? kSuccess : kAccessDenied;
  }

  uint32_t OpenKey(int64_t parent, const std::vector<std::string>& names, bool create, int64_t& id,
                   bool& created) override {
    std::lock_guard lock(mu_);
    StartCall();
    created = false;
    if (!create) {
      uint32_t st = OpenForRead();
      if (st != kSuccess) return st;
      if (!db_) return parent == kRootKeyId ? (names.empty() ? Found(parent, id) : kFileNotFound) : kKeyDeleted;
      const std::string asked = answers_.KeyOf(parent, names);
      if (Answering()) {
        if (const auto* kept = answers_.Find(answers_.opened, asked)) {
          id = kept->id;
          return kept->status;
        }
      }
      if (names.empty()) {
        st = CheckKey(parent);
        if (st == kSuccess) Found(parent, id);
      } else {
        // One read transaction for the whole path; each statement outside
        // one would pay for its own.
        ReadTransaction snapshot(*this, names.size() > 1);
        size_t reached = 0;
        st = Walk(parent, names, false, id, created, &reached);
        // Only a miss right below the parent says whether the parent is gone.
        if (st == kFileNotFound && reached == 0) {
          if (uint32_t parentSt = CheckKey(parent); parentSt != kSuccess) st = parentSt;
        }
      }
      if (Answering()) answers_.Keep(answers_.opened, asked, OpenedKey{st, st == kSuccess ? id : 0}, 0);
      return st;
    }
    return Write(
        [&] {
          uint32_t st = CheckKey(parent);
          return st != kSuccess ? st : Walk(parent, names, true, id, created);
        },
        names.size() <= 1);
  }

  uint32_t QueryValue(int64_t key, std::string_view name, uint32_t& type, std::vector<uint8_t>& data) override {
    std::lock_guard lock(mu_);
    StartCall();
    uint32_t st = OpenForRead();
    if (st != kSuccess) return st;
    if (!db_) return key == kRootKeyId ? kFileNotFound : kKeyDeleted;
    const std::string asked = answers_.KeyOf(key, name);
    if (Answering()) {
      if (const auto* kept = answers_.Find(answers_.values, asked)) {
        if (kept->status == kSuccess) {
          type = kept->type;
          data = kept->data;
        }
        return kept->status;
      }
    }
    st = ReadValue(key, name, type, data);
    if (Answering()) {
      answers_.Keep(answers_.values, asked, st == kSuccess ? ValueAnswer{st, type, data} : ValueAnswer{st, 0, {}},
                    st == kSuccess ? data.size() : 0);
    }
    return st;
  }

  uint32_t ReadValue(int64_t key, std::string_view name, uint32_t& type, std::vector<uint8_t>& data) {
    {
      Statement s(Prepare("SELECT type, data FROM vals WHERE key = ?1 AND name = ?2"));
      if (!s.ok()) return kRegistryIoFailed;
      s.Bind(1, key);
      s.Bind(2, name);
      int rc = s.Step();
      if (rc == SQLITE_ROW) {
        type = static_cast<uint32_t>(s.Int(0));
        data = s.Blob(1);
        return kSuccess;
      }
      if (rc != SQLITE_DONE) return StatusOf(rc);
    }
    uint32_t st = CheckKey(key);
    return st != kSuccess ? st : kFileNotFound;
  }

  uint32_t SetValue(int64_t key, std::string_view name, uint32_t type, const uint8_t* data, uint32_t size) override {
    std::lock_guard lock(mu_);
    StartCall();
    return Write(
        [&]() -> uint32_t {
          uint32_t st = CheckKey(key);
          if (st != kSuccess) return st;
          // Updating in place keeps the value's position in the enumeration.
          Statement up(Prepare("UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND name = ?2"));
          if (!up.ok()) return kRegistryIoFailed;
          up.Bind(1, key);
          up.Bind(2, name);
          up.Bind(3, static_cast<int64_t>(type));
          up.BindBlob(4, data, size);
          int rc = up.Step();
          if (rc != SQLITE_DONE) return StatusOf(rc);
          if (sqlite3_changes(db_) > 0) return kSuccess;
          Statement ins(Prepare("INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"));
          if (!ins.ok()) return kRegistryIoFailed;
          ins.Bind(1, key);
          ins.Bind(2, name);
          ins.Bind(3, static_cast<int64_t>(type));
          ins.BindBlob(4, data, size);
          rc = ins.Step();
          return rc == SQLITE_DONE ? kSuccess : StatusOf(rc);
        },
        true);  // the update or the insert, never both
  }

  uint32_t EnumValue(int64_t key, uint32_t index, uint64_t handle, std::string& name, uint32_t& type,
                     std::vector<uint8_t>& data) override {
    return Enumerate(Listing::Values, key, index, handle, [&](Columns& row) {
      name = row.Text(0);
      type = static_cast<uint32_t>(row.Int(1));
      data = row.Blob(2);
    });
  }

  uint32_t EnumKey(int64_t key, uint32_t index, uint64_t handle, std::string& name) override {
    return Enumerate(Listing::Subkeys, key, index, handle, [&](Columns& row) { name = row.Text(0); });
  }

  uint32_t ListValues(int64_t key, std::vector<ValueEntry>& out) override {
    std::lock_guard lock(mu_);
    StartCall();
    if (OpenForRead() == kSuccess && Answering()) {
      const std::string asked = answers_.KeyOf(key, std::string_view());
      if (const auto* kept = answers_.Find(answers_.listings, asked)) {
        out.insert(out.end(), kept->entries.begin(), kept->entries.end());
        return kept->status;
      }
      const size_t first = out.size();
      const uint32_t st = ListAll(Listing::Values, key, [&](Columns& row) {
        out.push_back(ValueEntry{row.Text(0), static_cast<uint32_t>(row.Int(1)), row.Blob(2)});
      });
      if (Answering()) {
        ListingAnswer answer{st, {}};
        size_t bytes = 0;
        if (st == kSuccess) {
          answer.entries.assign(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
          for (const ValueEntry& entry : answer.entries) bytes += entry.name.size() + entry.data.size();
        }
        answers_.Keep(answers_.listings, asked, std::move(answer), bytes);
      }
      return st;
    }
    return ListAll(Listing::Values, key, [&](Columns& row) {
      out.push_back(ValueEntry{row.Text(0), static_cast<uint32_t>(row.Int(1)), row.Blob(2)});
    });
  }

  uint32_t VisitValues(int64_t key, const std::function<bool(const ValueEntry&)>& visit) override {
    ValueEntry entry;
    return ListAll(Listing::Values, key, [&](Columns& row) {
      entry.name = row.Text(0);
      entry.type = static_cast<uint32_t>(row.Int(1));
      entry.data = row.Blob(2);
      return visit(entry);
    });
  }

  uint32_t FindValue(int64_t key, std::string_view name, ValueEntry& out) override {
    std::lock_guard lock(mu_);
    StartCall();
    uint32_t st = OpenForRead();
    if (st != kSuccess) return st;
    if (!db_) return key == kRootKeyId ? kFileNotFound : kKeyDeleted;
    ReadTransaction snapshot(*this, true);
    {
      Statement s(Prepare("SELECT name, type, data FROM vals WHERE key = ?1 AND name = ?2"));
      if (!s.ok()) return kRegistryIoFailed;
      s.Bind(1, key);
      s.Bind(2, name);
      int rc = s.Step();
      if (rc == SQLITE_ROW) {
        out = ValueEntry{s.Text(0), static_cast<uint32_t>(s.Int(1)), s.Blob(2)};
        return kSuccess;
      }
      if (rc != SQLITE_DONE) return StatusOf(rc);
    }
    st = CheckKey(key);
    return st != kSuccess ? st : kFileNotFound;
  }

  uint32_t ListKeys(int64_t key, std::vector<std::string>& out) override {
    return ListAll(Listing::Subkeys, key, [&](Columns& row) { out.push_back(row.Text(0)); });
  }

  void HandleClosed(uint64_t /*handle*/) noexcept override {
    std::lock_guard lock(mu_);
    StartCall();
  }

  bool HoldSnapshot(bool ageless) override {
    std::lock_guard lock(mu_);
    LeaveParentsConnection();
    const std::thread::id self = std::this_thread::get_id();
    if (snapshotScopes_ > 0 && snapshotThread_ != self) return false;
    if (snapshotScopes_++ == 0) snapshotThread_ = self;
    if (ageless) ++agelessScopes_;
    return true;
  }

  void ReleaseSnapshot(bool ageless) noexcept override {
    std::lock_guard lock(mu_);
    LeaveParentsConnection();
    if (snapshotScopes_ == 0) return;  // a forked child forgot its parent's scopes
    if (ageless && agelessScopes_ > 0) --agelessScopes_;
    if (--snapshotScopes_ == 0) EndSnapshot();
  }

  uint32_t DeleteValue(int64_t key, std::string_view name) override {
    std::lock_guard lock(mu_);
    StartCall();
    return Write(
        [&]() -> uint32_t {
          uint32_t st = CheckKey(key);
          if (st != kSuccess) return st;
          Statement s(Prepare("DELETE FROM vals WHERE key = ?1 AND name = ?2"));
          if (!s.ok()) return kRegistryIoFailed;
          s.Bind(1, key);
          s.Bind(2, name);
          int rc = s.Step();
          if (rc != SQLITE_DONE) return StatusOf(rc);
          return sqlite3_changes(db_) > 0 ? kSuccess : kFileNotFound;
        },
        true);
  }

  uint32_t DeleteKey(int64_t parent, const std::vector<std::string>& names) override {
    std::lock_guard lock(mu_);
    StartCall();
    return Write([&]() -> uint32_t {
      uint32_t st = CheckKey(parent);
      if (st != kSuccess) return st;
      int64_t id = 0;
      bool created = false;
      st = Walk(parent, names, false, id, created);
      if (st != kSuccess) return st;
      if (id == kRootKeyId) return kAccessDenied;
      {
        Statement kids(Prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1"));
        if (!kids.ok()) return kRegistryIoFailed;
        kids.Bind(1, id);
        int rc = kids.Step();
        if (rc == SQLITE_ROW) return kAccessDenied;
        if (rc != SQLITE_DONE) return StatusOf(rc);
      }
      for (const char* sql : {"DELETE FROM vals WHERE key = ?1", "DELETE FROM keys WHERE id = ?1"}) {
        Statement s(Prepare(sql));
        if (!s.ok()) return kRegistryIoFailed;
        s.Bind(1, id);
        int rc = s.Step();
        if (rc != SQLITE_DONE) return StatusOf(rc);
      }
      return kSuccess;
    });
  }

  uint32_t Begin() override {
    std::lock_guard lock(mu_);
    StartCall();
    uint32_t st = OpenForWrite();
    if (st != kSuccess) return st;
    // A write ends the snapshot: it could not be written from one older than
    // the last commit, and the reads after it must see it.
    if (depth_ == 0) EndSnapshot();
    st = Exec(depth_ == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested");
    if (st == kSuccess) ++depth_;
    return st;
  }

  uint32_t Commit() override {
    std::lock_guard lock(mu_);
    StartCall();
    if (depth_ == 0) return kInvalidParameter;
    if (depth_ > 1) {
      --depth_;
      return Exec("RELEASE nested");
    }
    uint32_t st = Exec("COMMIT");
    if (st != kSuccess) Exec("ROLLBACK");
    depth_ = 0;
    return st;
  }

  uint32_t Rollback() override {
    std::lock_guard lock(mu_);
    StartCall();
    if (depth_ == 0) return kInvalidParameter;
    --depth_;
    if (depth_ > 0) {
      uint32_t st = Exec("ROLLBACK TO nested");
      uint32_t rel = Exec("RELEASE nested");
      return st != kSuccess ? st : rel;
    }
    return Exec("ROLLBACK");
  }

 private:
  // What the reads of the open snapshot answered, by what they asked. A
  // snapshot reads the same answer however often it is asked, so a walk
  // that maps every node through the same few keys asks SQLite once per
  // snapshot. Emptied whenever the snapshot ends or a new one begins (a
  // write of ours, the age limit, another thread, fork()); only answers
  // that the store gave are kept, not failures to read it, and no more than
  // kAnswerBytes of data.
  struct OpenedKey {
    uint32_t status;
    int64_t id;
  };
  struct ValueAnswer {
    uint32_t status;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  struct ListingAnswer {
    uint32_t status;
    std::vector<ValueEntry> entries;
  };
  static constexpr size_t kAnswerBytes = size_t{4} << 20;
  struct Answers {
    std::unordered_map<std::string, OpenedKey> opened;
    std::unordered_map<std::string, ValueAnswer> values;
    std::unordered_map<std::string, ListingAnswer> listings;
    size_t bytes = 0;

    // A key's id and the names asked below it; no name holds a NUL.
    static std::string KeyOf(int64_t key, std::string_view name) {
      std::string asked(reinterpret_cast<const char*>(&key), sizeof key);
      asked += name;
      return asked;
    }
    static std::string KeyOf(int64_t key, const std::vector<std::string>& names) {
      std::string asked(reinterpret_cast<const char*>(&key), sizeof key);
      for (const std::string& name : names) (asked += '\0') += name;
      return asked;
    }
    template <class Answer>
    static const Answer* Find(const std::unordered_map<std::string, Answer>& kept, const std::string& asked) {
      auto it = kept.find(asked);
      return it != kept.end() ? &it->second : nullptr;
    }
    template <class Answer>
    void Keep(std::unordered_map<std::string, Answer>& kept, const std::string& asked, Answer answer, size_t size) {
      if (answer.status != kSuccess && answer.status != kFileNotFound && answer.status != kKeyDeleted) return;
      if (bytes + size + asked.size() > kAnswerBytes) return;
      bytes += size + asked.size();
      kept.insert_or_assign(asked, std::move(answer));
    }
    void Clear() {
      opened.clear();
      values.clear();
      listings.clear();
      bytes = 0;
    }
  };

  // Reads are answered from, and kept in, answers_: inside this thread's
  // open snapshot and outside a write transaction.
  bool Answering() const { return snapshotOpen_ && depth_ == 0 && db_ != nullptr; }

  static uint32_t Found(int64_t parent, int64_t& id) {
    id = parent;
    return kSuccess;
  }

  static const char* ListingSql(Listing listing) {
    return listing == Listing::Values ? kValuesInOrder : kSubkeysInOrder;
  }

  // Every call but the next one of a pass ends the pass first.
  void StartCall() {
    LeaveParentsConnection();
    LeaveOtherThreadsSnapshot();
    EndPass();
  }

  // A snapshot serves the thread whose scope holds it; a call from another
  // thread reads afresh, and the scope's next read takes a new snapshot.
  void LeaveOtherThreadsSnapshot() {
    if (snapshotOpen_ && snapshotThread_ != std::this_thread::get_id()) EndSnapshot();
  }

  // Called by every read once the file is open: inside a scope of this
  // thread the read joins the scope's read transaction, begun by the first
  // read and renewed when SQLite ended it (a failed statement) or it grew
  // older than the age limit (never while a ConsistentRead is open).
  // Outside one, or inside a write transaction, nothing changes.
  void JoinSnapshot() {
    if (snapshotScopes_ == 0 || depth_ > 0 || db_ == nullptr || snapshotThread_ != std::this_thread::get_id()) return;
    const auto now = Clock::now();
    if (snapshotOpen_ && sqlite3_get_autocommit(db_) != 0) snapshotOpen_ = false;
    if (snapshotOpen_ && agelessScopes_ == 0 && now - snapshotStarted_ > kSnapshotAgeLimit) EndSnapshot();
    if (snapshotOpen_) return;
    if (Exec("BEGIN") != kSuccess) return;  // the reads then go one by one, as outside a scope
    snapshotOpen_ = true;
    snapshotStarted_ = now;
    answers_.Clear();
    Relist();
  }

  // Lets go of the scope's read transaction (the scope itself stays; its
  // next read begins a new one). A pass reading in it ends first. `unlist`
  // as in EndPass.
  void EndSnapshot(bool unlist = true) {
    if (!snapshotOpen_) return;
    if (pass_.cursor != nullptr && !pass_.ownsTransaction) EndPass(false);
    snapshotOpen_ = false;
    answers_.Clear();
    // Only read: committing just releases the snapshot.
    if (db_ != nullptr && depth_ == 0 && sqlite3_get_autocommit(db_) == 0 && Exec("COMMIT") != kSuccess) {
      Exec("ROLLBACK");
    }
    if (unlist) Relist();
  }

  // Keeps OpenPasses() true: the stores holding a pass or a snapshot.
  void Relist() {
    std::lock_guard passes(PassesMutex());
    if (pass_.cursor != nullptr || snapshotOpen_) {
      OpenPasses().insert(this);
    } else {
      OpenPasses().erase(this);
    }
  }

  // Entry `index` of a listing of `key`, from the open pass when the call
  // continues it, else from a new pass. Past the end: kNoMoreItems while the
  // key exists, else kKeyDeleted; either ends the pass.
  template <class Row>
  uint32_t Enumerate(Listing listing, int64_t key, uint32_t index, uint64_t handle, Row&& row) {
    std::lock_guard lock(mu_);
    LeaveParentsConnection();
    LeaveOtherThreadsSnapshot();
    auto now = Clock::now();
    if (!pass_.ContinuedBy(listing, key, index, handle, now)) {
      EndPass();
      uint32_t st = StartPass(listing, key, index, handle, now);
      if (st != kSuccess) return st;
    }
    int rc = sqlite3_step(pass_.cursor);
    if (rc == SQLITE_ROW) {
      Columns columns(pass_.cursor);
      row(columns);
      pass_.next = static_cast<uint64_t>(index) + 1;
      pass_.last = now;
      return kSuccess;
    }
    // Whether the key is still there is read in the pass's own snapshot.
    uint32_t st = rc == SQLITE_DONE ? CheckKey(key) : StatusOf(rc);
    EndPass();
    return st == kSuccess ? kNoMoreItems : st;
  }

  uint32_t StartPass(Listing listing, int64_t key, uint32_t index, uint64_t handle, Clock::time_point now) {
    uint32_t st = OpenForRead();
    if (st != kSuccess) return st;
    if (!db_) return key == kRootKeyId ? kNoMoreItems : kKeyDeleted;
    sqlite3_stmt* cursor = Prepare(ListingSql(listing));
    if (cursor == nullptr) return kRegistryIoFailed;
    // Inside a caller's write transaction, or a scope's snapshot, the pass
    // reads that one.
    bool owns = depth_ == 0 && !snapshotOpen_;
    if (owns && (st = Exec("BEGIN")) != kSuccess) return st;
    sqlite3_bind_int64(cursor, 1, key);
    sqlite3_bind_int64(cursor, 2, static_cast<int64_t>(index));
    pass_ = Pass{cursor, listing, key, handle, index, owns, now, now, std::this_thread::get_id()};
    Relist();
    return kSuccess;
  }

  // Lets go of the pass's statement and snapshot. `unlist` false: the caller
  // holds PassesMutex() and takes the store off OpenPasses() itself.
  void EndPass(bool unlist = true) {
    if (pass_.cursor == nullptr) return;
    sqlite3_reset(pass_.cursor);
    sqlite3_clear_bindings(pass_.cursor);
    bool owned = pass_.ownsTransaction;
    pass_ = Pass{};
    // The transaction only read: committing it just releases the snapshot.
    if (owned && Exec("COMMIT") != kSuccess) Exec("ROLLBACK");
    if (unlist) Relist();
  }

  // A whole listing in one statement, and whether the key is there, in one
  // snapshot.
  template <class Row>
  uint32_t ListAll(Listing listing, int64_t key, Row&& row) {
    std::lock_guard lock(mu_);
    StartCall();
    uint32_t st = OpenForRead();
    if (st != kSuccess) return st;
    if (!db_) return key == kRootKeyId ? kSuccess : kKeyDeleted;
    ReadTransaction snapshot(*this, true);
    st = CheckKey(key);
    if (st != kSuccess) return st;
    Statement s(Prepare(ListingSql(listing)));
    if (!s.ok()) return kRegistryIoFailed;
    s.Bind(1, key);
    s.Bind(2, int64_t{0});
    while (true) {
      int rc = s.Step();
      if (rc == SQLITE_DONE) return kSuccess;
      if (rc != SQLITE_ROW) return StatusOf(rc);
      if constexpr (std::is_same_v<decltype(row(s)), bool>) {
        if (!row(s)) return kSuccess;
      } else {
        row(s);
      }
    }
  }

  // Stores with a pass or a snapshot open, so that fork() can end them
  // first: a child would inherit SQLite's record of their read lock but not
  // the lock.
  // Never destroyed, as stores may outlive other statics.
  static std::mutex& PassesMutex() {
    static auto* mu = new std::mutex;
    return *mu;
  }
  static std::unordered_set<SqliteStore*>& OpenPasses() {
    static auto* open = new std::unordered_set<SqliteStore*>;
    return *open;
  }

  // A store busy on another thread keeps its pass; its child forgets it
  // (LeaveParentsConnection) without touching it.
  static void EndPassesBeforeFork() {
    PassesMutex().lock();
    auto& open = OpenPasses();
    for (auto it = open.begin(); it != open.end();) {
      SqliteStore* store = *it;
      if (!store->mu_.try_lock()) {
        ++it;
        continue;
      }
      store->EndPass(false);
      store->EndSnapshot(false);
      store->mu_.unlock();
      it = open.erase(it);
    }
  }
  static void UnlockPassesInParent() { PassesMutex().unlock(); }
  static void ForgetPassesInChild() {
    processId_.store(::getpid(), std::memory_order_relaxed);
    OpenPasses().clear();
    PassesMutex().unlock();
  }

  // Every call asks which process it runs in, and getpid() is a system call
  // that would cost more than a step of a pass: the id is kept, and renewed
  // by the fork handler in the child.
  static pid_t ProcessId() {
    static std::once_flag installed;
    std::call_once(installed, [] {
      processId_.store(::getpid(), std::memory_order_relaxed);
      ::pthread_atfork(&EndPassesBeforeFork, &UnlockPassesInParent, &ForgetPassesInChild);
    });
    return processId_.load(std::memory_order_relaxed);
  }
  static inline std::atomic<pid_t> processId_{0};

  // Holds one read transaction over several statements, unless a write
  // transaction is open already.
  class ReadTransaction {
   public:
    ReadTransaction(SqliteStore& store, bool wanted)
        : store_(store),
          open_(wanted && store.depth_ == 0 && !store.snapshotOpen_ && store.Exec("BEGIN") == kSuccess) {}
    ~ReadTransaction() {
      if (open_) store_.Exec("COMMIT");
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

   private:
    SqliteStore& store_;
    bool open_;
  };

  // Runs `body` as one transaction, or inside the caller's open one. A body
  // that changes the store with one statement needs no savepoint of its own
  // there: SQLite keeps a failed statement from changing anything. (A
  // savepoint per value made large imports write the statement journal for
  // every value.)
  template <class Body>
  uint32_t Write(Body&& body, bool oneChange = false) {
    if (oneChange && depth_ > 0) return body();
    uint32_t st = Begin();
    if (st != kSuccess) return st;
    st = body();
    if (st == kSuccess) return Commit();
    Rollback();
    return st;
  }

  // kSuccess while the key exists, kKeyDeleted once it is gone.
  uint32_t CheckKey(int64_t key) {
    if (key == kRootKeyId) return kSuccess;
    Statement s(Prepare("SELECT 1 FROM keys WHERE id = ?1"));
    if (!s.ok()) return kRegistryIoFailed;
    s.Bind(1, key);
    int rc = s.Step();
    if (rc == SQLITE_ROW) return kSuccess;
    return rc == SQLITE_DONE ? kKeyDeleted : StatusOf(rc);
  }

  uint32_t Walk(int64_t parent, const std::vector<std::string>& names, bool create, int64_t& id, bool& created,
                size_t* reached = nullptr) {
    int64_t cur = parent;
    for (const std::string& name : names) {
      created = false;
      if (reached) *reached = static_cast<size_t>(&name - names.data());
      {
        Statement s(Prepare("SELECT id FROM keys WHERE parent = ?1 AND name = ?2"));
        if (!s.ok()) return kRegistryIoFailed;
        s.Bind(1, cur);
        s.Bind(2, name);
        int rc = s.Step();
        if (rc == SQLITE_ROW) {
          cur = s.Int(0);
          continue;
        }
        if (rc != SQLITE_DONE) return StatusOf(rc);
      }
      if (!create) return kFileNotFound;
      Statement ins(Prepare("INSERT INTO keys(parent, name) VALUES(?1, ?2)"));
      if (!ins.ok()) return kRegistryIoFailed;
      ins.Bind(1, cur);
      ins.Bind(2, name);
      int rc = ins.Step();
      if (rc != SQLITE_DONE) return StatusOf(rc);
      cur = sqlite3_last_insert_rowid(db_);
      created = true;
    }
    id = cur;
    return kSuccess;
  }

  // Opens the file if it exists by now. A missing file leaves db_ null and
  // reads as an empty root; reading never creates it.
  uint32_t OpenForRead() {
    LeaveParentsConnection();
    if (!db_) {
      if (uint32_t st = CheckStorePath(path_, Access::Read); st != kSuccess) return st;
    }
    if (!db_ && FileExists(path_)) {
      bool writable = ::access(path_.c_str(), W_OK) == 0 && CheckStorePath(path_, Access::Full) == kSuccess;
      uint32_t st = OpenDb(writable, false);
      if (st != kSuccess) return st;
    }
    JoinSnapshot();
    return kSuccess;
  }

  // Creates the file and its folder on the first write.
  uint32_t OpenForWrite() {
    LeaveParentsConnection();
    if (db_ && writable_ && readyForWrites_) return kSuccess;
    if (uint32_t st = CheckWritable(); st != kSuccess) return st;
    // Opened by a read: read-only before the file became writable, or
    // without the set-up that only a write may make.
    if (db_) CloseDb();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    if (ec) return kAccessDenied;
    return OpenDb(true, true);
  }

  uint32_t OpenDb(bool writable, bool create) {
    int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (create) {
      // The store holds the server's realms and users: a new one is the
      // owner's alone (SQLite gives its -wal and -shm files the same mode).
      // Another process that makes it first wins; this one then opens theirs.
      int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewStoreMode);
      if (fd >= 0) ::close(fd);
      else if (errno != EEXIST) return errno == ENOSPC ? kDiskFull : kAccessDenied;
      flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_close(db);
      return writable ? StatusOf(rc) : kRegistryIoFailed;
    }
    sqlite3_busy_handler(db, &SqliteStore::WaitWhileBusy, this);
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
    writable_ = writable;
    readyForWrites_ = writable && create;
    if (writable) {
      // The -wal and -shm files stay when the last writer closes: a user
      // who may only read the store cannot create them, and SQLite cannot
      // read a WAL store without them.
      int persist = 1;
      sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    if (readyForWrites_) {
      // Several processes write at once: WAL lets readers go on meanwhile,
      // and NORMAL sync keeps every commit atomic without an fsync each.
      uint32_t st = SwitchToWal();
      // The kept -wal file shrinks back to this after each checkpoint.
      if (st == kSuccess) st = ExecAll("PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=1048576;");
      // Only a new store gets its tables: opening one that has them only
      // reads, so it never waits for a writer of another process.
      bool present = false;
      if (st == kSuccess) st = HasSchema(present);
      if (st == kSuccess && !present) {
        st = ExecAll("BEGIN IMMEDIATE;");
        if (st == kSuccess) {
          st = ExecAll(kSchema);
          uint32_t end = ExecAll(st == kSuccess ? "COMMIT;" : "ROLLBACK;");
          if (st == kSuccess) st = end;
        }
      }
      if (st != kSuccess) {
        CloseDb();
        return st;
      }
    } else {
      // A read changes nothing, not even the journal's mode: a file another
      // process has only just created, or one that is no store, reads as
      // empty until its tables are there.
      bool present = false;
      uint32_t st = HasSchema(present);
      if (st != kSuccess || !present) CloseDb();
      return st;
    }
    return kSuccess;
  }

  // Switching a new file to WAL needs it to itself and does not wait for
  // other processes that are opening it too, so this waits here.
  uint32_t SwitchToWal() {
    auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(gBusyLimitMs.load(std::memory_order_relaxed));
    for (int attempt = 0;; ++attempt) {
      int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
      if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > until) return StatusOf(rc);
      std::this_thread::sleep_for(std::chrono::microseconds(attempt < 6 ? (50 << attempt) : 2000));
    }
  }

  // Writers of other processes hold the file for well under a millisecond,
  // so short sleeps keep several writers moving; it gives up after
  // the busy limit.
  static int WaitWhileBusy(void* self, int attempt) {
    auto* store = static_cast<SqliteStore*>(self);
    auto now = std::chrono::steady_clock::now();
    if (attempt == 0) store->busySince_ = now;
    if (now - store->busySince_ > std::chrono::milliseconds(gBusyLimitMs.load(std::memory_order_relaxed))) return 0;
    int us = attempt < 6 ? (50 << attempt) : 2000;
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    return 1;
  }

  uint32_t HasSchema(bool& present) {
    Statement s(Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals')"));
    if (!s.ok()) return kRegistryIoFailed;
    int rc = s.Step();
    if (rc != SQLITE_ROW) return kRegistryIoFailed;
    present = s.Int(0) == 2;
    return kSuccess;
  }

  // A handle used in a forked child gets a connection of the child's own;
  // the parent's is left untouched for the parent.
  void LeaveParentsConnection() {
    if (owner_ == ProcessId()) return;
    pass_ = Pass{};
    snapshotOpen_ = false;
    snapshotScopes_ = 0;
    agelessScopes_ = 0;
    {
      std::lock_guard passes(PassesMutex());
      OpenPasses().erase(this);
    }
    stmts_.clear();
    db_ = nullptr;
    writable_ = false;
    readyForWrites_ = false;
    depth_ = 0;
    owner_ = ProcessId();
  }

  void CloseDb() {
    LeaveParentsConnection();
    EndSnapshot();
    EndPass();
    for (auto& [sql, stmt] : stmts_) sqlite3_finalize(stmt);
    stmts_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    writable_ = false;
    readyForWrites_ = false;
    depth_ = 0;
  }

  sqlite3_stmt* Prepare(const char* sql) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return nullptr;
    }
    stmts_.emplace(sql, stmt);
    return stmt;
  }

  uint32_t Exec(const char* sql) {
    Statement s(Prepare(sql));
    if (!s.ok()) return kRegistryIoFailed;
    int rc = s.Step();
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? kSuccess : StatusOf(rc);
  }

  // Fixed statements of this file only (schema, pragmas): never caller text.
  uint32_t ExecAll(const char* sql) { return StatusOf(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

  std::recursive_mutex mu_;
  pid_t owner_ = ProcessId();
  std::string path_;
  sqlite3* db_ = nullptr;
  bool writable_ = false;
  bool readyForWrites_ = false;  // in WAL mode, with its tables: opened by a write
  int depth_ = 0;
  Pass pass_;
  // The ReadSnapshot scopes: how many are open and on which thread, and
  // whether their read transaction is open now.
  int snapshotScopes_ = 0;
  int agelessScopes_ = 0;  // of those, ConsistentRead scopes: the snapshot keeps while one is open
  std::thread::id snapshotThread_;
  bool snapshotOpen_ = false;
  Clock::time_point snapshotStarted_;
  Answers answers_;
  std::chrono::steady_clock::time_point busySince_;
  std::unordered_map<const char*, sqlite3_stmt*> stmts_;
};

}  // namespace

void SetBusyLimit(std::chrono::milliseconds limit) { gBusyLimitMs.store(limit.count(), std::memory_order_relaxed); }

void SetEnumerationPassLimits(std::chrono::microseconds idle, std::chrono::microseconds age) {
  gPassIdleUs.store(idle.count(), std::memory_order_relaxed);
  gPassAgeUs.store(age.count(), std::memory_order_relaxed);
}

std::shared_ptr<Store> LocalStore(const std::string& path) {
  static std::mutex mu;
  static std::map<std::string, std::weak_ptr<Store>> stores;
  static pid_t owner = 0;
  std::lock_guard lock(mu);
  // A forked child must not use its parent's SQLite connections.
  if (owner != ::getpid()) {
    stores.clear();
    owner = ::getpid();
  }
  std::error_code ec;
  std::string key = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) key = path;
  if (auto existing = stores[key].lock()) return existing;
  auto store = std::make_shared<SqliteStore>(key);
  stores[key] = store;
  return store;
}

}  // namespace corvane::reg
