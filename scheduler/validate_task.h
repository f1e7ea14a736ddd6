// Checking the add-task dialog's fields and saving the task they describe.
#pragma once

#include <string>

#include "scheduler/scheduler.h"
#include "scheduler/task.h"

namespace corvane::scheduler {

// Field ids of the add-task dialog that the checks read.
inline constexpr int kTitleField = 401;
inline constexpr int kCommandField = 402;
inline constexpr int kHourField = 433;
inline constexpr int kMinuteField = 434;
inline constexpr int kDayOfMonthField = 435;

// The dialog as the checks see it.
class TaskFields {
 public:
  virtual ~TaskFields() = default;
  virtual std::string FieldText(int id) const = 0;
  // Months, days, period, show and one-shot as the dialog's controls hold them.
  virtual TaskEntry ControlValues() const = 0;
  // The focus to the field at fault, with its whole text selected.
  virtual void SelectField(int id) = 0;
  // The dialog itself, as the owner of the error box.
  virtual OwnerWindow owner() const = 0;
};

// A whole number as the dialog reads one: decimal digits only (blanks
// around them allowed), from 0 to max; nullopt otherwise.
std::optional<int> ReadUnsignedField(const std::string& text, int max);

// Checks title, day of month, hour and minute in that order; on the first
// failure shows its box and selects the field; else saves the task, reloads
// the table and logs the addition. True when saved.
bool ValidateTask(TaskFields& fields, Scheduler& scheduler);

}  // namespace corvane::scheduler
