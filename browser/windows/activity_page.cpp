#include "browser/windows/activity_page.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QMetaObject>
#include <array>
#include <thread>

#include "browser/windows/node_properties_sheet.h"
#include "resources/lumetra_properties.h"
#include "sitemodel/node.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

namespace rl = resources::lumetra;

const resources::DialogTemplate& Template() {
  rl::RegisterPropertyResources();
  return *resources::FindDialog("lumetra", rl::kActivityPageId);
}

}  // namespace

// Shared with the scanning threads' answers: the page may be gone by then.
struct CNodePropActivity::Scans {
  CNodePropActivity* page = nullptr;
  int latest = 0;  // the generation whose answer is shown
  int pending = 0;
};

CNodePropActivity::CNodePropActivity(CNode& node)
    : CPropertyPage(Template()), node_(node), scans_(std::make_shared<Scans>()) {
  scans_->page = this;
}

CNodePropActivity::~CNodePropActivity() { scans_->page = nullptr; }

int CNodePropActivity::PendingScans() const { return scans_->pending; }

bool CNodePropActivity::WaitForScans(int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (scans_->pending > 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return scans_->pending == 0;
}

bool CNodePropActivity::OnInitDialog() {
  Item(rl::kIdActivityDays).SetText(std::to_string(ActivityDays()));
  FillActivity();
  filling_ = true;
  return true;
}

void CNodePropActivity::OnCommand(int id, ui::Notify code) {
  if (id == rl::kIdActivityDays && code == ui::Notify::EditChange && filling_) FillActivity();
}

void CNodePropActivity::FillActivity() {
  int days = DaysFromText(Item(rl::kIdActivityDays).Text());
  ActivityDays() = days;
  const char* file = node_.localFile();
  if (file == nullptr || *file == '\0') return;
  // The configuration is read here, on the window's thread; only the log
  // scan runs on its own thread.
  reg::RegKey local = reg::LocalMachine();
  std::optional<std::string> urlPath = MapFileToUrlPath(local, file);
  if (!urlPath) return;
  std::string logPath = TransferLogPath(local);
  int generation = ++scans_->latest;
  ++scans_->pending;
  std::weak_ptr<Scans> scans = scans_;
  std::time_t now = std::time(nullptr);
  std::thread([scans, generation, logPath, path = *urlPath, days, now] {
    auto entries = std::make_shared<std::vector<ActivityEntry>>(ScanTransferLogFile(logPath, path, days, now));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [scans, generation, entries] {
          std::shared_ptr<Scans> s = scans.lock();
          if (!s) return;
          --s->pending;
          // An answer for an older text of the field is dropped.
          if (s->page != nullptr && generation == s->latest) s->page->ShowEntries(*entries);
        },
        Qt::QueuedConnection);
  }).detach();
}

void CNodePropActivity::ShowEntries(const std::vector<ActivityEntry>& entries) {
  ui::DlgItem list = Item(rl::kIdActivityList);
  if (entries.empty()) {
    list.ResetContent();
    return;
  }
  const std::array<int, 2> stops = {ListTabStop(list, 20, units()), ListTabStop(list, 76, units())};
  list.SetTabStops(stops);
  list.ResetContent();
  int extent = 0;
  for (const ActivityEntry& entry : entries) {
    std::string row = ActivityRow(entry);
    list.AddString(row);
    extent = std::max(extent, list.TabbedTextWidth(row));
  }
  list.SetHorizontalExtent(extent);
}

}  // namespace corvane::browser
