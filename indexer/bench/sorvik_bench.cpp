// Indexing a real documentation folder: Sorvik's whole program against
// swish-e on the same files, both as child processes timed side by side, with
// the raw read of the files as the floor.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "indexer/index_builder.h"
#include "platform/registry.h"
#include "sitemodel/server_config.h"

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

const Setup& TheSetup() {
  static const Setup setup = [] {
    Setup s;
    const char* env = std::getenv("SORVIK_BENCH_DIR");
    s.folder = env ? env : kDefaultFolder;
    if (!fs::is_directory(s.folder)) {
      s.error = s.folder.string() + " is missing (apt-get install python3.11-doc)";
      return s;
    }
    char templ[] = "/tmp/sorvik-bench-XXXXXX";
    s.work = ::mkdtemp(templ);
    setenv("CORVANE_REGISTRY", (s.work / "registry.db").c_str(), 1);
    RegKey root = corvane::reg::LocalMachine(), server, docMap;
    corvane::reg::RegCreateKey(root, std::string(corvane::kServerKey), server);
    corvane::reg::SetString(server, "ServerRoot", s.work.string() + "/");
    corvane::reg::SetString(server, "ServerName", "localhost");
    corvane::reg::RegCreateKey(root, std::string(corvane::kServerDocMapKey), docMap);
    corvane::reg::SetString(docMap, "/", s.folder.string() + "/");
    std::ofstream(s.work / "swish.conf") << "IndexOnly .html\n";
    return s;
  }();
  return setup;
}

struct ChildRun {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;
};

ChildRun RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
  }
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
      if (entry->d_name[0] == '.') continue;
      const int fd = ::open((s.folder / entry->d_name).c_str(), O_RDONLY);
      if (fd < 0) continue;
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += n;
      ::close(fd);
    }
    ::closedir(dir);
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_SorvikMake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SwishE)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IndexInProcess)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
