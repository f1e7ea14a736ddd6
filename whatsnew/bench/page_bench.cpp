// Reading and writing large What's New pages: a page the wizard wrote (read
// by its layout), the same items written by hand (read through the parser),
// and Build It's write.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "whatsnew/page_layout.h"
#include "whatsnew/page_reader.h"
#include "whatsnew/page_writer.h"

namespace {

using corvane::whatsnew::WhatsNewItem;

// Each item is reckoned at 220 bytes of finished page, so the page only comes near the size asked
// for: 1 MiB (1048576 bytes) gives 4767 items, the first count whose total reaches it.
std::vector<WhatsNewItem> Items(std::size_t pageBytes) {
  std::vector<WhatsNewItem> items;
  std::size_t size = 0;
  for (int i = 0; size < pageBytes; ++i) {
    items.push_back({"Monday, May 04, 2026", "Item number " + std::to_string(i),
                     "A description of a few words, long enough to be a typical line of news.", "/news/item.html"});
    size += 220;
  }
  return items;
}

// The opening differs from the wizard's layout at once ("<html><head>" with no line feed between),
// so ItemsFromPageText falls through to the parser. The fields are the same as in the written
// page, which keeps the two read benchmarks comparable.
std::string HandWritten(const std::vector<WhatsNewItem>& items) {
  std::string page = "<html><head><title>News</title></head><body>\n";
  for (const WhatsNewItem& item : items)
    page += "<h3>" + item.date + "</h3>\n<dl><dt><a href=\"" + item.href + "\"><strong>" + item.text +
            "</strong></a>\n<dd>" + item.description + "</dl>\n";
  return page + "</body></html>\n";
}

void BM_ReadWrittenPage(benchmark::State& state) {
  // Built before the loop, so only the reading is timed; the argument counts MiB, as the shift by
  // 20 multiplies it by 1048576.
  const std::string text =
      corvane::whatsnew::FormatPageBytes(Items(static_cast<std::size_t>(state.range(0)) << 20), "w@example.org");
  for (auto _ : state) benchmark::DoNotOptimize(corvane::whatsnew::ItemsFromPageText(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadWrittenPage)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ReadHandWrittenPage(benchmark::State& state) {
  const std::string text = HandWritten(Items(static_cast<std::size_t>(state.range(0)) << 20));
  for (auto _ : state) benchmark::DoNotOptimize(corvane::whatsnew::ItemsFromPageText(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadHandWrittenPage)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_BuildIt(benchmark::State& state) {
  const std::vector<WhatsNewItem> items = Items(static_cast<std::size_t>(state.range(0)) << 20);
  // mkdtemp overwrites the six X's in place, so this must be a writable array and not a pointer to
  // a literal.
  char folder[] = "/tmp/kestrin_benchXXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string page = std::string(folder) + "/news.html";
  // The first pass creates the page, and later ones replace the page already there.
  for (auto _ : state) {
    if (!corvane::whatsnew::WriteWhatsNewPage(page, items, "w@example.org")) state.SkipWithError("write failed");
  }
  // rmdir removes only an empty folder, so the page has to go first.
  std::remove(page.c_str());
  rmdir(folder);
}
BENCHMARK(BM_BuildIt)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
