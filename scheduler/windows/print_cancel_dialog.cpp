/*
 * Shows the log's path while a print loop runs, and records a press of Cancel in a flag that the
 * loop reads.
 */
#include "scheduler/windows/print_cancel_dialog.h"

#include "resources/horlo_resources.h"

namespace corvane::scheduler {

PrintCancelDialog::PrintCancelDialog(std::string logPath, QWidget* owner)
    : CDialog(resources::horlo::PrintCancelTemplate(), nullptr), logPath_(std::move(logPath)), owner_(owner) {
  // No Close item: only Cancel ends it.
  setWindowFlag(Qt::WindowCloseButtonHint, false);
}

bool PrintCancelDialog::OnInitDialog() {
  Item(resources::horlo::kIdPrintFile).SetText(logPath_);
  return true;
}

void PrintCancelDialog::Cancel() {
  cancelled_ = true;
  // Enabled before the dialog ends, so that the owner can become active again when the dialog
  // goes.
  if (owner_) owner_->setEnabled(true);
  EndDialog(IDCANCEL);
}

}  // namespace corvane::scheduler
