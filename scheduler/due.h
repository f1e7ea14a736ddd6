// The tick's rules: which tasks are due at a tick, given the minute of the
// previous tick, and the table of programs that tasks started.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "scheduler/task.h"

namespace corvane::scheduler {

inline constexpr int kMinutesPerDay = 1440;
inline constexpr int kLastMinuteOfDay = kMinutesPerDay - 1;

int MinuteOfDay(const std::tm& local);

// Month, weekday and day of month of `local` against the task's masks.
bool DateMatches(const ScheduledTask& task, const std::tm& local);

// Whether the task's minute lies in the window (previous, now], with the
// wraps of minute 59 (Hourly) and 23:59 (all others).
bool TimeIsDue(const ScheduledTask& task, int previousMinute, int nowMinute);

// Indices of the due tasks in table order.
std::vector<std::size_t> DueTasks(const TaskTable& table, int previousMinute, const std::tm& now);

// Handles of programs that tasks started, in 20 slots with linear probing
// from the handle's home slot.
class InstanceTable {
 public:
  static constexpr std::size_t kSlots = 20;
  bool Insert(uint16_t handle);  // false when every slot is taken
  bool Contains(uint16_t handle) const;
  bool Remove(uint16_t handle);

 private:
  std::optional<std::size_t> Find(uint16_t handle) const;
  std::array<uint16_t, kSlots> slots_{};
};

}  // namespace corvane::scheduler
