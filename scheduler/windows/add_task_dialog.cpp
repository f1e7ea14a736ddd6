/*
 * Edits one task held in entry_, filled on opening from defaults, a dropped path or a stored task.
 * Clicks on boxes and radio buttons change entry_ at once, while title, command and times stay in
 * their text controls until ValidateTask reads them. OK and the add-another button both go through
 * that check; the first then closes the dialog, the second starts a fresh entry.
 */
#include "scheduler/windows/add_task_dialog.h"

#include <QFileDialog>
#include <QString>
#include <cstdio>

#include "resources/horlo_resources.h"
#include "scheduler/task_store.h"
#include "scheduler/windows/program_file_dialog.h"

namespace corvane::scheduler {

namespace rh = resources::horlo;

namespace {

constexpr int kWeekdays = 7;
constexpr int kMonths = 12;

// 0 stands for a show value without a button; ShowEntry then leaves all three unchecked, and
// entry_ keeps the value until one is clicked.
int ShowButtonFor(int show) {
  switch (show) {
    case kShowMaximized: return rh::kIdShowMaximized;
    case kShowNoActivate: return rh::kIdShowDefault;
    case kShowMinNoActive: return rh::kIdShowMinimized;
    default: return 0;
  }
}

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Which fields a period leaves enabled (the minute is always enabled).
struct PeriodFields {
  bool oneShot, days, months, hour, dayOfMonth;
};
// Indexed by entry_.period, so the rows must keep the order of the period radio buttons, whose ids
// give that number.
constexpr PeriodFields kPeriodFields[] = {
    {true, true, true, true, true},     // As shown
    {false, true, true, false, true},   // Hourly
    {false, false, true, true, false},  // Daily
    {false, true, true, true, false},   // Weekly
    {false, true, false, true, true},   // Monthly
};

}  // namespace

AddTaskDialog::AddTaskDialog(Scheduler& scheduler, Mode mode, std::string text, QWidget* parent)
    : CDialog(rh::AddTaskTemplate(), parent), scheduler_(scheduler), mode_(mode), text_(std::move(text)) {}

TaskEntry AddTaskDialog::NewTask(int defPeriod) {
  TaskEntry t;
  t.months = kAllMonths;
  t.period = static_cast<int16_t>(defPeriod);
  t.show = kShowMinNoActive;
  return t;
}

TaskEntry AddTaskDialog::DroppedFileTask(const std::string& path, const std::tm& now, int defPeriod) {
  TaskEntry t = NewTask(defPeriod);
  t.title = path.substr(0, kMaxTitleChars);
  t.command = t.title;
  // tm_wday counts from Sunday as 0, so Sunday is bit 0 and a Wednesday sets bit 3, value 8.
  t.days = static_cast<uint16_t>(1u << now.tm_wday);
  t.dayOfMonth = static_cast<int16_t>(now.tm_mday);
  t.hour = static_cast<int16_t>(now.tm_hour);
  t.minute = static_cast<int16_t>(now.tm_min);
  return t;
}

bool AddTaskDialog::OnInitDialog() {
  int defPeriod = scheduler_.options().defPeriod;
  switch (mode_) {
    case Mode::NewTask: entry_ = NewTask(defPeriod); break;
    case Mode::DroppedFile: entry_ = DroppedFileTask(text_, scheduler_.clock().LocalNow(), defPeriod); break;
    case Mode::ExistingTask: {
      auto task = ReadTask(scheduler_.horloIni(), text_);
      // Without a stored task there is nothing to edit, so the dialog ends as cancelled before its
      // controls are filled.
      if (!task) {
        scheduler_.desktop().MessageBox(this, "Bogus task.", BoxIcon::Exclamation, BoxButtons::Ok);
        EndDialog(IDCANCEL);
        return true;
      }
      entry_ = *task;
      Item(rh::kIdAddAnother).Disable();
      break;
    }
  }
  // The list has to be filled before ShowEntry, which selects in it by index.
  ui::DlgItem meta = Item(rh::kIdMetaTasks);
  for (const char* name : kMetaTaskNames) meta.AddString(name);
  ShowEntry();
  GotoDlgCtrl(kTitleField);
  return false;
}

void AddTaskDialog::ShowEntry() {
  Item(rh::kIdMetaTasks).SetCurSel(MetaTaskIndex(entry_.title));
  int period = entry_.period;
  // A period without a button must not be turned into an id past the group, where it could name
  // some other control.
  if (period >= 0 && period <= rh::kIdPeriodLast - rh::kIdPeriodFirst)
    CheckRadioButton(rh::kIdPeriodFirst, rh::kIdPeriodLast, rh::kIdPeriodFirst + period);
  else CheckRadioButton(rh::kIdPeriodFirst, rh::kIdPeriodLast, 0);
  int show = ShowButtonFor(entry_.show);
  for (int id : {rh::kIdShowMinimized, rh::kIdShowDefault, rh::kIdShowMaximized}) Item(id).Check(id == show);
  Item(kTitleField).SetText(entry_.title);
  Item(kCommandField).SetText(entry_.command);
  // Each box's id is the group base plus its mask bit: day 3 is kIdFirstDay + 8, month 11 is
  // kIdFirstMonth + 2048. OnCommand subtracts the base to get the bit back.
  for (int d = 0; d < kWeekdays; ++d) Item(rh::kIdFirstDay + (1 << d)).Check((entry_.days >> d) & 1);
  for (int m = 0; m < kMonths; ++m) Item(rh::kIdFirstMonth + (1 << m)).Check((entry_.months >> m) & 1);
  Item(kHourField).SetText(TwoDigits(entry_.hour));
  Item(kMinuteField).SetText(TwoDigits(entry_.minute));
  Item(kDayOfMonthField).SetText(TwoDigits(entry_.dayOfMonth));
  Item(rh::kIdOneShot).Check(entry_.oneShot != 0);
  EnableByPeriod();
}

// Changes the enabled state alone: the text and mask bits behind a disabled control stay as they
// were. A period outside the table leaves the states untouched.
void AddTaskDialog::EnableByPeriod() {
  if (entry_.period < 0 || entry_.period > kMonthly) return;
  const PeriodFields& f = kPeriodFields[entry_.period];
  Item(rh::kIdOneShot).Enable(f.oneShot);
  Item(rh::kIdDaysGroup).Enable(f.days);
  Item(rh::kIdMonthsGroup).Enable(f.months);
  Item(kHourField).Enable(f.hour);
  Item(kDayOfMonthField).Enable(f.dayOfMonth);
}

std::string AddTaskDialog::FieldText(int id) const { return const_cast<AddTaskDialog*>(this)->Item(id).Text(); }

void AddTaskDialog::SelectField(int id) { GotoDlgCtrl(id); }

void AddTaskDialog::OnCommand(int id, ui::Notify code) {
  // The lower bound is strict because the first box sits at base + 1, not at the base.
  bool dayBox = id > rh::kIdFirstDay && id < rh::kIdFirstDay + (1 << kWeekdays);
  bool monthBox = id > rh::kIdFirstMonth && id < rh::kIdFirstMonth + (1 << kMonths);
  if ((dayBox || monthBox) && code == ui::Notify::Clicked) {
    uint16_t bit = static_cast<uint16_t>(id - (dayBox ? rh::kIdFirstDay : rh::kIdFirstMonth));
    uint16_t& mask = dayBox ? entry_.days : entry_.months;
    // Toggled, not read from the box, so mask and boxes must agree beforehand; ShowEntry sets the
    // boxes from this same mask.
    mask ^= bit;
  } else if (id >= rh::kIdPeriodFirst && id <= rh::kIdPeriodLast && code == ui::Notify::Clicked) {
    entry_.period = static_cast<int16_t>(id - rh::kIdPeriodFirst);
    EnableByPeriod();
  } else if (id == rh::kIdShowMinimized && code == ui::Notify::Clicked) {
    entry_.show = kShowMinNoActive;
  } else if (id == rh::kIdShowDefault && code == ui::Notify::Clicked) {
    entry_.show = kShowNoActivate;
  } else if (id == rh::kIdShowMaximized && code == ui::Notify::Clicked) {
    entry_.show = kShowMaximized;
  } else if (id == rh::kIdOneShot && code == ui::Notify::Clicked) {
    entry_.oneShot = Item(rh::kIdOneShot).IsChecked() ? 1 : 0;
  } else if (id == rh::kIdMetaTasks && code == ui::Notify::SelChange) {
    // Fills the title text only; entry_.title is left alone, since ValidateTask takes the title
    // from the field.
    Item(kTitleField).SetText(Item(rh::kIdMetaTasks).Text());
  } else if (id == rh::kIdBrowse && code == ui::Notify::Clicked) {
    Browse();
  } else if (id == rh::kIdAddAnother && code == ui::Notify::Clicked) {
    // A failed check or save leaves the form as typed; only after a save do new defaults replace
    // it.
    if (ValidateTask(*this, scheduler_)) {
      entry_ = NewTask(scheduler_.options().defPeriod);
      ShowEntry();
      GotoDlgCtrl(kTitleField);
    }
  } else {
    CDialog::OnCommand(id, code);
  }
}

void AddTaskDialog::OnOK() {
  if (ValidateTask(*this, scheduler_)) EndDialog(IDOK);
}

void AddTaskDialog::Browse() {
  ProgramFileDialog dialog(this, QString::fromStdString(scheduler_.directory().string()));
  // runFileDialog, when set, runs in place of exec; with either, anything but Accepted leaves the
  // command field as it was.
  if (runFileDialog ? runFileDialog(dialog) != QDialog::Accepted : dialog.exec() != QDialog::Accepted) return;
  if (dialog.selectedFiles().isEmpty()) return;
  std::string file = dialog.selectedFiles().front().toStdString();
  // Cut to the length ValidateTask also applies, so the field shows no more than would be saved.
  Item(kCommandField).SetText(file.substr(0, kMaxCommandChars));
  GotoDlgCtrl(kCommandField);
}

}  // namespace corvane::scheduler
