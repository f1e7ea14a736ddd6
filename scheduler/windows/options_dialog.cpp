/*
 * Fills a dialog from the scheduler's options and copies the controls back on OK. OnInitDialog
 * must run first, since it loads errorLevel_ and defPeriod_; OnCommand then keeps those two
 * current as radio buttons are clicked, while OnOK reads the check boxes and the file name from
 * their controls. The options do not change before OnOK, so leaving by another way needs no
 * undoing.
 */
#include "scheduler/windows/options_dialog.h"

#include "resources/horlo_resources.h"

namespace corvane::scheduler {

namespace rh = resources::horlo;

OptionsDialog::OptionsDialog(Scheduler& scheduler, QWidget* parent)
    : CDialog(rh::OptionsTemplate(), parent), scheduler_(scheduler) {}

bool OptionsDialog::OnInitDialog() {
  const Options& o = scheduler_.options();
  errorLevel_ = o.errorLevel;
  defPeriod_ = o.defPeriod;
  Item(rh::kIdLogging).Check(o.logging);
  Item(rh::kIdWarning).Check(o.warning);
  Item(rh::kIdSysLogging).Check(o.sysLogging);
  // The stored number is an offset from the first button, so the ids must be consecutive: level 2
  // checks kIdErrorLoud + 2, and OnCommand subtracts the base to get 2 back.
  CheckRadioButton(rh::kIdErrorLoud, rh::kIdErrorOff, rh::kIdErrorLoud + o.errorLevel);
  CheckRadioButton(rh::kIdPeriodFirst, rh::kIdPeriodLast, rh::kIdPeriodFirst + o.defPeriod);
  Item(rh::kIdLogFileName).SetText(o.logFileName);
  Item(rh::kIdLogFileName).Enable(o.logging);
  if (scheduler_.windowsMinor() == 0) {
    // Other programs' windows are reported from 3.1 on only.
    Item(rh::kIdSysLogging).Uncheck();
    // OnOK reads the box even when it is disabled, so SysLogging is then stored as off.
    Item(rh::kIdSysLogging).Disable();
  }
  return true;
}

void OptionsDialog::OnCommand(int id, ui::Notify code) {
  if (code == ui::Notify::Clicked && id == rh::kIdLogging) {
    Item(rh::kIdLogFileName).Enable(Item(rh::kIdLogging).IsChecked());
  } else if (code == ui::Notify::Clicked && id >= rh::kIdErrorLoud && id <= rh::kIdErrorOff) {
    errorLevel_ = id - rh::kIdErrorLoud;
  } else if (code == ui::Notify::Clicked && id >= rh::kIdPeriodFirst && id <= rh::kIdPeriodLast) {
    defPeriod_ = id - rh::kIdPeriodFirst;
  } else {
    CDialog::OnCommand(id, code);
  }
}

void OptionsDialog::OnOK() {
  Options& o = scheduler_.options();
  bool logging = Item(rh::kIdLogging).IsChecked();
  if (logging != o.logging) {
    o.logging = logging;
    // Written only on a change, and while the options still hold the old log file name.
    scheduler_.WriteLogLine(logging ? "Logging enabled." : "Logging disabled.");
  }
  o.sysLogging = Item(rh::kIdSysLogging).IsChecked();
  o.warning = Item(rh::kIdWarning).IsChecked();
  o.errorLevel = errorLevel_;
  o.defPeriod = defPeriod_;
  o.logFileName = Item(rh::kIdLogFileName).Text().substr(0, kMaxLogFileNameChars);

  const ProfileFile& ini = scheduler_.horloIni();
  // Each is tried; one report says that any of them was not saved.
  bool saved = Options::WriteFlag(ini, "Logging", o.logging);
  // The write stands left of &&, so it runs even when an earlier one failed and saved is already
  // false.
  saved = Options::WriteLogFileName(ini, o.logFileName) && saved;
  saved = Options::WriteNumber(ini, "ErrorLevel", o.errorLevel) && saved;
  saved = Options::WriteNumber(ini, "DefPeriod", o.defPeriod) && saved;
  saved = Options::WriteFlag(ini, "Warning", o.warning) && saved;
  saved = Options::WriteFlag(ini, "SysLogging", o.sysLogging) && saved;
  scheduler_.CheckSaved(saved, "the options");
  EndDialog(IDOK);
}

}  // namespace corvane::scheduler
