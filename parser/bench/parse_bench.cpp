// Parse throughput of the parser component against tidy's own parse of the
// same pages (tidyParseString with its messages gathered in a buffer). Wall
// time: the component parses on a thread of its own.
// Pages: $CORVANE_BENCH_PAGES, else Debian's Python documentation. The
// component's parse again with the pages shared out over 1 to 8 threads.
//
// Peak memory of one parse of a large generated page (a hand-written What's
// New page of 45,000 items, each with a warning, and 8 MiB of plain
// paragraphs), the component's against tidy's own: each parse runs in a child
// process, whose peak resident size less that of an idle child is the figure.
// And the heap the parsed tree of those pages holds per block.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "parser/html_parser.h"
#include "parser/nesting_guard.h"
#include "parser/reading_options.h"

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

int CountDiagnostics(corvane::parser::error*) { return 1; }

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
  corvane::parser::HTMLSetErrorHand(CountDiagnostics);
  for (auto _ : state) {
    for (const std::string& page : Pages()) {
      corvane::parser::block* root = corvane::parser::HTMLParseText(page.data(), page.size());
      benchmark::DoNotOptimize(root);
      corvane::parser::HTMLFreeTree(root);
    }
  }
  corvane::parser::HTMLSetErrorHand(nullptr);
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

// The same pages shared out over threads, each parsing its share with its own
// handler and pool: how parsing side by side scales.
void BM_ComponentParseOnThreads(benchmark::State& state) {
  if (Pages().empty()) state.SkipWithError("no pages to parse");
  const auto threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&next] {
        corvane::parser::HTMLSetErrorHand(CountDiagnostics);
        for (std::size_t i; (i = next.fetch_add(1)) < Pages().size();) {
          corvane::parser::block* root = corvane::parser::HTMLParseText(Pages()[i].data(), Pages()[i].size());
          benchmark::DoNotOptimize(root);
          corvane::parser::HTMLFreeTree(root);
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

// "<h3>Item N</h3><dl><dt>date<dd><a href=x>t</a> description</dl>" per item,
// as a What's New page written by hand lists them.
std::string WhatsNewPage(int items) {
  std::string page = "<html><head><title>What's New</title></head><body>\n";
  for (int n = 0; n < items; ++n) {
    page += "<h3>Item " + std::to_string(n) + "</h3><dl><dt>date<dd><a href=x>t</a> description</dl>\n";
  }
  return page + "</body></html>\n";
}

std::string ParagraphPage(std::size_t bytes) {
  std::string page = "<html><head><title>Paragraphs</title></head><body>\n";
  for (int n = 0; page.size() < bytes; ++n) {
    page += "<p>Paragraph " + std::to_string(n) +
            ": plain words of a long page, the kind that fills a site with nothing but running text.</p>\n";
  }
  return page + "</body></html>\n";
}

// One line of small elements ("<b>x</b>" again and again), the page that
// costs tidy the most memory for its size.
std::string CrowdedLine(std::size_t bytes) {
  std::string page;
  page.reserve(bytes);
  while (page.size() < bytes) page += "<b>x</b>";
  return page;
}

const std::string& LargePage(int64_t which) {
  // Each made on first use only: the large ones cost a moment.
  switch (which) {
    case 0: {
      static const std::string whatsNew = WhatsNewPage(45000);
      return whatsNew;
    }
    case 1: {
      static const std::string paragraphs = ParagraphPage(std::size_t{8} << 20);
      return paragraphs;
    }
    case 2: {
      static const std::string crowded10 = CrowdedLine(std::size_t{10} << 20);
      return crowded10;
    }
    default: {
      static const std::string crowded50 = CrowdedLine(std::size_t{50} << 20);
      return crowded50;
    }
  }
}

const char* LargePageLabel(int64_t which) {
  static const char* const kLabels[] = {"What's New page, 45000 items", "8 MiB of paragraphs",
                                        "10 MiB line of elements", "50 MiB line of elements"};
  return kLabels[std::min<int64_t>(which, 3)];
}

// Peak resident bytes of a child process that runs the work; -1 if it failed.
long ChildPeakBytes(void (*work)(const std::string&), const std::string& page) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    work(page);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss * 1024L;
}

void Idle(const std::string&) {}

void ComponentParse(const std::string& page) {
  corvane::parser::HTMLSetErrorHand(CountDiagnostics);
  corvane::parser::block* root = corvane::parser::HTMLParseText(page.data(), page.size());
  // A page past the parse's memory budget is refused: that is its figure.
  if (root == nullptr &&
      corvane::parser::EstimateParseBytes(page.data(), page.size()) <= corvane::parser::kParseMemoryBudget)
    _exit(1);
  corvane::parser::HTMLFreeTree(root);
}

Bool TIDY_CALL DropMessage(TidyMessage) { return no; }

// The component's own reading options, with the messages made and dropped.
void TidyParse(const std::string& page) {
  TidyDoc doc = tidyCreate();
  corvane::parser::SetReadingOptions(doc, false);
  tidySetMessageCallback(doc, DropMessage);
  if (tidyParseString(doc, page.c_str()) < 0) _exit(1);
  tidyRelease(doc);
}

void PeakMemory(benchmark::State& state, void (*work)(const std::string&)) {
  const std::string& page = LargePage(state.range(0));
  long idle = 0;
  long peak = 0;
  for (auto _ : state) {
    idle = ChildPeakBytes(Idle, page);
    peak = ChildPeakBytes(work, page);
    if (idle < 0 || peak < 0) state.SkipWithError("the parse in the child process failed");
  }
  state.counters["page_MiB"] = static_cast<double>(page.size()) / (1 << 20);
  state.counters["peak_MiB"] = static_cast<double>(peak - idle) / (1 << 20);
  state.SetLabel(LargePageLabel(state.range(0)));
}

// Heap bytes the parsed tree holds per block, with tidy's document gone and
// the pool's kept chunks already taken by a first parse.
void BM_TreeBytesPerBlock(benchmark::State& state) {
  const std::string& page = LargePage(state.range(0));
  corvane::parser::HTMLSetErrorHand(CountDiagnostics);
  corvane::parser::HTMLFreeTree(corvane::parser::HTMLParseText(page.data(), page.size()));
  auto heapInUse = [] {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  double perBlock = 0;
  for (auto _ : state) {
    std::size_t before = heapInUse();
    corvane::parser::block* root = corvane::parser::HTMLParseText(page.data(), page.size());
    std::size_t held = heapInUse() - before;
    std::size_t blocks = 0;
    std::vector<const corvane::parser::block*> pending = {root};
    while (!pending.empty()) {
      const corvane::parser::block* b = pending.back();
      pending.pop_back();
      if (b == nullptr) continue;
      ++blocks;
      pending.push_back(b->next);
      pending.push_back(b->child);
    }
    corvane::parser::HTMLFreeTree(root);
    if (blocks == 0) state.SkipWithError("the page gave no blocks");
    else perBlock = static_cast<double>(held) / static_cast<double>(blocks);
  }
  corvane::parser::HTMLSetErrorHand(nullptr);
  state.counters["bytes_per_block"] = perBlock;
  state.counters["block_struct_bytes"] = sizeof(corvane::parser::block);
  state.SetLabel(state.range(0) == 0 ? "What's New page, 45000 items" : "8 MiB of paragraphs");
}

void BM_ComponentPeakMemory(benchmark::State& state) { PeakMemory(state, ComponentParse); }
void BM_TidyPeakMemory(benchmark::State& state) { PeakMemory(state, TidyParse); }

// First, while the process is small: children start with the parent's pages.
BENCHMARK(BM_ComponentPeakMemory)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TidyPeakMemory)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TreeBytesPerBlock)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TidyParseString)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ComponentParse)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ComponentParseOnThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
