// Painting one screen of the tree list: only the visible rows are painted,
// so a list of 100,000 rows costs what a list of 100 rows costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <string>

#include "browser/tree_rows.h"
#include "browser/windows/tree_list_box.h"
#include "sitemodel/node.h"
#include "sitemodel/session.h"

namespace {

using namespace corvane;
using namespace corvane::browser;
using namespace corvane::sitemodel;

// Builds a root with the requested number of children, shows it expanded in an 800 by 600 list
// scrolled to the middle, and times only the rendering of the viewport into an image. The tree is
// declared before the list and so outlives it. Comparing 100 with 100,000 children shows whether
// the cost grows with the list.
void BM_PaintOneScreen(benchmark::State& state) {
  auto root = std::make_unique<CNode>();
  root->SetKind(NodeKind::Html);
  root->SetExamined(true);
  for (int i = 0; i < state.range(0); ++i) {
    auto child = std::make_unique<CNode>();
    child->SetLabel("page number " + std::to_string(i));
    child->SetKind(NodeKind::Html);
    // Children 0, 3, 6 and so on are marked broken, so the painted screen mixes both kinds of row.
    child->AddFlags(i % 3 == 0 ? kFlagBroken : 0);
    child->SetExamined(true);
    root->AppendChild(std::move(child));
  }
  CTreeListBox list;
  list.resize(800, 600);
  list.rows().SetViewMode(NodeField::Label);
  sitemodel::Session session;
  list.rows().ExpandRow(*list.rows().ShowRoot(session, *root));
  list.show();
  list.scrollTo(list.IndexOfRow(list.rows().size() / 2));
  // Pending events are handled before the viewport's size is read for the image.
  QApplication::processEvents();
  QImage image(list.viewport()->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    // The painter ends with each round; the image is made once and reused.
    QPainter painter(&image);
    list.viewport()->render(&painter);
  }
  state.counters["rows"] = list.rows().size();
}
BENCHMARK(BM_PaintOneScreen)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
