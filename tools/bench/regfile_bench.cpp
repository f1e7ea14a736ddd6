// Reading, importing and exporting .reg files of a large configuration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "tools/reg_file.h"
#include "tools/text_codec.h"

namespace {

using namespace corvane;

// `keys` keys of ten values each: texts, numbers and a continued hex list.
std::string LargeFile(int keys) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  for (int k = 0; k < keys; ++k) {
    text += "[HKEY_LOCAL_MACHINE\\Bench\\Site\\Key" + std::to_string(k) + "]\r\n";
    for (int v = 0; v < 8; ++v)
      text += "\"value" + std::to_string(v) + "\"=\"C:\\\\Srv\\\\htdocs\\\\page" + std::to_string(v) + ".html\"\r\n";
    text += "\"Port\"=dword:00000050\r\n";
    text +=
        "\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
        "  16,17,18,19,1a,1b,1c,1d,1e,1f\r\n";
    text += "\r\n";
  }
  return "\xFF\xFE" + tools::EncodeUtf16Le(text);
}

// Creates the directory but not the store file. The process id in its name keeps benchmark
// processes running at the same time out of each other's stores.
std::string TempStore(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-regfile-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// The file is built before the loop, while the script is made anew in each pass, so the time
// covers filling an empty script and freeing it.
void BM_ParseRegFile(benchmark::State& state) {
  const std::string file = LargeFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tools::RegScript script;
    tools::RegFileError error;
    if (!tools::ParseRegFile(file, script, error)) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(script.changes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.counters["keys"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ParseRegFile)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// A fresh store with the large file imported.
reg::RegKey ImportedStore(const std::string& path, const tools::RegScript& script) {
  // Without this, each pass of BM_Import after the first would write over keys that are already
  // there instead of creating them.
  std::filesystem::remove(path);
  reg::RegKey root = reg::OpenStoreFile(path);
  int line = 0;
  // A failed import comes back as a key that is not open, which BM_Import tests for; the line
  // number is dropped.
  if (tools::ApplyRegScript(root, script, line) != reg::kSuccess) return reg::RegKey();
  return root;
}

// Parsing is done once, outside the loop; a pass times removing the old store, opening a new one
// and applying the script.
void BM_Import(benchmark::State& state) {
  tools::RegScript script;
  tools::RegFileError error;
  if (!tools::ParseRegFile(LargeFile(static_cast<int>(state.range(0))), script, error))
    return state.SkipWithError(error.message.c_str());
  const std::string path = TempStore("import.db");
  for (auto _ : state)
    if (!ImportedStore(path, script).IsOpen()) return state.SkipWithError("import failed");
  state.counters["keys"] = static_cast<double>(state.range(0));
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_Import)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state) {
  tools::RegScript script;
  tools::RegFileError error;
  if (!tools::ParseRegFile(LargeFile(static_cast<int>(state.range(0))), script, error))
    return state.SkipWithError(error.message.c_str());
  const std::string path = TempStore("export.db");
  reg::RegKey root = ImportedStore(path, script), key;
  // All generated keys lie below Bench, so exporting this one key covers the whole file. The path
  // is relative to the root and leaves out HKEY_LOCAL_MACHINE.
  if (reg::RegOpenKey(root, "Bench", reg::Access::Read, key) != reg::kSuccess) return state.SkipWithError("no key");
  for (auto _ : state) {
    std::string bytes, problem;
    if (!tools::ExportRegFile(key, "Bench", bytes, problem)) return state.SkipWithError(problem.c_str());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["keys"] = static_cast<double>(state.range(0));
  // Removes the whole per-process directory, and with it anything else left beside the store; the
  // next TempStore call creates it again.
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_Export)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
