// Parse throughput of the parser component against tidy's own parse of the
// same pages (tidyParseString with its messages gathered in a buffer). Wall
// time: the component parses on a thread of its own.
// Pages: $CORVANE_BENCH_PAGES, else Debian's Python documentation.
#include <benchmark/benchmark.h>
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parser/html_parser.h"

namespace {

const std::vector<std::string>& Pages() {
  static const std::vector<std::string> pages = [] {
    const char* dir = std::getenv("CORVANE_BENCH_PAGES");
    std::filesystem::path root = dir ? dir : "/usr/share/doc/python3.11/html";
    std::vector<std::string> out;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().extension() != ".html") continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      out.push_back(text.str());
    }
    return out;
  }();
  return pages;
}

int64_t TotalBytes() {
  int64_t total = 0;
  for (const std::string& page : Pages()) total += static_cast<int64_t>(page.size());
  return total;
}

int CountDiagnostics(corvane::error*) { return 1; }

void BM_TidyParseString(benchmark::State& state) {
  if (Pages().empty()) state.SkipWithError("no pages to parse");
  for (auto _ : state) {
    for (const std::string& page : Pages()) {
      TidyDoc doc = tidyCreate();
      TidyBuffer messages;
      tidyBufInit(&messages);
      tidySetErrorBuffer(doc, &messages);
      benchmark::DoNotOptimize(tidyParseString(doc, page.c_str()));
      tidyBufFree(&messages);
      tidyRelease(doc);
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

void BM_ComponentParse(benchmark::State& state) {
  if (Pages().empty()) state.SkipWithError("no pages to parse");
  corvane::HTMLSetErrorHand(CountDiagnostics);
  for (auto _ : state) {
    for (const std::string& page : Pages()) {
      corvane::block* root = corvane::HTMLParseText(page.data(), page.size());
      benchmark::DoNotOptimize(root);
      corvane::HTMLFreeTree(root);
    }
  }
  corvane::HTMLSetErrorHand(nullptr);
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

BENCHMARK(BM_TidyParseString)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ComponentParse)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
