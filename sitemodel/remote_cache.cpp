/*
 * Keeps what checks of links to other servers found in an SQLite file, so that a later check can
 * take the answer from there. TakeCachedResult looks a node up by its URL: a fresh row is written
 * onto the node, a miss notes the node with that URL. Once the node has been examined,
 * KeepExaminedResult turns the note into a stored row, while ForgetNotedResult drops the note
 * without storing. The open database and the notes sit in one program-wide CacheUse without a
 * lock, so these calls belong on one thread; CloseRemoteCache empties it.
 */
#include "sitemodel/remote_cache.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <unordered_map>

#include "parser/html_parser.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/fetch_steps.h"
#include "sitemodel/session.h"
#include "sitemodel/url.h"

namespace corvane::sitemodel {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS remote_results ("
    " url TEXT PRIMARY KEY NOT NULL, checked_at INTEGER NOT NULL, problem INTEGER NOT NULL,"
    " reason_kind INTEGER NOT NULL, reason_status INTEGER NOT NULL, reason_detail TEXT NOT NULL,"
    " kind INTEGER NOT NULL, mime TEXT, title TEXT, size INTEGER NOT NULL, modified INTEGER NOT NULL,"
    " final_url TEXT NOT NULL, diagnostics BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS remote_results_age ON remote_results(checked_at);";

// A statement for one call, finalized on every way out.
class Statement {
 public:
  // When the SQL cannot be prepared, statement_ stays null: ok() tells the caller, and finalizing
  // null does nothing. The object has to go before the connection closes, since sqlite3_close
  // refuses while statements are open; here each one lives inside a single method call.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return statement_ != nullptr; }
  sqlite3_stmt* get() { return statement_; }
  void Text(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which Store needs: the packed
    // diagnostics it binds are a temporary that is gone before the step runs.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void OptionalText(int index, const std::optional<std::string>& text) {
    if (text) {
      Text(index, std::string_view(*text));
    } else {
      sqlite3_bind_null(statement_, index);
    }
  }
  void Number(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }
  std::optional<std::string> ColumnText(int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // A null column gives no value, which keeps a missing title apart from an empty one. The byte
    // count is asked for after the text, because fetching the text may convert the column and
    // change its length.
    if (text == nullptr) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }
  int64_t ColumnNumber(int column) { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// Diagnostics as "line,severity,length:message" one after another.
std::string PackDiagnostics(const std::vector<CachedDiagnostic>& diagnostics) {
  std::string packed;
  for (const CachedDiagnostic& d : diagnostics) {
    packed += std::to_string(d.line) + "," + std::to_string(d.severity) + "," + std::to_string(d.message.size()) + ":" +
              d.message;
  }
  return packed;
}

// Takes one number and its end mark off the front of the text. The digits must reach right up to
// the mark, so "1x," and "," both fail, and the text is moved on only after success.
template <typename Number>
bool ReadNumber(std::string_view& text, char end, Number& value) {
  const std::size_t stop = text.find(end);
  if (stop == std::string_view::npos) return false;
  auto [ptr, error] = std::from_chars(text.data(), text.data() + stop, value);
  if (error != std::errc() || ptr != text.data() + stop) return false;
  text.remove_prefix(stop + 1);
  return true;
}

// Reads back what PackDiagnostics wrote: for "12,2,3:a:b" it takes 12, 2 and 3, then exactly three
// bytes as the message, and goes on with whatever follows. A length beyond the rest of the text
// fails the whole, and out may by then hold the entries read before it. An empty text is a valid
// empty list.
bool UnpackDiagnostics(std::string_view packed, std::vector<CachedDiagnostic>& out) {
  while (!packed.empty()) {
    CachedDiagnostic d;
    std::size_t length = 0;
    if (!ReadNumber(packed, ',', d.line) || !ReadNumber(packed, ',', d.severity) || !ReadNumber(packed, ':', length) ||
        length > packed.size()) {
      return false;
    }
    d.message.assign(packed.substr(0, length));
    packed.remove_prefix(length);
    out.push_back(std::move(d));
  }
  return true;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

// A number without a letter is in seconds: "90" gives 90, "30m" gives 30 * 60 = 1800. On failure,
// seconds is left as it was and problem holds the wording of what was expected; on success problem
// is emptied.
bool ParseAge(std::string_view text, int64_t& seconds, std::string& problem) {
  problem = "an age such as 45s, 30m, 12h, 2d or 1w";
  if (text.empty()) return false;
  int64_t unit = 1;
  switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 86400; break;
    case 'w': unit = 7 * 86400; break;
    default: unit = 0; break;
  }
  if (unit != 0) {
    text.remove_suffix(1);
  } else {
    unit = 1;
  }
  int64_t count = 0;
  auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // Ten years at most: an age past that is no age.
  if (text.empty() || error != std::errc() || ptr != text.data() + text.size() || count < 0 ||
      count > 3650 * 86400 / unit) {
    return false;
  }
  seconds = count * unit;
  problem.clear();
  return true;
}

std::string DefaultRemoteCachePath() {
  std::filesystem::path base;
  // Relative values are passed over, so the cache does not depend on the folder the program was
  // started in. HOME=/home/u gives /home/u/.cache/corvane/lumetra-remote.db, and an empty result
  // makes Open report that there is no folder.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    base = std::filesystem::path(home) / ".cache";
  } else {
    return {};
  }
  return (base / "corvane" / "lumetra-remote.db").string();
}

std::unique_ptr<RemoteCache> RemoteCache::Open(const std::string& path, std::string& problem) {
  if (path.empty()) {
    problem = "no folder for it (neither XDG_CACHE_HOME nor HOME is set)";
    return nullptr;
  }
  std::error_code error;
  // A failure here is not reported on its own: without the folder, opening the database below
  // fails and gives the message.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  // Only a regular file (or none yet): a device or a pipe is no cache.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    problem = path + " is not a regular file";
    return nullptr;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK) {
    // SQLite may hand out a handle even when opening fails. The message belongs to that handle, so
    // it is copied before the handle is closed; closing null does nothing.
    problem = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "cannot be opened");
    sqlite3_close(db);
    return nullptr;
  }
  // From here the object owns the connection, so a failed Prepare closes it through the
  // destructor.
  std::unique_ptr<RemoteCache> cache(new RemoteCache(db));
  if (!cache->Prepare(problem)) {
    problem = path + ": " + problem;
    return nullptr;
  }
  return cache;
}

bool RemoteCache::Prepare(std::string& problem) {
  sqlite3_busy_timeout(db_, 5000);
  sqlite3_extended_result_codes(db_, 1);
  // WAL: a write is whole or absent after a crash, and readers never wait.
  for (const char* sql : {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=NORMAL;", kSchema}) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      problem = message != nullptr ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      return false;
    }
  }
  // A file of another program with a table of this name but other columns.
  Statement probe(db_,
                  "SELECT url, checked_at, problem, reason_kind, reason_status, reason_detail, kind, mime, "
                  "title, size, modified, final_url, diagnostics FROM remote_results LIMIT 0");
  // CREATE TABLE IF NOT EXISTS passes over an existing table whatever its columns are. Preparing
  // this query fails when one of the named columns is missing, so it is enough to prepare it
  // without a step. A column added to the schema has to be added here, in Find and in Store too.
  if (!probe.ok()) {
    problem = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

RemoteCache::~RemoteCache() { sqlite3_close(db_); }

// Gives a result only when the row is there, its fields are in range, its diagnostics can be
// unpacked and it is young enough. Everything else looks the same to the caller as no row, and
// leads to a fresh check. An old row is not deleted here; storing the same URL again replaces it.
std::optional<CachedResult> RemoteCache::Find(std::string_view url, int64_t now, int64_t maxAge,
                                              int64_t maxAgeProblems) {
  Statement find(db_,
                 "SELECT checked_at, problem, reason_kind, reason_status, reason_detail, kind, mime, title, size, "
                 "modified, final_url, diagnostics FROM remote_results WHERE url = ?1");
  if (!find.ok()) return std::nullopt;
  find.Text(1, url);
  if (sqlite3_step(find.get()) != SQLITE_ROW) return std::nullopt;
  CachedResult result;
  result.checkedAt = find.ColumnNumber(0);
  // Only the two problem flags pass, so other bits in the file cannot reach a node's flags.
  result.problem = static_cast<uint32_t>(find.ColumnNumber(1)) & (kFlagBroken | kFlagNotVerified);
  const int64_t kind = find.ColumnNumber(2);
  if (kind < 0 || kind > kReasonKindCount) return std::nullopt;
  result.reason.kind = static_cast<ReasonKind>(kind);
  result.reason.status = static_cast<uint16_t>(find.ColumnNumber(3));
  result.reason.detail = find.ColumnText(4).value_or("");
  const int64_t nodeKind = find.ColumnNumber(5);
  if (nodeKind < 0 || nodeKind > static_cast<int64_t>(NodeKind::Unknown)) return std::nullopt;
  result.kind = static_cast<NodeKind>(nodeKind);
  result.mime = find.ColumnText(6);
  result.title = find.ColumnText(7);
  result.fileStatus.size = static_cast<int32_t>(find.ColumnNumber(8));
  result.fileStatus.modified = static_cast<uint32_t>(find.ColumnNumber(9));
  result.finalUrl = find.ColumnText(10).value_or("");
  if (!UnpackDiagnostics(find.ColumnText(11).value_or(""), result.diagnostics)) return std::nullopt;
  const int64_t age = now - result.checkedAt;
  // A row dated in the future, as after the clock was set back, is not used. The limit itself is
  // already too old: with 3600, an age of 3599 passes and 3600 does not. A limit of 0 therefore
  // turns reuse off, which is the default for results with a problem.
  if (age < 0 || age >= (result.problem != 0 ? maxAgeProblems : maxAge)) return std::nullopt;
  return result;
}

// Writes or replaces the row for the URL, then brings the table back to its limit by deleting the
// rows checked longest ago. False can also mean that the row was written and the deleting failed.
bool RemoteCache::Store(std::string_view url, const CachedResult& result) {
  Statement store(db_,
                  "INSERT OR REPLACE INTO remote_results (url, checked_at, problem, reason_kind, reason_status, "
                  "reason_detail, kind, mime, title, size, modified, final_url, diagnostics) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  if (!store.ok()) return false;
  store.Text(1, url);
  store.Number(2, result.checkedAt);
  store.Number(3, result.problem);
  store.Number(4, static_cast<int64_t>(result.reason.kind));
  store.Number(5, result.reason.status);
  store.Text(6, result.reason.detail);
  store.Number(7, static_cast<int64_t>(result.kind));
  store.OptionalText(8, result.mime);
  store.OptionalText(9, result.title);
  store.Number(10, result.fileStatus.size);
  store.Number(11, result.fileStatus.modified);
  store.Text(12, result.finalUrl);
  store.Text(13, PackDiagnostics(result.diagnostics));
  if (sqlite3_step(store.get()) != SQLITE_DONE) return false;
  // The count is read once, then kept; other programs' writes are found by
  // the next count.
  if (!count_) count_ = size();
  // A replaced entry counts as a new one here; the count is read again
  // before anything goes.
  if (++*count_ > limit_) count_ = size();
  if (*count_ > limit_) {
    Statement prune(db_,
                    "DELETE FROM remote_results WHERE url IN "
                    "(SELECT url FROM remote_results ORDER BY checked_at, rowid LIMIT ?1)");
    if (!prune.ok()) return false;
    // Rows checked in the same second are told apart by rowid, so the order of deletion is fixed.
    prune.Number(1, static_cast<int64_t>(*count_ - limit_));
    if (sqlite3_step(prune.get()) != SQLITE_DONE) return false;
    count_ = size();
  }
  return true;
}

// A failed count gives 0, the same as an empty table.
std::size_t RemoteCache::size() {
  Statement count(db_, "SELECT count(*) FROM remote_results");
  if (!count.ok() || sqlite3_step(count.get()) != SQLITE_ROW) return 0;
  return static_cast<std::size_t>(count.ColumnNumber(0));
}

namespace {

// The node pointers serve as keys and are not followed. A note left behind for a node that has
// been freed could be taken for a new node at the same address, so it must be dropped before the
// node goes.
struct CacheUse {
  std::unique_ptr<RemoteCache> cache;
  bool refused = false;  // could not be opened: said once, then left alone
  // Nodes being checked afresh, by the URL they had before their check,
  // until they are examined (or their check is stopped).
  struct Noted {
    std::string key;
  };
  std::unordered_map<const CNode*, Noted> noted;
};

CacheUse& Use() {
  static CacheUse use;
  return use;
}

// A value that is missing, or that ParseAge refuses, quietly gives the fallback.
int64_t AgeSetting(const char* name, int64_t fallback) {
  std::string text;
  int64_t seconds = fallback;
  std::string problem;
  if (reg::QueryString(App().registry.toolKey, name, text) != reg::kSuccess || !ParseAge(text, seconds, problem)) {
    return fallback;
  }
  return seconds;
}

struct CacheSettings {
  bool on = false;
  int64_t maxAge = kDefaultMaxCacheAgeSeconds;
  int64_t maxAgeProblems = 0;
};

CacheSettings ReadCacheSettings(const RemoteCacheOverride& overrides) {
  CacheSettings settings;
  uint32_t on = 0;
  // An override for the run wins over the stored setting. When the cache is off the ages are not
  // read, and callers must not go by them.
  settings.on = overrides.on.value_or(
      reg::QueryDword(App().registry.toolKey, kCacheRemoteResultsValue, on) == reg::kSuccess && on != 0);
  if (!settings.on) return settings;
  settings.maxAge = overrides.maxAgeSeconds.value_or(AgeSetting(kMaxCacheAgeValue, kDefaultMaxCacheAgeSeconds));
  settings.maxAgeProblems = overrides.maxAgeProblemsSeconds.value_or(AgeSetting(kMaxCacheAgeProblemsValue, 0));
  return settings;
}

RemoteCache* OpenCache() {
  CacheUse& use = Use();
  // After a refusal this gives null without trying again, so the message appears once and not for
  // each link. CloseRemoteCache clears the refusal, and the next use tries anew.
  if (use.cache || use.refused) return use.cache.get();
  std::string problem;
  use.cache = RemoteCache::Open(DefaultRemoteCachePath(), problem);
  if (!use.cache) {
    use.refused = true;
    MessageBox("The remote cache cannot be used, links are checked without it: " + problem, "Remote Cache",
               MbIcon::Exclamation, MbButtons::Ok);
  }
  return use.cache.get();
}

// A cached row holds no anchors, so when the run has to check fragments against the document
// itself, a link with a fragment is not answered from the cache.
bool Cacheable(const RemoteCacheOverride& overrides, std::string_view url, bool hasFragment) {
  return !url.empty() && !(hasFragment && overrides.fragmentsNeedDocuments);
}

}  // namespace

// Asks the same question as TakeCachedResult but changes no node and makes no note. The answer may
// differ a moment later, as the row can reach its age limit in between.
bool HasCachedResult(const Session& session, const Url& url) {
  const CacheSettings settings = ReadCacheSettings(session.remoteCacheOverride);
  if (!settings.on) return false;
  const std::string text = url.Compose();
  if (!Cacheable(session.remoteCacheOverride, text, url.fragment() != nullptr)) return false;
  RemoteCache* cache = OpenCache();
  return cache != nullptr && cache->Find(text, Now(), settings.maxAge, settings.maxAgeProblems).has_value();
}

bool TakeCachedResult(const Session& session, CNode& node) {
  const CacheSettings settings = ReadCacheSettings(session.remoteCacheOverride);
  const std::string key = node.url();
  if (!settings.on || !Cacheable(session.remoteCacheOverride, key, node.fragment() != nullptr)) return false;
  RemoteCache* cache = OpenCache();
  if (cache == nullptr) return false;
  std::optional<CachedResult> found = cache->Find(key, Now(), settings.maxAge, settings.maxAgeProblems);
  if (!found) {
    // The key is noted now because a redirection may change the node's URL during the check, and
    // the row must be found again under the URL the link was written with. Noting the same node
    // again replaces its key.
    Use().noted[&node] = {key};
    return false;
  }
  Use().noted.erase(&node);
  // As the check and the parse left the node: its address after the
  // redirections, then what it was found to be.
  if (found->finalUrl != key) {
    FetchStep moved;
    moved.kind = FetchStep::Kind::Location;
    moved.text = found->finalUrl;
    ApplyAddressStep(node, moved);
  }
  // Flags of an earlier check go first; otherwise a link that is now fine would keep its old
  // problem.
  node.ClearFlags(kFlagBroken | kFlagNotVerified);
  if (found->problem != 0) node.AddProblem(found->problem, found->reason);
  node.SetKind(found->kind);
  node.SetMimeType(found->mime ? SharedText(*found->mime) : SharedText());
  node.SetTitle(found->title ? SharedText(*found->title) : SharedText());
  node.SetFileStatus(found->fileStatus);
  // The old list is dropped before the cached diagnostics are added, so that taking a result twice
  // does not double them.
  node.SetErrorList(nullptr);
  for (const CachedDiagnostic& d : found->diagnostics) node.AppendError(d.line, d.severity, d.message.c_str());
  return true;
}

// Does nothing for a node without a note, such as one that TakeCachedResult answered, so a cached
// result is not written back with a new date. The note is used up before the other tests, and each
// way out below leaves none behind.
void KeepExaminedResult(CNode& node) {
  CacheUse& use = Use();
  if (use.noted.empty()) return;
  auto noted = use.noted.find(&node);
  if (noted == use.noted.end()) return;
  // The key is moved out first, because erasing the entry destroys it.
  const std::string key = std::move(noted->second.key);
  use.noted.erase(noted);
  // A twin took another node's results: those are kept under that node's URL.
  if (node.twin() != nullptr) return;
  // A redirection to this server's own pages is no other server's result.
  if (!node.HasFlag(kFlagExternal) || use.cache == nullptr) return;
  CachedResult result;
  result.problem = node.flags() & (kFlagBroken | kFlagNotVerified);
  if (result.problem != 0) result.reason = node.reason();
  result.kind = node.kind();
  if (node.mimeType() != nullptr) result.mime = node.mimeType();
  if (node.title() != nullptr) result.title = node.title();
  result.fileStatus = node.fileStatus();
  // The address after redirections is stored beside the key. When the two differ, TakeCachedResult
  // moves the node to this one.
  result.finalUrl = node.url();
  for (const parser::CHTMLerr* e = node.errorList(); e != nullptr; e = e->GetNextError()) {
    result.diagnostics.push_back({e->GetLine(), e->GetSeverity(), e->GetMsg() != nullptr ? e->GetMsg() : ""});
  }
  result.checkedAt = Now();
  use.cache->Store(key, result);
}

// For a check that ends without an examination: nothing is stored, and the row already in the
// file, if there is one, stays.
void ForgetNotedResult(const CNode& node) {
  if (!Use().noted.empty()) Use().noted.erase(&node);
}

// Closes the database and drops the notes, so nodes still being checked at this point are not
// stored. A later lookup opens the cache again.
void CloseRemoteCache() {
  CacheUse& use = Use();
  use.cache.reset();
  use.refused = false;
  use.noted.clear();
}

}  // namespace corvane::sitemodel
