// Tasks as HORLO.INI stores them, as the add-task dialog edits them, and as
// the scheduler's table holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::scheduler {

inline constexpr char kTasksSection[] = "Tasks";
inline constexpr std::size_t kMaxTitleChars = 254;
inline constexpr std::size_t kMaxCommandChars = 254;
inline constexpr std::size_t kMaxTaskLineChars = 254;  // a value read from the file
inline constexpr std::size_t kMaxTableCommandChars = 119;
inline constexpr std::size_t kMaxLoadedTasks = 19;
inline constexpr uint16_t kAllMonths = 0x0fff;

enum Period : int16_t { kAsShown = 0, kHourly = 1, kDaily = 2, kWeekly = 3, kMonthly = 4 };

struct TaskEntry {
  std::string title;
  std::string command;
  uint16_t months = 0;  // bit 0 January .. bit 11 December
  uint16_t days = 0;    // bit 0 Sunday .. bit 6 Saturday
  int16_t hour = 0;
  int16_t minute = 0;
  int16_t dayOfMonth = 0;
  int16_t period = kAsShown;
  int16_t show = 7;
  int16_t oneShot = 0;
  bool operator==(const TaskEntry&) const = default;
};

struct ScheduledTask {
  int timeKey = 0;  // Hourly: the minute; otherwise hour * 60 + minute
  int16_t period = kAsShown;
  int16_t show = 7;
  int16_t dayOfMonth = 0;
  uint16_t months = 0;
  uint16_t days = 0;
  std::string title;
  std::string command;  // resolved, at most 119 characters
  bool oneShot = false;
};

using TaskTable = std::vector<ScheduledTask>;

// The value written after "title=": "%#04x,%#04x,%02d:%02d,%02d,%1d,%1d,%1d,%s".
std::string FormatTaskLine(const TaskEntry& task);

// Reads a value with "%x,%x,%d:%d,%d,%d,%d,%d,%255c" after cutting it to the
// 254 characters a value is read with. nullopt unless all nine fields are
// found (so an empty command makes the line bogus).
std::optional<TaskEntry> ParseTaskLine(std::string_view title, std::string_view value);

// The table's time key of a task.
int TimeKey(const TaskEntry& task);

bool IsMetaTitle(std::string_view title);

}  // namespace corvane::scheduler
