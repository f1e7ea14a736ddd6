// The rows of a tree window: collapsing and showing again a node with 10,000
// examined children, the memory a shown row costs beyond its node, and a
// refresh of 5,000 shown rows of the Python documentation after one page
// changed, and expanding a page of 17,267 links.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "browser/bench/docs_server.h"
#include "browser/tree_rows.h"
#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"

namespace {

using namespace corvane;
using namespace corvane::browser;
using namespace corvane::sitemodel;
namespace fs = std::filesystem;

constexpr const char* kDocs = "/usr/share/doc/python3.11/html";

// A root with `count` examined children; their checks answer at once (no
// local file), so what is measured is the rows' own work.
std::unique_ptr<CNode> WideTree(int count) {
  auto root = std::make_unique<CNode>();
  root->SetKind(NodeKind::Html);
  root->SetExamined(true);
  for (int i = 0; i < count; ++i) {
    auto child = std::make_unique<CNode>();
    child->SetLabel("child " + std::to_string(i));
    child->SetKind(NodeKind::Html);
    child->SetExamined(true);
    root->AppendChild(std::move(child));
  }
  return root;
}

void BM_CollapseAndExpandAgain(benchmark::State& state) {
  auto root = WideTree(static_cast<int>(state.range(0)));
  Session session;
  TreeRowList rows;
  TreeRow* top = rows.ShowRoot(session, *root);
  rows.ExpandRow(*top);
  for (auto _ : state) {
    rows.CollapseRow(*top);
    rows.ExpandRow(*top);
  }
  if (rows.size() != state.range(0) + 1) state.SkipWithError("not every child was shown");
}
BENCHMARK(BM_CollapseAndExpandAgain)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RowMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  double perRow = 0;
  for (auto _ : state) {
    auto root = WideTree(count);
    const size_t before = mallinfo2().uordblks;
    {
      Session session;
      TreeRowList rows;
      rows.ExpandRow(*rows.ShowRoot(session, *root));
      perRow = static_cast<double>(mallinfo2().uordblks - before) / (count + 1);
      benchmark::DoNotOptimize(rows.size());
    }
  }
  state.counters["bytes_per_row"] = perRow;
}
BENCHMARK(BM_RowMemory)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Expands rows top down, breadth first, as long as `target` rows are not exceeded.
void ShowRows(TreeRowList& rows, int target) {
  for (int i = 0; i < rows.size() && rows.size() < target; ++i) {
    if (!rows.at(i)->expandable) continue;
    int children = 0;
    for (const CNode* c = rows.at(i)->node->firstChild(); c != nullptr; c = c->nextSibling()) ++children;
    if (rows.size() + children <= target) rows.ExpandRow(*rows.at(i));
  }
}

void BM_RefreshAfterOnePageChanged(benchmark::State& state) {
  if (!fs::exists(std::string(kDocs) + "/index.html")) {
    state.SkipWithError("python3.11-doc is not installed");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("lumetra_rows_bench_" + std::to_string(getpid()));
  const fs::path docs = dir / "html";
  fs::create_directories(dir);
  fs::copy(kDocs, docs, fs::copy_options::recursive);
  setenv("CORVANE_REGISTRY", (dir / "registry.db").c_str(), 1);
  if (!bench::ConfigureDocsServer(dir / "registry.db", docs)) {
    state.SkipWithError("cannot configure the store");
    return;
  }
  Session session;  // other servers are not asked
  session.remoteChecking = false;
  std::unique_ptr<CNode> root = CreateRoot(session, std::string("http://localhost/index.html"));
  {
    TreeRowList rows;
    rows.ShowRoot(session, *root);
    ShowRows(rows, static_cast<int>(state.range(0)));
    // One shown page that the refresh finds changed: an HTML page half way
    // down the list, not the root's own page (that one would rebuild it all).
    fs::path changed;
    for (int i = rows.size() / 2; i < rows.size() && changed.empty(); ++i) {
      const CNode& node = *rows.at(i)->node;
      if (node.kind() != NodeKind::Html || node.localFile() == nullptr || *node.localFile() == '\0') continue;
      if (std::string_view(node.localFile()) != root->localFile()) changed = node.localFile();
    }
    state.counters["rows"] = rows.size();
    state.SetLabel(state.range(1) == 0   ? "nothing changed"
                   : state.range(1) == 1 ? changed.filename().string()
                                         : "checks alone");
    int round = 0;
    for (auto _ : state) {
      state.PauseTiming();
      // The same rows shown again before each round (a refresh may collapse some).
      rows.Clear();
      rows.ShowRoot(session, *root);
      ShowRows(rows, static_cast<int>(state.range(0)));
      // Rewritten as it was, one second newer each round.
      if (state.range(1) == 1)
        fs::last_write_time(changed, fs::last_write_time(changed) + std::chrono::seconds(++round));
      state.ResumeTiming();
      if (state.range(1) == 2) {
        // What the refresh costs the engine: one check of every shown node,
        // from one snapshot of the store as the refresh reads it.
        reg::ReadSnapshot snapshot(App().registry.serverKey);
        for (int i = 0; i < rows.size(); ++i) benchmark::DoNotOptimize(CheckFreshness(session, *rows.at(i)->node));
      } else {
        rows.RefreshTree();
      }
    }
    state.counters["rows_after"] = rows.size();
  }
  root.reset();
  App().registry = ServerRegistry{};
  fs::remove_all(dir);
}
BENCHMARK(BM_RefreshAfterOnePageChanged)
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Args({5000, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The row of `parent`'s first child whose hyperlink is `hyperlink`, after
// expanding `parent`; null when there is none.
TreeRow* ExpandToChild(TreeRowList& rows, TreeRow& parent, std::string_view hyperlink) {
  if (!parent.expanded && !rows.ExpandRow(parent)) return nullptr;
  for (CNode* c = parent.node->firstChild(); c != nullptr; c = c->nextSibling())
    if (c->hyperlink() != nullptr && hyperlink == c->hyperlink()) return rows.RowOf(*c);
  return nullptr;
}

// Expanding genindex-all of the Python documentation (17,267 links) below
// index.html and genindex.html, as a webmaster opens it in a fresh tree.
void BM_ExpandBigIndex(benchmark::State& state) {
  if (!fs::exists(std::string(kDocs) + "/genindex-all.html")) {
    state.SkipWithError("python3.11-doc is not installed");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("lumetra_rows_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  setenv("CORVANE_REGISTRY", (dir / "registry.db").c_str(), 1);
  if (!bench::ConfigureDocsServer(dir / "registry.db", kDocs)) {
    state.SkipWithError("cannot configure the store");
    return;
  }
  Session session;
  session.remoteChecking = false;
  int shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CNode> root = CreateRoot(session, std::string("http://localhost/index.html"));
    auto rows = std::make_unique<TreeRowList>();
    TreeRow* index = ExpandToChild(*rows, *rows->ShowRoot(session, *root), "genindex.html");
    TreeRow* all = index != nullptr ? ExpandToChild(*rows, *index, "genindex-all.html") : nullptr;
    if (all == nullptr) {
      state.SkipWithError("no genindex-all.html below genindex.html");
      break;
    }
    const int before = rows->size();
    state.ResumeTiming();
    rows->ExpandRow(*all);
    state.PauseTiming();
    shown = rows->size() - before;
    rows.reset();
    root.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = shown;
  App().registry = ServerRegistry{};
  fs::remove_all(dir);
}
BENCHMARK(BM_ExpandBigIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
