// Nanoseconds per collection of the built libtallon.so, loaded as the
// performance library loads it. Uses a store of its own and publishes the
// counter block unless a server already does.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "counters/block_publisher.h"
#include "counters/tallon.h"
#include "platform/registry.h"
#include "sitemodel/server_config.h"

namespace {

namespace reg = corvane::reg;

// The library's entry points, or the reason they cannot be used: ready is true only once the
// library's open function has returned 0, and otherwise error holds the text given for the skipped
// benchmarks.
struct LoadedLibrary {
  OpenWwwPerformanceDataFn open = nullptr;
  CollectWwwPerformanceDataFn collect = nullptr;
  CloseWwwPerformanceDataFn close = nullptr;
  bool ready = false;
  std::string error;
};

// The setup runs once, on the first call, and the benchmarks share its outcome, a failure
// included.
LoadedLibrary& Library() {
  static LoadedLibrary lib = [] {
    LoadedLibrary l;
    char dir[] = "/tmp/tallon-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      l.error = "no temporary folder";
      return l;
    }
    // Set before the first registry call, so that the values below go to the temporary store; the
    // final 1 replaces a value already in the environment.
    setenv("CORVANE_REGISTRY", (std::string(dir) + "/registry.db").c_str(), 1);
    reg::RegKey perf;
    reg::RegCreateKey(reg::LocalMachine(), corvane::sitemodel::kPerformanceKey, perf);
    reg::SetDword(perf, "First Counter", 240);
    reg::SetDword(perf, "First Help", 241);
    // Static because a handler for atexit cannot capture the local folder name. Registering the
    // handler after the string is built makes it run before the string is destroyed.
    static std::string storeDir = dir;
    std::atexit([] { std::filesystem::remove_all(storeDir); });
    static corvane::counters::PublishedBlock block;
    std::string ignored;
    // Attach is tried first because Create also accepts an existing block, which would hide
    // whether this run owns the name and has to remove it at exit.
    if (!block.Attach(ignored)) {  // no server publishing: publish a block for the run
      if (!block.Create(l.error)) return l;
      std::atexit([] {
        std::string error;
        corvane::counters::PublishedBlock::Remove(error);
      });
    }
    void* handle = dlopen(TALLON_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      l.error = dlerror();
      return l;
    }
    l.open = reinterpret_cast<OpenWwwPerformanceDataFn>(dlsym(handle, "OpenWwwPerformanceData"));
    l.collect = reinterpret_cast<CollectWwwPerformanceDataFn>(dlsym(handle, "CollectWwwPerformanceData"));
    l.close = reinterpret_cast<CloseWwwPerformanceDataFn>(dlsym(handle, "CloseWwwPerformanceData"));
    const uint32_t status = l.open(nullptr);
    l.ready = status == 0;
    if (!l.ready) l.error = "OpenWwwPerformanceData failed with status " + std::to_string(status);
    return l;
  }();
  return lib;
}

void Collect(benchmark::State& state, const wchar_t* valueName) {
  LoadedLibrary& lib = Library();
  if (!lib.ready) {
    state.SkipWithError(lib.error.c_str());
    return;
  }
  alignas(16) unsigned char buffer[256];
  for (auto _ : state) {
    // Collect receives the addresses of these three and can change them, so each pass starts from
    // fresh values.
    void* data = buffer;
    uint32_t bytes = sizeof buffer;
    uint32_t objects = 0;
    benchmark::DoNotOptimize(lib.collect(valueName, &data, &bytes, &objects));
    // Makes the compiler treat the buffer as used, so the writes to it are not optimised away.
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
}

void BM_CollectGlobal(benchmark::State& state) { Collect(state, L"Global"); }
// The list includes 240, the First Counter value put in the store above.
void BM_CollectItems(benchmark::State& state) { Collect(state, L"238 240 242"); }
void BM_CollectForeign(benchmark::State& state) { Collect(state, L"Foreign"); }

BENCHMARK(BM_CollectGlobal);
BENCHMARK(BM_CollectItems);
BENCHMARK(BM_CollectForeign);

}  // namespace

BENCHMARK_MAIN();
