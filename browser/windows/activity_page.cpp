/*
 * Lists the logged requests for a node's document, limited to the day count typed in a field.
 * FillActivity turns the node's file into a URL path and a log path and asks the worker for a
 * scan. The worker's answers come back to the window's thread as queued calls to Answered, which
 * keeps the records and has ShowEntries choose the rows for the model. MeasureRows then widens the
 * list's extent in short slices. A change of days picks from the records already held, and a new
 * scan starts only when they cannot serve.
 */
#include "browser/windows/activity_page.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QMetaObject>
#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>

#include "browser/windows/node_properties_sheet.h"
#include "resources/lumetra_properties.h"
#include "sitemodel/node.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

namespace rl = resources::lumetra;

// Registration comes before the lookup because the constructor calls this for its base class,
// ahead of the page's own code.
const resources::DialogTemplate& Template() {
  rl::RegisterPropertyResources();
  return *resources::FindDialog("lumetra", rl::kActivityPageId);
}

}  // namespace

// Places are indexes into the records, so both are swapped inside one model reset and a view never
// pairs old places with new records.
void ActivityRowsModel::Show(std::shared_ptr<const ActivityRecords> records, std::vector<uint32_t> places) {
  beginResetModel();
  records_ = std::move(records);
  places_ = std::move(places);
  endResetModel();
}

int ActivityRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(places_.size());
}

// A row's text is built only when asked for, through its place: with places {7, 3}, row 1 shows
// record 3.
QVariant ActivityRowsModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() || !records_) return {};
  return QString::fromStdString(records_->row(places_[static_cast<std::size_t>(index.row())]));
}

CNodePropActivity::CNodePropActivity(CNode& node, ActivityScanControl control)
    : CPropertyPage(Template()), node_(node) {
  // Single shot, since MeasureRows starts it again itself while rows are left.
  measuring_.setSingleShot(true);
  QObject::connect(&measuring_, &QTimer::timeout, this, [this] { MeasureRows(); });
  worker_ = std::make_unique<ActivityScanWorker>(
      [this](int request, std::shared_ptr<const ActivityRecords> records, bool complete) {
        // On the scan's thread: the answer goes to the window's. The page
        // outlives the call, as its end waits for the scan.
        QMetaObject::invokeMethod(
            this, [this, request, records, complete] { Answered(request, records, complete); }, Qt::QueuedConnection);
      },
      std::move(control));
}

CNodePropActivity::~CNodePropActivity() { worker_.reset(); }

bool CNodePropActivity::WaitForScans(int milliseconds) {
  // Answers arrive as queued calls, so events must be processed here for waitingFor_ to fall to 0.
  // A partial answer does not end the wait.
  QDeadlineTimer deadline(milliseconds);
  while (waitingFor_ != 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return waitingFor_ == 0;
}

bool CNodePropActivity::OnInitDialog() {
  Item(rl::kIdActivityList).SetModel(&model_);
  Item(rl::kIdActivityDays).SetText(std::to_string(ActivityDays()));
  FillActivity();
  // Set last, so that an edit notice raised by the SetText above does not start a second fill.
  filling_ = true;
  return true;
}

void CNodePropActivity::OnCommand(int id, ui::Notify code) {
  if (id == rl::kIdActivityDays && code == ui::Notify::EditChange && filling_) FillActivity();
}

// Closing the sheet ends its scan.
void CNodePropActivity::OnOK() { worker_->Stop(); }
void CNodePropActivity::OnCancel() { worker_->Stop(); }

void CNodePropActivity::FillActivity() {
  days_ = DaysFromText(Item(rl::kIdActivityDays).Text());
  // Written back because OnInitDialog fills the field from it the next time a page opens.
  ActivityDays() = days_;
  const char* file = node_.localFile();
  if (file == nullptr || *file == '\0') return;
  // The configuration is read here, on the window's thread; only the log
  // scan runs on its own thread, once for the sheet.
  reg::RegKey local = reg::LocalMachine();
  std::optional<std::string> urlPath = MapFileToUrlPath(local, file);
  if (!urlPath) return;
  std::string logPath = TransferLogPath(local);
  // With the first answer still due, nothing is asked again: the new day count is already in
  // days_, and Answered will show the rows by it.
  if (logPath != scannedLog_ || *urlPath != scannedPath_ || (!records_ && waitingFor_ == 0)) {
    scannedLog_ = logPath;
    scannedPath_ = *urlPath;
    records_.reset();
    waitingFor_ = worker_->Request(logPath, *urlPath);
    return;
  }
  if (records_) ShowEntries();
}

void CNodePropActivity::Answered(int request, std::shared_ptr<const ActivityRecords> records, bool complete) {
  if (request != waitingFor_) return;  // an answer for a log or path asked before
  // One request may answer several times; the number is kept until the whole answer, so that the
  // later ones still pass the test above.
  if (complete) waitingFor_ = 0;
  records_ = std::move(records);
  // Widths run parallel to the records by index, so each new set of records starts unmeasured.
  widths_.assign(records_->size(), -1);
  ShowEntries();
}

void CNodePropActivity::ShowEntries() {
  // A slice still due would go on counting through the rows being replaced.
  measuring_.stop();
  ui::DlgItem list = Item(rl::kIdActivityList);
  std::vector<uint32_t> places = records_->Within(days_, std::time(nullptr));
  if (places.empty()) {
    model_.Show(records_, {});
    return;
  }
  const std::array<int, 2> stops = {ListTabStop(list, 20, units()), ListTabStop(list, 76, units())};
  list.SetTabStops(stops);
  model_.Show(records_, std::move(places));
  extent_ = 0;
  measured_ = 0;
  MeasureRows();
}

void CNodePropActivity::MeasureRows() {
  // The extent is the widest row's, as always; rows measured once keep
  // their width for the sheet, so another day count costs only a look.
  constexpr auto kSlice = std::chrono::milliseconds(10);
  ui::DlgItem list = Item(rl::kIdActivityList);
  const std::vector<uint32_t>& places = model_.places();
  const auto start = std::chrono::steady_clock::now();
  for (; measured_ < places.size(); ++measured_) {
    int& width = widths_[places[measured_]];
    if (width < 0) {
      width = list.TabbedTextWidth(records_->row(places[measured_]));
      // The clock is read only after a fresh measurement at rows 0, 256, 512 and so on. The break
      // leaves measured_ on that row; the next slice finds its width stored, counts it in the
      // extent and moves on, so each slice makes progress.
      if ((measured_ & 255) == 0 && std::chrono::steady_clock::now() - start > kSlice) break;
    }
    extent_ = std::max(extent_, width);
  }
  list.SetHorizontalExtent(extent_);
  if (measured_ < places.size()) measuring_.start(0);
}

}  // namespace corvane::browser
