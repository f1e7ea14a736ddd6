// The store's hot paths as the tools use them: one value of a key held
// open, and a subkey opened, enumerated and closed for each lookup.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

using namespace corvane::reg;

// Used both to fill DocMap and to check the enumeration, so fixture and check change together.
constexpr int kDocMapValues = 20;

// Gives a benchmark a private store in a fresh temporary directory. It is built before the timed
// loop starts and removed after it ends, so neither cost is measured.
class StoreFixture {
 public:
  StoreFixture() {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char templ[] = "/tmp/corvane-bench-XXXXXX";
    dir_ = mkdtemp(templ);
    root_ = OpenStoreFile(dir_ + "/registry.db");
    RegCreateKey(root_, "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion", server_);
    SetString(server_, "ServerName", "www.example.org");
    RegKey docMap;
    RegCreateKey(server_, "DocMap", docMap);
    for (int i = 0; i < kDocMapValues; ++i)
      SetString(docMap, "/dir" + std::to_string(i), "/srv/www/dir" + std::to_string(i));
  }
  ~StoreFixture() {
    // Members are destroyed only after this body has run, so both keys are closed by hand before
    // their directory is deleted.
    server_.Close();
    root_.Close();
    std::filesystem::remove_all(dir_);
  }
  const RegKey& server() const { return server_; }
  std::string file() const { return dir_ + "/registry.db"; }

 private:
  std::string dir_;
  RegKey root_;
  RegKey server_;
};

void BM_QueryValueOnOpenKey(benchmark::State& state) {
  StoreFixture store;
  std::string text;
  for (auto _ : state) {
    if (QueryString(store.server(), "ServerName", text, 1024) != kSuccess) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_QueryValueOnOpenKey);

void BM_OpenEnumerateCloseSubkey(benchmark::State& state) {
  StoreFixture store;
  char name[260];
  uint8_t data[260];
  for (auto _ : state) {
    // Declared inside the loop so that opening and closing are timed with the enumeration.
    RegKey docMap;
    if (RegOpenKey(store.server(), "DocMap", Access::Read, docMap) != kSuccess) state.SkipWithError("open failed");
    int n = 0;
    // The end shows only as a failing status: 20 values take 21 calls.
    for (uint32_t i = 0;; ++i) {
      // The lengths are passed by address, so they are set back to the full buffer sizes before
      // each call.
      uint32_t nameLen = sizeof(name), dataLen = sizeof(data), type = 0;
      if (RegEnumValue(docMap, i, name, &nameLen, &type, data, &dataLen) != kSuccess) break;
      ++n;
    }
    if (n != kDocMapValues) state.SkipWithError("enumeration short");
    docMap.Close();
  }
}
BENCHMARK(BM_OpenEnumerateCloseSubkey);

// A key with `n` subkeys, as `corvane-reg export` meets a large one.
class WideKey {
 public:
  explicit WideKey(int n) {
    char templ[] = "/tmp/corvane-bench-XXXXXX";
    dir_ = mkdtemp(templ);
    RegKey root = OpenStoreFile(dir_ + "/registry.db");
    RegCreateKey(root, "Wide", key_);
    // One transaction spans the whole loop, so the setup does not commit 4000 subkeys one by one.
    WithTransaction(root, [&] {
      for (int i = 0; i < n; ++i) {
        RegKey child;
        // For n = 4000 the names run "sub4000", "Sub3999", down to "Sub1": descending and in mixed
        // case, yet distinct even when case is ignored.
        RegCreateKey(key_, (i % 2 ? "Sub" : "sub") + std::to_string(n - i), child);
      }
      return kSuccess;
    });
  }
  ~WideKey() {
    key_.Close();
    std::filesystem::remove_all(dir_);
  }
  const RegKey& key() const { return key_; }

 private:
  std::string dir_;
  RegKey key_;
};

void BM_ListSubkeys(benchmark::State& state) {
  WideKey wide(static_cast<int>(state.range(0)));
  std::vector<std::string> names;
  for (auto _ : state) {
    // The vector is reused, so the size check also fails if a call were to append to the old
    // names.
    if (ListSubkeys(wide.key(), names) != kSuccess || names.size() != static_cast<size_t>(state.range(0)))
      state.SkipWithError("list failed");
  }
}
BENCHMARK(BM_ListSubkeys)->Arg(4000)->Unit(benchmark::kMillisecond);

// RegEnumKey index by index, as a caller's own loop does.
void BM_EnumKeyLoop(benchmark::State& state) {
  WideKey wide(static_cast<int>(state.range(0)));
  char name[260];
  for (auto _ : state) {
    int64_t n = 0;
    for (uint32_t i = 0;; ++i) {
      uint32_t len = sizeof(name);
      if (RegEnumKey(wide.key(), i, name, &len) != kSuccess) break;
      ++n;
    }
    if (n != state.range(0)) state.SkipWithError("enumeration short");
  }
}
BENCHMARK(BM_EnumKeyLoop)->Arg(4000)->Unit(benchmark::kMillisecond);

// The floor under every lookup: one SQLite read transaction on the same
// file, which each call of the store pays once.
void BM_BareSqliteReadTransaction(benchmark::State& state) {
  StoreFixture store;
  sqlite3* db = nullptr;
  sqlite3_open_v2(store.file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  // Prepared once outside the loop, so parsing the SQL is not part of the measured time.
  sqlite3_prepare_v2(db, "SELECT type FROM vals LIMIT 1", -1, &stmt, nullptr);
  for (auto _ : state) {
    if (sqlite3_step(stmt) != SQLITE_ROW) state.SkipWithError("no row");
    // The reset ends the read transaction that the step began. Without it the next step would go
    // on with the same run and, because of LIMIT 1, find no row.
    sqlite3_reset(stmt);
  }
  // sqlite3_close refuses a connection that still has unfinalized statements, so this comes first.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_BareSqliteReadTransaction);

}  // namespace

BENCHMARK_MAIN();
