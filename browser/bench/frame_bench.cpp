// Lumetra's window face on the Python documentation: from the start to the
// first tree drawn, and the refresh the directory watchers bring when one
// page changes and when 10,000 files are written at once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "browser/bench/docs_server.h"
#include "browser/tree_rows.h"
#include "browser/windows/arbor_app.h"
#include "browser/windows/arbor_doc.h"
#include "browser/windows/arbor_view.h"
#include "browser/windows/main_frame.h"
#include "browser/windows/tree_list_box.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "resources/lumetra_icons.h"
#include "resources/lumetra_resources.h"
#include "sitemodel/app_state.h"
#include "sitemodel/server_config.h"

namespace {

using namespace corvane;
using namespace corvane::browser;
using namespace corvane::sitemodel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kDocs = "/usr/share/doc/python3.11/html";

fs::path gDocs;  // the copy the benchmarks may write into

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

template <typename Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Starts the program and answers its first view once the view shows its
// list; nullptr (the benchmark skipped) when the start failed.
CArborView* StartedView(CArborApp& app, benchmark::State& state) {
  if (app.Start()) {
    state.SkipWithError("the start failed");
    return nullptr;
  }
  CArborView* view = app.frame().ActiveView();
  PumpUntil([&] { return view->list() != nullptr; });
  return view;
}

// The start order up to the first paint of the first tree's list.
void BM_StartToFirstTreeDrawn(benchmark::State& state) {
  for (auto _ : state) {
    const auto started = Clock::now();
    CArborApp app({"lumetra", "http://localhost/index.html"});
    if (app.Start()) {
      state.SkipWithError("the start failed");
      return;
    }
    CArborView* view = app.frame().ActiveView();
    if (view != nullptr) PumpUntil([&] { return view->list() != nullptr; });
    if (view == nullptr || view->list() == nullptr) {
      state.SkipWithError("no tree window");
      return;
    }
    // Drawn now, as the first expose would (the offscreen platform exposes
    // nothing by itself).
    PaintCounter counter;
    view->list()->viewport()->installEventFilter(&counter);
    view->list()->viewport()->repaint();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    if (counter.paints == 0) {
      state.SkipWithError("the tree was never drawn");
      return;
    }
    App().registry = ServerRegistry{};
  }
}
BENCHMARK(BM_StartToFirstTreeDrawn)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// One page of the documentation rewritten: from the write to the end of the
// refresh that its watcher asked for, with the root expanded.
void BM_RefreshAfterOneFileChanged(benchmark::State& state) {
  CArborApp app({"lumetra", "http://localhost/index.html"});
  CArborView* view = StartedView(app, state);
  if (view == nullptr) return;
  view->Commands().Execute(resources::lumetra::kIdExpand);
  QApplication::processEvents();
  // A page of an ordinary size shown in a row below the root: its node shows
  // when the refresh examined it again.
  CNode* shown = nullptr;
  for (CNode* child = view->root()->firstChild(); child != nullptr && shown == nullptr; child = child->nextSibling())
    if (child->localFile() != nullptr && std::string_view(child->localFile()).ends_with("/bugs.html")) shown = child;
  if (shown == nullptr) {
    state.SkipWithError("bugs.html is not a row below the root");
    return;
  }
  const fs::path page = shown->localFile();
  int round = 0;
  for (auto _ : state) {
    const auto started = Clock::now();
    // A new time each round, whatever the clock's resolution.
    const auto stamp = fs::last_write_time(page) + std::chrono::seconds(++round);
    {
      std::ofstream out(page, std::ios::app);
      out << "\n";
    }
    fs::last_write_time(page, stamp);
    const auto wanted = static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(stamp).time_since_epoch())
            .count());
    const bool done = PumpUntil(
        [&] {
          // The window system would draw the view now; the offscreen one does not.
          if (view->refreshPending()) view->repaint();
          return !view->refreshPending() && !TreeWorkScope::Running() &&
                 static_cast<int64_t>(shown->fileStatus().modified) == wanted;
        },
        std::chrono::seconds(10));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    if (!done) {
      state.SkipWithError("no refresh followed the change");
      return;
    }
  }
  state.counters["rows"] = view->list() ? view->list()->rows().size() : 0;
}
BENCHMARK(BM_RefreshAfterOneFileChanged)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// 10,000 files written into a watched folder while the window runs: how many
// refreshes they cause.
void BM_FileStorm(benchmark::State& state) {
  CArborApp app({"lumetra", "http://localhost/index.html"});
  CArborView* view = StartedView(app, state);
  if (view == nullptr) return;
  int refreshes = 0;
  int run = 0;
  for (auto _ : state) {
    const fs::path storm = gDocs / ("storm" + std::to_string(++run));
    fs::create_directories(storm);
    bool pending = false;
    auto watch = [&] {
      QApplication::processEvents();
      if (view->refreshPending() && !pending) ++refreshes;
      pending = view->refreshPending();
      if (pending) view->repaint();
    };
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
      std::ofstream(storm / ("f" + std::to_string(i) + ".txt")) << i;
      if (i % 100 == 0) watch();
    }
    // Whatever is still on its way.
    const auto end = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < end) watch();
  }
  state.counters["refreshes_per_storm"] = static_cast<double>(refreshes) / static_cast<double>(run);
}
BENCHMARK(BM_FileStorm)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!fs::exists(std::string(kDocs) + "/index.html")) {
    std::fprintf(stderr, "frame_bench: python3.11-doc is not installed\n");
    return 0;
  }
  const fs::path dir = fs::temp_directory_path() / ("lumetra_frame_bench_" + std::to_string(getpid()));
  gDocs = dir / "html";
  fs::create_directories(dir);
  fs::copy(kDocs, gDocs, fs::copy_options::recursive);
  setenv("CORVANE_REGISTRY", (dir / "registry.db").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!bench::ConfigureDocsServer(dir / "registry.db", gDocs)) return 1;

  // The part of the start before the first tree: the window system's own.
  const auto started = Clock::now();
  QApplication qt(argc, argv);
  resources::lumetra::RegisterResources();
  resources::lumetra::RegisterTreeIcons();
  RecordingMessageSink boxes;
  SetMessageSink(&boxes);
  std::printf("QApplication and resources: %.1f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - started).count());

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetMessageSink(nullptr);
  fs::remove_all(dir);
  return 0;
}
