/*
 * Stands between the dialog and the settings file. The entry starts from the values the controls
 * hold, the typed texts are then read over it, and nothing is saved until each check has passed.
 * The reload and the log line come after a successful save only, so neither reflects a task that
 * was not stored.
 */
#include "scheduler/validate_task.h"

#include <cctype>

namespace corvane::scheduler {

namespace {
constexpr int kMaxDayOfMonth = 31;
constexpr int kMaxHour = 23;
constexpr int kMaxMinute = 59;
}  // namespace

// The limit is tested after each digit, so a long run of digits is refused before value can
// overflow. With max 31, "32" goes 3, then 32, and fails; " 07 " gives 7; "1 2" fails at the inner
// blank, and text of blanks alone has no first digit to start from.
std::optional<int> ReadUnsignedField(const std::string& text, int max) {
  std::size_t begin = text.find_first_not_of(' ');
  std::size_t end = text.find_last_not_of(' ');
  if (begin == std::string::npos) return std::nullopt;
  long value = 0;
  for (std::size_t i = begin; i <= end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > max) return std::nullopt;
  }
  return static_cast<int>(value);
}

bool ValidateTask(TaskFields& fields, Scheduler& scheduler) {
  auto fail = [&](int id, const char* text) {
    scheduler.desktop().MessageBox(fields.owner(), text, BoxIcon::Exclamation, BoxButtons::Ok);
    fields.SelectField(id);
    return false;
  };
  TaskEntry task = fields.ControlValues();
  task.title = fields.FieldText(kTitleField).substr(0, kMaxTitleChars);
  if (task.title.empty()) return fail(kTitleField, "Task must have a title.");
  task.command = fields.FieldText(kCommandField).substr(0, kMaxCommandChars);
  // Day and hour are checked even when the chosen period has disabled their fields, so what is
  // left in them must still be valid.
  auto day = ReadUnsignedField(fields.FieldText(kDayOfMonthField), kMaxDayOfMonth);
  if (!day) return fail(kDayOfMonthField, "Day of month field is invalid.");
  auto hour = ReadUnsignedField(fields.FieldText(kHourField), kMaxHour);
  if (!hour) return fail(kHourField, "Hours field is invalid.");
  auto minute = ReadUnsignedField(fields.FieldText(kMinuteField), kMaxMinute);
  if (!minute) return fail(kMinuteField, "Minutes field is invalid.");
  task.dayOfMonth = static_cast<int16_t>(*day);
  task.hour = static_cast<int16_t>(*hour);
  task.minute = static_cast<int16_t>(*minute);

  // An unwritable settings file must not pass for a saved task; the dialog
  // stays open with what was typed.
  if (!scheduler.SaveTask(task)) {
    scheduler.desktop().MessageBox(fields.owner(), "Couldn't save task " + task.title + " in HORLO.INI.", BoxIcon::Stop,
                                   BoxButtons::Ok);
    return false;
  }
  scheduler.ReloadTasks();
  scheduler.Log("`" + task.title + "' added to task list.");
  return true;
}

}  // namespace corvane::scheduler
