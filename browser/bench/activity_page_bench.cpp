// The Activity page offscreen over a 1 GB access log (about 10 million
// lines over the last 45 days, one in ten for the document), warm in the
// page cache, with Days 40: the time from opening the sheet to its first rows
// drawn, to all its rows, to the list's extent measured, a Days keystroke
// once they are, and the process's memory then. The log is made in $CORVANE_BENCH_DIR (else the temporary
// folder) and kept for later runs.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/activity_log.h"
#include "browser/windows/activity_page.h"
#include "browser/windows/node_properties_sheet.h"
#include "platform/registry.h"
#include "resources/lumetra_properties.h"
#include "sitemodel/node.h"

namespace {

using namespace corvane;
using namespace corvane::browser;
namespace fs = std::filesystem;
namespace rl = resources::lumetra;
using Clock = std::chrono::steady_clock;

constexpr std::uintmax_t kLogBytes = std::uintmax_t{1} << 30;
constexpr int kSpreadDays = 45, kShownDays = 40;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

long PeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

fs::path MakeLog(const fs::path& dir) {
  fs::path file = dir / "access-1g-45days.log";
  if (fs::exists(file) && fs::file_size(file) >= kLogBytes) return file;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const std::time_t end = std::time(nullptr) - 60;
  const long lines = static_cast<long>(kLogBytes / 100);
  std::uintmax_t written = 0;
  char line[512];
  for (long i = 0; written < kLogBytes; ++i) {
    std::time_t t = end - static_cast<std::time_t>(kSpreadDays) * 86400 * (lines - i) / lines;
    std::tm tm{};
    localtime_r(&t, &tm);
    char when[64];
    std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S %z", &tm);
    const char* url = i % 10 == 0 ? "/docs/report.html" : (i % 3 == 0 ? "/" : "/images/logo.png");
    int n = std::snprintf(line, sizeof line, "10.%ld.%ld.%ld - - [%s] \"GET %s HTTP/1.1\" 200 %ld\n", (i / 65536) % 256,
                          (i / 256) % 256, i % 256, when, url, 1000 + i % 5000);
    out.write(line, n);
    written += static_cast<std::uintmax_t>(n);
  }
  return file;
}

void Configure(const fs::path& dir) {
  setenv("CORVANE_REGISTRY", (dir / "registry.db").c_str(), 1);
  reg::RegKey root = reg::LocalMachine(), k;
  std::string s(kServerKeyName);
  reg::RegCreateKey(root, s, k);
  reg::SetString(k, "ServerRoot", dir.string() + "/");
  reg::RegCreateKey(root, s + "\\DocMap", k);
  reg::SetString(k, "/", dir.string() + "/htdocs/");
  reg::RegCreateKey(root, s + "\\DirIndex", k);
  reg::SetString(k, "IndexDoc", "index.html");
  reg::RegCreateKey(root, s + "\\Logs", k);
  reg::SetString(k, "LogDir", dir.string());
  reg::SetString(k, "TransferLog", "access-1g-45days.log");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* base = std::getenv("CORVANE_BENCH_DIR");
  fs::path dir = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) / "corvane-activity-bench";
  fs::create_directories(dir);
  fs::path log = MakeLog(dir);
  Configure(dir);
  // Warm the page cache, as a log the server writes to is.
  ScanTransferLogFile(log.string(), "/docs/report.html", 1, std::time(nullptr));

  QApplication app(argc, argv);
  const long startKb = ResidentKb();
  sitemodel::CNode node;
  node.SetHyperlink("/docs/report.html", nullptr);
  node.SetLocalFile((dir / "htdocs" / "docs" / "report.html").string());
  ActivityDays() = kShownDays;

  const auto opened = Clock::now();
  PropertySheetRun run = BuildPropertySheet(node, PropertyPage::Activity, reg::LocalMachine());
  run.sheet->Create();
  run.sheet->show();
  auto* page = dynamic_cast<CNodePropActivity*>(run.sheet->GetActivePage());
  ui::DlgItem list = page->Item(rl::kIdActivityList);
  QWidget* view = list.widget();
  QImage image(view->size(), QImage::Format_RGB32);
  auto draw = [&] {
    QPainter painter(&image);
    view->render(&painter);
  };
  // The newest part of the log is read first and shown before the rest.
  while (list.Count() == 0 && page->PendingScans() > 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
  draw();
  const auto firstRows = Clock::now();
  const int firstCount = list.Count();
  page->WaitForScans(60000);
  draw();
  const auto allRows = Clock::now();
  const int rows = list.Count();
  // The extent's measuring runs in slices between events.
  while (page->MeasuringRows()) QApplication::processEvents(QEventLoop::AllEvents, 50);
  const auto measured = Clock::now();

  std::vector<double> keystrokes;
  for (int i = 0; i < 10; ++i) {
    const auto start = Clock::now();
    page->Item(rl::kIdActivityDays).SetText(i % 2 == 0 ? "39" : "40");
    draw();
    keystrokes.push_back(Ms(Clock::now() - start));
  }
  std::sort(keystrokes.begin(), keystrokes.end());

  std::printf("log %s: %.0f MB, Days %d\n", log.c_str(), static_cast<double>(fs::file_size(log)) / (1 << 20),
              kShownDays);
  std::printf("first rows drawn            %.0f ms (%d rows of the log's newest part)\n", Ms(firstRows - opened),
              firstCount);
  std::printf("all rows drawn              %.0f ms (%d rows)\n", Ms(allRows - opened), rows);
  std::printf("extent measured             %.0f ms (%d px)\n", Ms(measured - opened), list.HorizontalExtent());
  std::printf("Days keystroke, drawn       median %.1f ms, worst %.1f ms\n", keystrokes[keystrokes.size() / 2],
              keystrokes.back());
  std::printf("resident after              %ld KB (%ld KB more than before the sheet), peak %ld KB\n", ResidentKb(),
              ResidentKb() - startKb, PeakKb());
  return 0;
}
