// DLGADDTASKS: one task edited, opened for a new task, a dropped file, or a
// task of the file.
#pragma once

#include <QFileDialog>
#include <ctime>
#include <functional>
#include <string>

#include "scheduler/scheduler.h"
#include "scheduler/validate_task.h"
#include "ui/dialog.h"

namespace corvane::scheduler {

class AddTaskDialog : public ui::CDialog, public TaskFields {
 public:
  enum class Mode { NewTask, DroppedFile, ExistingTask };

  // `text` is the dropped file's path or the existing task's title.
  AddTaskDialog(Scheduler& scheduler, Mode mode, std::string text = {}, QWidget* parent = nullptr);

  // TaskFields
  std::string FieldText(int id) const override;
  TaskEntry ControlValues() const override { return entry_; }
  void SelectField(int id) override;
  OwnerWindow owner() const override { return const_cast<AddTaskDialog*>(this); }

  const TaskEntry& entry() const { return entry_; }

  // Tests: runs the Browse... file dialog instead of showing it modally.
  std::function<int(QFileDialog&)> runFileDialog;

  // The task a fresh dialog starts from.
  static TaskEntry NewTask(int defPeriod);
  static TaskEntry DroppedFileTask(const std::string& path, const std::tm& now, int defPeriod);

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;
  void OnOK() override;

 private:
  void ShowEntry();
  void EnableByPeriod();
  void Browse();

  Scheduler& scheduler_;
  Mode mode_;
  std::string text_;
  TaskEntry entry_;
};

}  // namespace corvane::scheduler
