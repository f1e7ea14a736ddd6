// The Activity page's log scan over a 1 GB access log (about 10 million
// lines, one in twenty for the document), warm in the page cache: the scan
// by plain reads in blocks of several sizes beside the same scan over the
// mapped file (which a truncated log would end with SIGBUS), the
// line-by-line scan on a tenth of it for comparison, the Days filter over a
// scan's records, and the part of a keystroke that stays on the window's
// thread (the configuration reads).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/activity_log.h"
#include "platform/registry.h"

namespace {

using namespace corvane;
using namespace corvane::browser;
namespace fs = std::filesystem;

// Times two ways of scanning an access log, then the registry reads that accompany a keystroke.
// MakeLog writes a synthetic log into the folder from BenchDir, or returns the one kept there, and
// the scan benchmarks call it before their timed loops. The mapped scan is handed a path, the
// line-by-line scan a string already in memory. The keystroke benchmark uses no log: it fills a
// small store in the same folder and then only reads it.
constexpr std::uintmax_t kLogBytes = std::uintmax_t{1} << 30;
constexpr const char* kPath = "/docs/report.html";

fs::path BenchDir() {
  const char* dir = std::getenv("CORVANE_BENCH_DIR");
  fs::path path = fs::path(dir != nullptr ? dir : fs::temp_directory_path().string()) / "corvane-activity-bench";
  fs::create_directories(path);
  return path;
}

// Writes the log once and keeps it for later runs.
fs::path MakeLog(std::uintmax_t bytes, const std::string& name) {
  fs::path file = BenchDir() / name;
  if (fs::exists(file) && fs::file_size(file) >= bytes) return file;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::time_t t = std::time(nullptr) - 30 * 86400;
  std::uintmax_t written = 0;
  char line[512];
  for (long i = 0; written < bytes; ++i) {
    if (i % 100 == 0) ++t;
    std::tm tm{};
    localtime_r(&t, &tm);
    char when[64];
    std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S %z", &tm);
    const char* url = i % 20 == 0 ? kPath : (i % 3 == 0 ? "/" : "/images/logo-small.png");
    int n =
        std::snprintf(line, sizeof line,
                      "10.%ld.%ld.%ld - - [%s] \"GET %s HTTP/1.1\" 200 %ld \"http://example.org/\" \"Mozilla/5.0\"\n",
                      (i / 65536) % 256, (i / 256) % 256, i % 256, when, url, 1000 + i % 5000);
    out.write(line, n);
    written += static_cast<std::uintmax_t>(n);
  }
  return file;
}

void BM_ReadScan1GB(benchmark::State& state) {
  fs::path log = MakeLog(kLogBytes, "access-1g.log");
  std::time_t now = std::time(nullptr);
  ScanTransferLogFile(log.string(), kPath, 7, now);  // warms the page cache
  const ActivityScanControl control{static_cast<std::size_t>(state.range(0)) << 10, {}, {}};
  std::size_t found = 0;
  for (auto _ : state) {
    std::optional<ActivityRecords> records = ReadActivityRecords(log.string(), kPath, control);
    found = records->size();
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(log)));
}
BENCHMARK(BM_ReadScan1GB)->Arg(64)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same scan over the file mapped whole, as the page once read it.
void BM_MappedScan1GB(benchmark::State& state) {
  fs::path log = MakeLog(kLogBytes, "access-1g.log");
  std::size_t found = 0;
  for (auto _ : state) {
    int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    const std::size_t size = fs::file_size(log);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ::madvise(map, size, MADV_SEQUENTIAL);
    ActivityRecords records;
    ActivityLogScanner(kPath, records).Feed({static_cast<const char*>(map), size});
    found = records.size();
    ::munmap(map, size);
  }
  state.counters["records"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(log)));
}
BENCHMARK(BM_MappedScan1GB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A keystroke in Days: the records of one scan filtered for another count.
void BM_DaysFilter1GB(benchmark::State& state) {
  fs::path log = MakeLog(kLogBytes, "access-1g.log");
  std::optional<ActivityRecords> records = ReadActivityRecords(log.string(), kPath);
  std::time_t now = std::time(nullptr);
  std::size_t shown = 0;
  for (auto _ : state) {
    std::vector<uint32_t> places = records->Within(static_cast<int>(state.range(0)), now);
    shown = places.size();
    benchmark::DoNotOptimize(places);
  }
  state.counters["rows"] = static_cast<double>(shown);
  state.counters["record_bytes"] = static_cast<double>(records->bytes());
}
BENCHMARK(BM_DaysFilter1GB)->Arg(1)->Arg(31)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineByLineScan100MB(benchmark::State& state) {
  fs::path log = MakeLog(kLogBytes / 10, "access-100m.log");
  std::ifstream in(log, std::ios::binary);
  // The file is read before the loop, so no file access is timed here. The extra parentheses keep
  // this from being parsed as a function declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::time_t now = std::time(nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(ScanTransferLogLineByLine(text, kPath, 31, now));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineByLineScan100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeystrokeConfigurationReads(benchmark::State& state) {
  fs::path store = BenchDir() / "registry.db";
  setenv("CORVANE_REGISTRY", store.c_str(), 1);
  reg::RegKey root = reg::LocalMachine(), k;
  std::string s(kServerKeyName);
  reg::RegCreateKey(root, s, k);
  reg::SetString(k, "ServerRoot", "/srv/www/");
  reg::RegCreateKey(root, s + "\\DocMap", k);
  reg::SetString(k, "/", "/srv/www/htdocs/");
  reg::RegCreateKey(root, s + "\\DirIndex", k);
  reg::SetString(k, "IndexDoc", "index.html");
  reg::RegCreateKey(root, s + "\\Logs", k);
  reg::SetString(k, "LogDir", "logs");
  reg::SetString(k, "TransferLog", "access.log");
  for (auto _ : state) {
    // The root key is opened anew in each iteration, so its cost is part of the result.
    reg::RegKey local = reg::LocalMachine();
    benchmark::DoNotOptimize(MapFileToUrlPath(local, "/srv/www/htdocs/docs/report.html"));
    benchmark::DoNotOptimize(TransferLogPath(local));
  }
}
BENCHMARK(BM_KeystrokeConfigurationReads)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
