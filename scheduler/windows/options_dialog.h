// DLGOPTIONS: logging, error reporting, the default period and warnings.
#pragma once

#include "scheduler/scheduler.h"
#include "ui/dialog.h"

namespace corvane::scheduler {

class OptionsDialog : public ui::CDialog {
 public:
  explicit OptionsDialog(Scheduler& scheduler, QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;
  void OnOK() override;

 private:
  Scheduler& scheduler_;
  int errorLevel_ = 1;
  int defPeriod_ = 1;
};

}  // namespace corvane::scheduler
