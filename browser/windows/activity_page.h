// The Activity page of the node property sheet: the requests logged for the
// document within the Days field's count of days, newest first. The log is
// scanned off the window's thread, so typing in the field never waits for
// it; the list always ends with the answer for the field's last text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/activity_log.h"
#include "ui/property_sheet.h"

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::browser {

class CNodePropActivity : public ui::CPropertyPage {
 public:
  explicit CNodePropActivity(sitemodel::CNode& node);
  ~CNodePropActivity() override;

  // Scans started whose answers have not been shown or dropped yet.
  int PendingScans() const;
  // Processes events until every started scan has answered (tests).
  bool WaitForScans(int milliseconds);

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;

 private:
  struct Scans;
  void FillActivity();
  void ShowEntries(const std::vector<ActivityEntry>& entries);

  sitemodel::CNode& node_;
  bool filling_ = false;  // set once the first exchange is done
  std::shared_ptr<Scans> scans_;
};

}  // namespace corvane::browser
