// Results of other servers' links kept between runs, so a second check of a
// site asks again only what is old: each URL's state and reason, type, size,
// time, title, diagnostics and the URL its redirections reached, in one
// SQLite file (${XDG_CACHE_HOME:-~/.cache}/corvane/lumetra-remote.db). A
// sound result is reused for the maximum age, a problem only for its own
// (0 by default: checked again). At most kMaxCachedResults entries, the
// oldest going first; every write is one transaction, so a program killed
// at any moment leaves the file whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sitemodel/check_outcome.h"
#include "sitemodel/node.h"

struct sqlite3;

namespace corvane::sitemodel {
class Url;
}  // namespace corvane::sitemodel

namespace corvane::sitemodel {

inline constexpr const char* kCacheRemoteResultsValue = "CacheRemoteResults";    // REG_DWORD, 0 or 1
inline constexpr const char* kMaxCacheAgeValue = "MaxCacheAge";                  // REG_SZ, "1d"
inline constexpr const char* kMaxCacheAgeProblemsValue = "MaxCacheAgeProblems";  // REG_SZ, "0"
inline constexpr int64_t kDefaultMaxCacheAgeSeconds = 86400;
inline constexpr std::size_t kMaxCachedResults = 100000;

// "45s", "30m", "12h", "2d", "1w", or seconds alone. False with `problem`.
bool ParseAge(std::string_view text, int64_t& seconds, std::string& problem);

// The file the cache is kept in.
std::string DefaultRemoteCachePath();

struct CachedDiagnostic {
  int32_t line = 0;
  int32_t severity = 0;
  std::string message;
  bool operator==(const CachedDiagnostic&) const = default;
};

// What a node took from its check and examination.
struct CachedResult {
  uint32_t problem = 0;  // kFlagBroken or kFlagNotVerified, or 0 when sound
  CheckOutcome reason;
  NodeKind kind = NodeKind::Unknown;
  std::optional<std::string> mime;
  std::optional<std::string> title;
  FileStatus fileStatus;
  std::string finalUrl;  // after redirections
  std::vector<CachedDiagnostic> diagnostics;
  int64_t checkedAt = 0;  // seconds since 1970
  bool operator==(const CachedResult&) const = default;
};

class RemoteCache {
 public:
  // Null with `problem` set when the file cannot be opened or is no cache.
  static std::unique_ptr<RemoteCache> Open(const std::string& path, std::string& problem);
  ~RemoteCache();
  RemoteCache(const RemoteCache&) = delete;
  RemoteCache& operator=(const RemoteCache&) = delete;

  // The result for the URL when it is young enough at `now`.
  std::optional<CachedResult> Find(std::string_view url, int64_t now, int64_t maxAge, int64_t maxAgeProblems);
  // Replaces the URL's result; the oldest entries go past the limit.
  bool Store(std::string_view url, const CachedResult& result);
  std::size_t size();

  // For tests: a smaller limit.
  void SetLimitForTesting(std::size_t entries) { limit_ = entries; }

 private:
  explicit RemoteCache(sqlite3* db) : db_(db) {}
  bool Prepare(std::string& problem);
  sqlite3* db_;
  std::size_t limit_ = kMaxCachedResults;
  std::optional<std::size_t> count_;
};

// A session's use of the cache, in place of the Lumetra key's settings.
struct RemoteCacheOverride {
  std::optional<bool> on;  // --cache
  std::optional<int64_t> maxAgeSeconds;
  std::optional<int64_t> maxAgeProblemsSeconds;
  // --anchors: a link with a fragment needs its document, which the cache does not keep.
  bool fragmentsNeedDocuments = false;
};

struct Session;  // sitemodel/session.h

// Main thread. FetchRemote's first question, with the session's use of the
// cache: the node takes a young enough result and true; otherwise the node is
// noted, so that its result is kept once examined.
bool TakeCachedResult(const Session& session, CNode& node);
// Whether a young enough result is there (the look ahead leaves such a link alone).
bool HasCachedResult(const Session& session, const Url& url);
// After Examine: keeps the result of a node noted by TakeCachedResult.
void KeepExaminedResult(CNode& node);
// A check that did not end (stopped): nothing of it is kept.
void ForgetNotedResult(const CNode& node);
// Closes the run's cache (it is opened again when next wanted).
void CloseRemoteCache();

}  // namespace corvane::sitemodel
