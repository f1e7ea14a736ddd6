// The report walk over a real documentation tree: every page mapped, parsed
// once, every link checked, every node printed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "browser/bench/docs_server.h"
#include "browser/report.h"
#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"
#include "sitemodel/shared_text.h"
#include "sitemodel/tests/twin_walk.h"

namespace {

// Times two unrelated things: the report walk, from creating the root to the last byte written,
// and the search for an expanded twin. The walk sets up its own temporary store, sends its output
// to a buffer that only counts, and removes the store afterwards. The twin search builds its tree
// in memory and needs neither store nor documentation.
constexpr const char* kDocs = "/usr/share/doc/python3.11/html";

// It sets up no put area, so output arrives through the two overrides, is counted there and then
// dropped; no disk or growing string distorts the time.
class CountingBuffer : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  int_type overflow(int_type c) override {
    ++bytes;
    // Any value but end-of-file means success; the base class would answer end-of-file and put the
    // stream into a failed state.
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    return n;
  }
};

void BM_ReportWalk(benchmark::State& state, corvane::browser::ReportFormat format) {
  using namespace corvane;
  using namespace corvane::browser;
  using namespace corvane::sitemodel;
  // Checked before the folder is created, so a skipped run leaves nothing behind.
  if (!std::filesystem::exists(std::string(kDocs) + "/index.html")) {
    state.SkipWithError("python3.11-doc is not installed");
    return;
  }
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("lumetra_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("CORVANE_REGISTRY", (dir / "registry.db").c_str(), 1);
  if (!corvane::browser::bench::ConfigureDocsServer(dir / "registry.db", kDocs)) {
    state.SkipWithError("cannot configure the store");
    return;
  }
  Session session;  // other servers are not asked
  session.remoteChecking = false;
  ReportOptions options;
  options.format = format;
  std::size_t bytes = 0;
  std::size_t texts = 0;
  for (auto _ : state) {
    // A new buffer each round, so output_bytes is the size of one report.
    CountingBuffer buffer;
    std::ostream out(&buffer);
    std::unique_ptr<CNode> root = CreateRoot(session, std::string("http://localhost/index.html"));
    WalkReport(session, *root, options, out, nullptr);
    bytes = buffer.bytes;
    state.PauseTiming();
    // Read while the tree is still alive and with the clock stopped; freeing the tree is not timed
    // either.
    texts = SharedText::PoolSize();
    root.reset();
    state.ResumeTiming();
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
  state.counters["distinct_texts"] = static_cast<double>(texts);
  // The registry is reset before the folder that holds its store is removed.
  App().registry = ServerRegistry{};
  std::filesystem::remove_all(dir);
}

BENCHMARK_CAPTURE(BM_ReportWalk, text, corvane::browser::ReportFormat::Text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ReportWalk, json, corvane::browser::ReportFormat::Json)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The twin search on a tree the size of a large site: through the index, and
// by the plain walk outward that it replaces.
void BM_TwinSearch(benchmark::State& state, bool indexed) {
  using namespace corvane;
  using namespace corvane::browser;
  using namespace corvane::sitemodel;
  // 399 rounds of 50 links and one "next" page, plus the root and the probe, make 20,351 nodes.
  constexpr int kPages = 400;
  constexpr int kLinksPerPage = 50;
  CNode root;
  root.SetHyperlink("http://h/index.html", nullptr);
  root.SetExamined(true);
  std::vector<CNode*> pages{&root};
  // Pages in a chain of "next" links, each with links to a few shared pages.
  for (int p = 1; p < kPages; ++p) {
    CNode* parent = pages.back();
    for (int l = 0; l < kLinksPerPage; ++l) {
      CNode& link = parent->AppendChild(std::make_unique<CNode>());
      // Only 20 names are used, so on each page page0 to page9 occur three times and page10 to
      // page19 twice.
      link.SetHyperlink("page" + std::to_string(l % 20) + ".html", parent);
      link.SetExamined(true);
    }
    CNode& next = parent->AppendChild(std::make_unique<CNode>());
    next.SetHyperlink("p" + std::to_string(p) + ".html", parent);
    next.SetExamined(true);
    pages.push_back(&next);
  }
  CNode& probe = pages.back()->AppendChild(std::make_unique<CNode>());
  // The probe hangs below the deepest page, is not marked examined, and has a URL that no other
  // node shares.
  probe.SetHyperlink("unmet.html", pages.back());
  std::size_t found = 0;
  for (auto _ : state) {
    for (int l = 0; l < 20; ++l) {
      std::string url = "http://h/page" + std::to_string(l) + ".html";
      CNode* twin = indexed ? FindExpandedTwin(*pages.back(), url, &probe)
                            : sitemodel::testing::FindExpandedTwinByWalk(*pages.back(), url, &probe);
      found += twin != nullptr;
    }
    // The miss: no node but the probe itself has this URL, so a walk cannot stop early at a match.
    CNode* none = indexed ? FindExpandedTwin(*pages.back(), "http://h/unmet.html", &probe)
                          : sitemodel::testing::FindExpandedTwinByWalk(*pages.back(), "http://h/unmet.html", &probe);
    // Keeps the compiler from dropping a search whose answer is not used.
    benchmark::DoNotOptimize(none);
  }
  benchmark::DoNotOptimize(found);
}

// Both captures build the same tree and differ only in the search function called.
BENCHMARK_CAPTURE(BM_TwinSearch, index, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwinSearch, walk, false)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
