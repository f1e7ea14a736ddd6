// Indexing a real documentation folder and generated sites of 1,000, 10,000
// and 100,000 pages: Sorvik's whole program against swish-e on the same
// files, both as child processes timed side by side (wall time and peak
// memory), with the raw read of the files as the floor. After the runs, a
// table of the generated sizes: each tool's time and memory, Sorvik's share
// of swish-e's, and the growth exponent of the time between sizes.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "indexer/index_builder.h"
#include "platform/registry.h"
#include "sitemodel/server_config.h"

// Handed to each spawned child, so a variable set here with setenv, such as CORVANE_REGISTRY,
// reaches the indexer being timed.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using corvane::reg::RegKey;

constexpr const char* kDefaultFolder = "/usr/share/doc/python3.11/html/library";
constexpr const char* kSwishE = "/usr/bin/swish-e";

struct Setup {
  fs::path folder;  // the documents
  fs::path work;    // store, server root, swish-e files
  std::string error;
};

// The static is filled on the first call, and the benchmarks of the real folder share it. A failed
// setup is kept as text in error, which each caller must check before it uses the paths.
const Setup& TheSetup() {
  static const Setup setup = [] {
    Setup s;
    const char* env = std::getenv("SORVIK_BENCH_DIR");
    s.folder = env ? env : kDefaultFolder;
    if (!fs::is_directory(s.folder)) {
      s.error = s.folder.string() + " is missing (apt-get install python3.11-doc)";
      return s;
    }
    // This must be a writable array: mkdtemp replaces the X's in place and returns the same
    // buffer.
    char templ[] = "/tmp/sorvik-bench-XXXXXX";
    s.work = ::mkdtemp(templ);
    // Set before the registry calls below, so that the keys are written to this run's own store,
    // the one the child process is then pointed to.
    setenv("CORVANE_REGISTRY", (s.work / "registry.db").c_str(), 1);
    RegKey root = corvane::reg::LocalMachine(), server, docMap;
    corvane::reg::RegCreateKey(root, std::string(corvane::sitemodel::kServerKey), server);
    corvane::reg::SetString(server, "ServerRoot", s.work.string() + "/");
    corvane::reg::SetString(server, "ServerName", "localhost");
    corvane::reg::RegCreateKey(root, std::string(corvane::sitemodel::kServerDocMapKey), docMap);
    corvane::reg::SetString(docMap, "/", s.folder.string() + "/");
    std::ofstream(s.work / "swish.conf") << "IndexOnly .html\n";
    return s;
  }();
  return setup;
}

// A status of -1 means that the child did not start or was ended by a signal; otherwise it is the
// exit code.
struct ChildRun {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;
};

// Starts one program, waits for it to end and returns its wall time, peak memory and exit code.
// The first argument must be a full path, because posix_spawn does not search PATH.
ChildRun RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // These pointers refer to the strings in args, which outlive the call; the list has to end with
  // a null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both output streams are discarded, so writing to a terminal is not part of the measured time.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // wait4 fills in the usage of this one child. RUSAGE_CHILDREN would give the largest peak of
    // all children so far, and a small run after a big one would show the wrong memory.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux reports this in kilobytes, hence the divisions by 1024 where it becomes peak_MB.
    run.peakKb = usage.ru_maxrss;
  }
  // The clock stops after the wait, so process start and exit are included in the time.
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

void TimeChild(benchmark::State& state, const std::vector<std::string>& args) {
  long peak = 0;
  for (auto _ : state) {
    const ChildRun run = RunChild(args);
    if (run.status != 0) {
      state.SkipWithError((args[0] + " failed").c_str());
      return;
    }
    // The benchmark is registered with UseManualTime, so this value is what gets reported, not the
    // time spent in the loop body.
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakKb);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

void BM_SorvikMake(benchmark::State& state) {
  const Setup& s = TheSetup();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  TimeChild(state, {SORVIK_PROGRAM, "--make", "/"});
}

void BM_SwishE(benchmark::State& state) {
  const Setup& s = TheSetup();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  if (!fs::exists(kSwishE)) return state.SkipWithError("swish-e is missing (apt-get install swish-e)");
  TimeChild(state, {kSwishE, "-c", (s.work / "swish.conf").string(), "-i", s.folder.string(), "-f",
                    (s.work / "index.swish-e").string()});
}

// The same run inside this process: the engine without program start-up.
void BM_IndexInProcess(benchmark::State& state) {
  // Called for its side effect as well: it has to point CORVANE_REGISTRY at the prepared store
  // before LocalMachine() is used below.
  const Setup& s = TheSetup();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  RegKey root = corvane::reg::LocalMachine();
  for (auto _ : state) {
    const corvane::indexer::IndexStatus status = corvane::indexer::BuildIndex(root, {"/"});
    if (!status.ok()) return state.SkipWithError(status.message().c_str());
  }
}

// The floor: listing the folder and reading every file once.
void BM_RawRead(benchmark::State& state) {
  const Setup& s = TheSetup();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  std::vector<char> buffer(1 << 16);
  int64_t bytes = 0;
  for (auto _ : state) {
    DIR* dir = ::opendir(s.folder.c_str());
    while (const dirent* entry = ::readdir(dir)) {
      // Leaves out "." and ".." along with hidden files.
      if (entry->d_name[0] == '.') continue;
      const int fd = ::open((s.folder / entry->d_name).c_str(), O_RDONLY);
      if (fd < 0) continue;
      // A subfolder can be opened but not read: read returns -1, the loop ends at once and nothing
      // is added. The sum runs over all iterations, which is what SetBytesProcessed expects.
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += n;
      ::close(fd);
    }
    ::closedir(dir);
  }
  state.SetBytesProcessed(bytes);
}

// Each iteration is a whole child process, so the number of runs is fixed at 5 and not left to the
// library, as it is for the raw read.
BENCHMARK(BM_SorvikMake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SwishE)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IndexInProcess)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

// --- generated sites ---------------------------------------------------------

struct GeneratedSite {
  const char* name;
  int pages;
};
// Ordered from small to large, since the table compares each size with the one printed before it.
constexpr GeneratedSite kGeneratedSites[] = {{"web-1k", 1000}, {"web-10k", 10000}, {"web-100k", 100000}};

// Where the sites are kept between runs ($SORVIK_BENCH_SITES), made by the
// benchmarks' site generator when missing.
fs::path SitesFolder() {
  const char* env = std::getenv("SORVIK_BENCH_SITES");
  return env ? fs::path(env) : fs::path("/tmp/corvane-bench-sites");
}

struct SiteSetup {
  fs::path site, work;
  std::vector<std::string> sorvikArgs, swishArgs;
  std::string error;
};

// One store per site: its DocMap maps "/" to the site, and every folder of
// the site is named on the command line, since Sorvik indexes only the
// files directly in each (swish-e walks them itself).
const SiteSetup& SetupFor(const GeneratedSite& g) {
  // References to map elements stay valid when others are added, so the returned setup can be kept
  // while further sites are prepared.
  static std::map<std::string, SiteSetup> setups;
  auto [it, made] = setups.try_emplace(g.name);
  SiteSetup& s = it->second;
  // A second call for the same site returns the stored setup, including a stored error, so a
  // failed generation is not tried again within one run.
  if (!made) return s;
  s.site = SitesFolder() / g.name;
  // A site folder that already exists is used as it is; it has to be deleted for the generator to
  // run again.
  if (!fs::is_directory(s.site)) {
    fs::create_directories(SitesFolder());
    const std::string command =
        std::string("python3 ") + GEN_SITE + " --shape web --pages " + std::to_string(g.pages) + " " + s.site.string();
    if (std::system(command.c_str()) != 0) {
      s.error = "cannot generate " + s.site.string();
      return s;
    }
  }
  char templ[] = "/tmp/sorvik-bench-XXXXXX";
  s.work = ::mkdtemp(templ);
  const std::string store = (s.work / "registry.db").string();
  setenv("CORVANE_REGISTRY", store.c_str(), 1);
  RegKey root = corvane::reg::LocalMachine(), server, docMap;
  corvane::reg::RegCreateKey(root, std::string(corvane::sitemodel::kServerKey), server);
  corvane::reg::SetString(server, "ServerRoot", s.work.string() + "/");
  corvane::reg::SetString(server, "ServerName", "localhost");
  corvane::reg::RegCreateKey(root, std::string(corvane::sitemodel::kServerDocMapKey), docMap);
  corvane::reg::SetString(docMap, "/", s.site.string() + "/");
  s.sorvikArgs = {SORVIK_PROGRAM, "--make", "/"};
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(s.site))
    if (entry.is_directory()) folders.push_back("/" + entry.path().filename().string());
  // A directory is listed in no fixed order; sorting gives Sorvik the same command line on each
  // run.
  std::sort(folders.begin(), folders.end());
  s.sorvikArgs.insert(s.sorvikArgs.end(), folders.begin(), folders.end());
  std::ofstream(s.work / "swish.conf") << "IndexOnly .html\n";
  s.swishArgs = {kSwishE,         "-c", (s.work / "swish.conf").string(),   "-i",
                 s.site.string(), "-f", (s.work / "index.swish-e").string()};
  return s;
}

struct Measured {
  double seconds = 0;
  double peakMb = 0;
};
// TimeGenerated fills this under keys such as "sorvik web-1k", and PrintGeneratedTable looks the
// same keys up after the runs. Both must build the key in the same way.
std::map<std::string, Measured>& Results() {
  static std::map<std::string, Measured> results;
  return results;
}

void TimeGenerated(benchmark::State& state, const GeneratedSite& g, bool swish) {
  const SiteSetup& s = SetupFor(g);
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  if (swish && !fs::exists(kSwishE)) return state.SkipWithError("swish-e is missing (apt-get install swish-e)");
  // Each run under its own store; the store variable is process-wide.
  setenv("CORVANE_REGISTRY", (s.work / "registry.db").c_str(), 1);
  std::vector<double> times;
  long peak = 0;
  for (auto _ : state) {
    const ChildRun run = RunChild(swish ? s.swishArgs : s.sorvikArgs);
    // Returning here leaves no entry in Results, and the table then has no row for this site.
    if (run.status != 0) return state.SkipWithError((std::string(swish ? "swish-e" : "sorvik") + " failed").c_str());
    state.SetIterationTime(run.seconds);
    times.push_back(run.seconds);
    peak = std::max(peak, run.peakKb);
  }
  std::sort(times.begin(), times.end());
  Measured& m = Results()[std::string(swish ? "swish-e " : "sorvik ") + g.name];
  // Of 5 sorted times this takes index 2, of 3 index 1. Memory is treated differently: the largest
  // peak of the runs is kept.
  m.seconds = times[times.size() / 2];  // the median: other work on the machine stays out of it
  m.peakMb = static_cast<double>(peak) / 1024.0;
  state.counters["peak_MB"] = m.peakMb;
}

void PrintGeneratedTable() {
  std::printf("\n%-10s %12s %12s %12s %12s %10s %10s %12s\n", "site", "sorvik s", "swish-e s", "sorvik MB",
              "swish-e MB", "time x", "memory x", "exponent");
  const Measured* previous = nullptr;
  int previousPages = 0;
  for (const GeneratedSite& g : kGeneratedSites) {
    const auto sorvik = Results().find(std::string("sorvik ") + g.name);
    const auto swish = Results().find(std::string("swish-e ") + g.name);
    // A row needs both tools, so a size that was filtered out, skipped or failed for either one is
    // left out.
    if (sorvik == Results().end() || swish == Results().end()) continue;
    const Measured& a = sorvik->second;
    const Measured& b = swish->second;
    char exponent[16] = "-";
    // The exponent is log(time ratio) / log(page ratio). Ten times the pages in ten times the time
    // gives 1.00, linear growth; going from 0.5 s to 10 s gives log 20 / log 10, about 1.30. The
    // first row has nothing to compare with and keeps the dash.
    if (previous != nullptr)
      std::snprintf(exponent, sizeof exponent, "%.2f",
                    std::log(a.seconds / previous->seconds) / std::log(static_cast<double>(g.pages) / previousPages));
    std::printf("%-10s %12.3f %12.3f %12.1f %12.1f %10.2f %10.2f %12s\n", g.name, a.seconds, b.seconds, a.peakMb,
                b.peakMb, a.seconds / b.seconds, a.peakMb / b.peakMb, exponent);
    // This is the last row printed, not the last size listed: if web-10k is left out, web-100k is
    // compared with web-1k over a page ratio of 100. The pointer stays valid because Results is
    // static and nothing is erased from it.
    previous = &a;
    previousPages = g.pages;
  }
}

void RegisterGenerated() {
  for (const GeneratedSite& g : kGeneratedSites) {
    // Both counts are odd, so the median is a single run from the middle.
    const int runs = g.pages >= 100000 ? 3 : 5;
    benchmark::RegisterBenchmark((std::string("BM_SorvikMake/") + g.name).c_str(),
                                 [g](benchmark::State& state) { TimeGenerated(state, g, false); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(runs);
    benchmark::RegisterBenchmark((std::string("BM_SwishE/") + g.name).c_str(),
                                 [g](benchmark::State& state) { TimeGenerated(state, g, true); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(runs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The BENCHMARK lines above register during static initialization, ahead of these, and by
  // default benchmarks run in that order. It matters because TimeGenerated moves CORVANE_REGISTRY
  // to other stores, and the benchmarks of the real folder do not set it back.
  RegisterGenerated();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Has to follow the runs, which fill Results; printed earlier, the table would have a heading
  // and no rows.
  PrintGeneratedTable();
  return 0;
}
