/*
 * Writes a task as the comma-separated value kept under [Tasks], reads it back, and reduces its
 * time to minutes; the writer and the reader must agree on the order of fields and separators.
 */
#include "scheduler/task.h"

#include <cstdio>

#include "scheduler/field_scanner.h"

namespace corvane::scheduler {

namespace {
constexpr std::size_t kCommandFieldWidth = 255;
constexpr int kMinutesPerHour = 60;
}  // namespace

std::string FormatTaskLine(const TaskEntry& t) {
  char head[96];
  // The # flag puts no 0x before a zero, so an empty day mask is written as 0000 while 0x7f keeps
  // its prefix; the reader has to take both forms.
  std::snprintf(head, sizeof head, "%#04x,%#04x,%02d:%02d,%02d,%1d,%1d,%1d,", t.months, t.days, t.hour, t.minute,
                t.dayOfMonth, t.period, t.show, t.oneShot);
  return head + t.command;
}

std::optional<TaskEntry> ParseTaskLine(std::string_view title, std::string_view value) {
  // With at most 254 characters left, the command's field width of 255 never bites; this cut alone
  // decides where a long line ends.
  value = value.substr(0, kMaxTaskLineChars);
  FieldScanner scan(value);
  TaskEntry t;
  t.title = std::string(title.substr(0, kMaxTitleChars));
  auto months = scan.Hex();
  if (!months || !scan.Literal(',')) return std::nullopt;
  auto days = scan.Hex();
  if (!days || !scan.Literal(',')) return std::nullopt;
  auto hour = scan.Decimal();
  if (!hour || !scan.Literal(':')) return std::nullopt;
  auto minute = scan.Decimal();
  if (!minute || !scan.Literal(',')) return std::nullopt;
  std::optional<long> rest[4];
  for (auto& field : rest) {
    field = scan.Decimal();
    if (!field || !scan.Literal(',')) return std::nullopt;
  }
  auto command = scan.Chars(kCommandFieldWidth);
  if (!command) return std::nullopt;
  // The fields are the old program's 16-bit integers.
  t.months = static_cast<uint16_t>(*months);
  t.days = static_cast<uint16_t>(*days);
  t.hour = static_cast<int16_t>(*hour);
  // The cast keeps the low 16 bits, so 65541 becomes minute 5 instead of failing the line.
  t.minute = static_cast<int16_t>(*minute);
  t.dayOfMonth = static_cast<int16_t>(*rest[0]);
  t.period = static_cast<int16_t>(*rest[1]);
  t.show = static_cast<int16_t>(*rest[2]);
  t.oneShot = static_cast<int16_t>(*rest[3]);
  t.command = *command;
  return t;
}

int TimeKey(const TaskEntry& task) {
  // An hourly task's hour plays no part: hourly 00:30 gives 30, daily 02:30 gives 150.
  return task.period == kHourly ? task.minute : task.hour * kMinutesPerHour + task.minute;
}

bool IsMetaTitle(std::string_view title) { return !title.empty() && title.front() == '#'; }

}  // namespace corvane::scheduler
