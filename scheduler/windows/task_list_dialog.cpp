/*
 * Lists the keys of the ini file's tasks section and lets the user add, edit and delete tasks. The
 * ini file is the source: after the add-task dialog the list is filled from it again, while a
 * deletion takes out just its own row. Each change also renews the count text and the Delete
 * button, which is enabled only with a row selected. A timer keeps the clock text going until Done
 * is clicked.
 */
#include "scheduler/windows/task_list_dialog.h"

#include <QListWidget>
#include <algorithm>
#include <cstdio>

#include "resources/horlo_resources.h"
#include "scheduler/horlo_paths.h"

namespace corvane::scheduler {

namespace rh = resources::horlo;

TaskListDialog::TaskListDialog(Scheduler& scheduler, QWidget* parent)
    : CDialog(rh::TaskListTemplate(), parent), scheduler_(scheduler) {
  runAddTask = [](AddTaskDialog& dialog) { dialog.DoModal(); };
}

// The list shows whole rows only, as the platform's list boxes did: it ends
// above the count text that the layout puts under it.
void TaskListDialog::FitListToWholeRows() {
  QListWidget* list = Item(rh::kIdTaskList).listWidget();
  if (!list) return;
  int row = list->count() > 0 ? list->sizeHintForRow(0) : 0;
  // An empty list has no row to measure; the font's height stands in and keeps the divisor above
  // 0.
  if (row <= 0) row = list->fontMetrics().height();
  const int frame = 2 * list->frameWidth();
  // A height of 205 with a frame of 2 and rows of 20 gives 203 / 20 = 10 rows, so the list shrinks
  // to 202.
  const int rows = std::max(1, (list->height() - frame) / row);
  list->resize(list->width(), rows * row + frame);
}

bool TaskListDialog::OnInitDialog() {
  ShowClock();
  FillList();
  // Runs after FillList because the row height is measured on the first row.
  FitListToWholeRows();
  Item(rh::kIdTaskDelete).Disable();
  SetTimer(kClockTimer, kClockMs);
  return true;
}

void TaskListDialog::ShowClock() { Item(rh::kIdTaskClock).SetText(FormatLogTime(scheduler_.clock().LocalNow())); }

void TaskListDialog::FillList() {
  ui::DlgItem list = Item(rh::kIdTaskList);
  list.ResetContent();
  for (const std::string& title : scheduler_.horloIni().GetKeys(kTasksSection)) list.AddString(title);
  ShowCount();
  UpdateDeleteButton();
}

void TaskListDialog::ShowCount() {
  char text[64];
  std::snprintf(text, sizeof text, "%d tasks in %s.", Item(rh::kIdTaskList).Count(), kHorloIniName);
  Item(rh::kIdTaskCount).SetText(text);
}

void TaskListDialog::UpdateDeleteButton() {
  Item(rh::kIdTaskDelete).Enable(Item(rh::kIdTaskList).CurSel() != ui::kLbErr);
}

void TaskListDialog::EditTask(AddTaskDialog::Mode mode, const std::string& title) {
  AddTaskDialog dialog(scheduler_, mode, title, this);
  runAddTask(dialog);
  // Done whatever the dialog's outcome, which is not looked at here.
  FillList();
}

void TaskListDialog::OnCommand(int id, ui::Notify code) {
  ui::DlgItem list = Item(rh::kIdTaskList);
  if (id == rh::kIdTaskList) {
    if (code == ui::Notify::DoubleClicked && list.CurSel() != ui::kLbErr)
      EditTask(AddTaskDialog::Mode::ExistingTask, list.GetText(list.CurSel()));
    else UpdateDeleteButton();
  } else if (id == rh::kIdTaskAdd && code == ui::Notify::Clicked) {
    EditTask(AddTaskDialog::Mode::NewTask, {});
  } else if (id == rh::kIdTaskDelete && code == ui::Notify::Clicked) {
    int selected = list.CurSel();
    // Without a selection there is no title to delete by.
    if (selected == ui::kLbErr) return;
    const bool deleted = scheduler_.DeleteTask(list.GetText(selected));
    // The tasks are reloaded even if the deletion failed, but the row goes only if it succeeded.
    scheduler_.ReloadTasks();
    if (deleted) list.DeleteString(selected);
    ShowCount();
    UpdateDeleteButton();
  } else if (id == rh::kIdOk && code == ui::Notify::Clicked) {
    KillTimer(kClockTimer);
    EndDialog(IDOK);
  } else {
    CDialog::OnCommand(id, code);
  }
}

void TaskListDialog::OnTimer(int timerId) {
  if (timerId == kClockTimer) ShowClock();
}

}  // namespace corvane::scheduler
