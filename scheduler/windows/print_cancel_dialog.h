// DLGPRINTCANCEL: shown while the log prints; Cancel stops the printing.
#pragma once

#include <string>

#include "ui/dialog.h"

namespace corvane::scheduler {

class PrintCancelDialog : public ui::CDialog {
 public:
  PrintCancelDialog(std::string logPath, QWidget* owner);
  bool cancelled() const { return cancelled_; }
  void Cancel();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override { Cancel(); }

 private:
  std::string logPath_;
  QWidget* owner_;
  bool cancelled_ = false;
};

}  // namespace corvane::scheduler
