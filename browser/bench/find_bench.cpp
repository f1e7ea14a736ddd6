// Find Node over the Python documentation for a string that no node holds:
// the whole tree is walked. Over the tree already examined (the search's own
// cost, progress window included, and without the window), and over the tree
// as it stands right after the start, where the search examines every node
// it reaches.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "browser/bench/docs_server.h"
#include "browser/search_tree.h"
#include "browser/windows/find_node.h"
#include "resources/lumetra_resources.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "sitemodel/session.h"

namespace {

using namespace corvane;
using namespace corvane::browser;
using namespace corvane::sitemodel;
namespace fs = std::filesystem;

// Both benchmarks run their trees through Search, which takes its session from the single
// Documentation object behind Docs(). That object builds a temporary store on first use and
// deletes it when the program ends. The progress callbacks count the nodes tested, and main
// creates the QApplication before any benchmark can open a progress window.
constexpr const char* kDocs = "/usr/share/doc/python3.11/html";
constexpr const char* kNowhere = "a string no page of the documentation holds";

// The documentation's store, set up once for the program.
class Documentation {
 public:
  // Without the documentation it returns before dir_ is set, so ready_ stays false and the
  // destructor has no folder to delete.
  Documentation() {
    if (!fs::exists(std::string(kDocs) + "/index.html")) return;
    // The process id keeps two runs at the same time apart: process 4321 gets
    // lumetra_find_bench_4321.
    dir_ = fs::temp_directory_path() / ("lumetra_find_bench_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // Set before ConfigureDocsServer opens the registry; the 1 replaces a value inherited from the
    // shell.
    setenv("CORVANE_REGISTRY", (dir_ / "registry.db").c_str(), 1);
    ready_ = bench::ConfigureDocsServer(dir_ / "registry.db", kDocs);
    session.remoteChecking = false;
  }
  ~Documentation() {
    // The application lets go of the store before its folder is deleted.
    App().registry = ServerRegistry{};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  bool ready() const { return ready_; }
  Session session;  // other servers are not asked

 private:
  fs::path dir_;
  bool ready_ = false;
};

Documentation& Docs() {
  // Built at the first call, not before main, and shared by every later call, so the store is
  // written once.
  static Documentation docs;
  return docs;
}

int Search(CNode& root, const SearchProgress& progress) {
  SearchPath path{};
  // The path holds the root alone, hence the length 1 passed below.
  path[0] = &root;
  return SearchTree(Docs().session, path, 1, kNowhere, NodeField::Title, false, 0, false, progress, nullptr);
}

void BM_FindOverExaminedTree(benchmark::State& state) {
  const bool window = state.range(0) != 0;
  if (!Docs().ready()) {
    state.SkipWithError("python3.11-doc is not installed");
    return;
  }
  std::unique_ptr<CNode> root = CreateRoot(Docs().session, std::string("http://localhost/index.html"));
  // Run outside the timed loop, so that the rounds below meet nodes already examined.
  Search(*root, {});  // examines everything a search reaches
  long tested = 0;
  for (auto _ : state) {
    // Started again each round, so the counter reports one search and not the sum of five.
    tested = 0;
    int result = 0;
    if (window) {
      // Made inside the timed round: opening and closing the window is part of the measured cost.
      CFindProgressDlg progress(kNowhere);
      result = Search(*root, [&](const char* url) {
        ++tested;
        return progress.Progress(url);
      });
    } else {
      result = Search(*root, [&](const char*) {
        ++tested;
        return false;
      });
    }
    // A hit would end the walk early and make the time meaningless.
    if (result != 0) state.SkipWithError("the string was found");
  }
  state.counters["nodes_tested"] = static_cast<double>(tested);
  state.SetLabel(window ? "progress window" : "no window");
}
BENCHMARK(BM_FindOverExaminedTree)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindOverUnexaminedTree(benchmark::State& state) {
  if (!Docs().ready()) {
    state.SkipWithError("python3.11-doc is not installed");
    return;
  }
  long tested = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each round needs a new root, because the search leaves the nodes it reached examined. It is
    // built with the clock stopped.
    std::unique_ptr<CNode> root = CreateRoot(Docs().session, std::string("http://localhost/index.html"));
    state.ResumeTiming();
    tested = 0;
    CFindProgressDlg progress(kNowhere);
    if (Search(*root, [&](const char* url) {
          ++tested;
          return progress.Progress(url);
        }) != 0) {
      state.SkipWithError("the string was found");
    }
    state.PauseTiming();
    // Freed here and not at the end of the scope, where the clock would be running again.
    root.reset();
    state.ResumeTiming();
  }
  state.counters["nodes_tested"] = static_cast<double>(tested);
}
BENCHMARK(BM_FindOverUnexaminedTree)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    // With neither display variable set, Qt draws offscreen; the 0 keeps a platform the user has
    // chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  QApplication app(argc, argv);
  resources::lumetra::RegisterResources();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
