// The Activity page of the node property sheet: the requests logged for the
// document within the Days field's count of days, newest first. The log is
// scanned once per sheet, off the window's thread, for every request of the
// document (the newest part of a long log first, so that its rows show at
// once); each change of the field then only picks the rows of its days from
// that scan. The list is a model over the scan's records, so a million
// rows cost what is drawn of them.
#pragma once

#include <QAbstractListModel>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/activity_log.h"
#include "browser/activity_scan.h"
#include "ui/property_sheet.h"

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::browser {

// The rows of the Activity list: records of one scan, at the places chosen.
class ActivityRowsModel : public QAbstractListModel {
 public:
  void Show(std::shared_ptr<const ActivityRecords> records, std::vector<uint32_t> places);
  const std::vector<uint32_t>& places() const { return places_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::shared_ptr<const ActivityRecords> records_;
  std::vector<uint32_t> places_;
};

class CNodePropActivity : public ui::CPropertyPage {
 public:
  explicit CNodePropActivity(sitemodel::CNode& node, ActivityScanControl control = {});
  ~CNodePropActivity() override;

  // Whether a scan has been asked for and has not answered whole yet.
  int PendingScans() const { return waitingFor_ != 0 ? 1 : 0; }
  // Processes events until the scan asked for has answered (tests).
  bool WaitForScans(int milliseconds);
  // The scans of this page running now (0 or 1).
  int RunningScans() const { return worker_->Running(); }
  // Whether rows shown are still being measured for the list's extent.
  bool MeasuringRows() const { return measured_ < model_.places().size(); }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void FillActivity();
  void Answered(int request, std::shared_ptr<const ActivityRecords> records, bool complete);
  void ShowEntries();
  void MeasureRows();

  sitemodel::CNode& node_;
  bool filling_ = false;  // set once the first exchange is done
  int days_ = 0;
  // The scan asked for: its log and URL path, and its number until it answers.
  std::string scannedLog_, scannedPath_;
  int waitingFor_ = 0;
  std::shared_ptr<const ActivityRecords> records_;
  std::vector<int> widths_;  // each record's row width in pixels, once measured (-1 before)
  ActivityRowsModel model_;
  // The rows shown are measured for the list's extent a slice at a time, so
  // that a million rows show at once and the extent follows.
  QTimer measuring_;
  std::size_t measured_ = 0;  // rows shown whose widths count in extent_
  int extent_ = 0;
  // Last, so that it is gone (its scan stopped) before the rest of the page.
  std::unique_ptr<ActivityScanWorker> worker_;
};

}  // namespace corvane::browser
