// DLGTASKLIST: the tasks of HORLO.INI, with Add, Delete and editing by a
// double-click.
#pragma once

#include <functional>

#include "scheduler/scheduler.h"
#include "scheduler/windows/add_task_dialog.h"
#include "ui/dialog.h"

namespace corvane::scheduler {

class TaskListDialog : public ui::CDialog {
 public:
  static constexpr int kClockTimer = 3;
  static constexpr int kClockMs = 10000;

  explicit TaskListDialog(Scheduler& scheduler, QWidget* parent = nullptr);

  // Runs the add-task dialog it opens; tests answer for the user here.
  std::function<void(AddTaskDialog&)> runAddTask;

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;
  void OnCancel() override {}  // only "Done" closes the list
  void OnTimer(int timerId) override;

 private:
  void FillList();
  void FitListToWholeRows();
  void ShowCount();
  void ShowClock();
  void UpdateDeleteButton();
  void EditTask(AddTaskDialog::Mode mode, const std::string& title);

  Scheduler& scheduler_;
};

}  // namespace corvane::scheduler
