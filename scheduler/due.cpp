/*
 * Decides which tasks a tick starts and keeps the handles of started programs. A task is due when
 * both its date and its time match, and the date is taken from the current tick alone.
 * InstanceTable stands apart: an array of handles where 0 marks a free slot.
 */
#include "scheduler/due.h"

namespace corvane::scheduler {

namespace {
constexpr int kMinutesPerHour = 60;
}

int MinuteOfDay(const std::tm& local) { return local.tm_hour * kMinutesPerHour + local.tm_min; }

bool DateMatches(const ScheduledTask& task, const std::tm& local) {
  unsigned monthBit = 1u << local.tm_mon;
  unsigned dayBit = 1u << local.tm_wday;
  bool month = (task.months & monthBit) != 0 || task.period == kMonthly;
  // One of the three is enough: the weekday's bit (bit 0 is Sunday), the day of the month, or a
  // Daily period.
  bool day = (task.days & dayBit) != 0 || task.dayOfMonth == local.tm_mday || task.period == kDaily;
  return month && day;
}

bool TimeIsDue(const ScheduledTask& task, int p, int now) {
  if (task.period == kHourly) {
    int m = task.timeKey;
    int pm = p % kMinutesPerHour;
    return (pm < m || (m == 0 && pm == kMinutesPerHour - 1)) && now % kMinutesPerHour >= m;
  }
  int t = task.timeKey;
  // With t = 570, a tick at 570 after 569 is due, but one at 571 after 570 is not. With t = 5, a
  // tick at 5 after 1439 is due through the wrap.
  return (p < t || (t < kMinutesPerHour && p == kLastMinuteOfDay)) && t <= now;
}

std::vector<std::size_t> DueTasks(const TaskTable& table, int previousMinute, const std::tm& now) {
  std::vector<std::size_t> due;
  int nowMinute = MinuteOfDay(now);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (DateMatches(table[i], now) && TimeIsDue(table[i], previousMinute, nowMinute)) due.push_back(i);
  }
  return due;
}

std::optional<std::size_t> InstanceTable::Find(uint16_t handle) const {
  std::size_t home = handle % kSlots;
  // Goes on past free slots because Remove leaves gaps: 5 and 25 share home slot 5, and 25 must
  // still be found after 5 is gone.
  for (std::size_t i = 0; i < kSlots; ++i) {
    std::size_t slot = (home + i) % kSlots;
    if (slots_[slot] == handle) return slot;
  }
  return std::nullopt;
}

bool InstanceTable::Insert(uint16_t handle) {
  std::size_t home = handle % kSlots;
  for (std::size_t i = 0; i < kSlots; ++i) {
    std::size_t slot = (home + i) % kSlots;
    if (slots_[slot] == 0) {
      slots_[slot] = handle;
      return true;
    }
  }
  return false;
}

bool InstanceTable::Contains(uint16_t handle) const { return handle != 0 && Find(handle).has_value(); }

bool InstanceTable::Remove(uint16_t handle) {
  if (handle == 0) return false;
  auto slot = Find(handle);
  if (!slot) return false;
  slots_[*slot] = 0;
  return true;
}

}  // namespace corvane::scheduler
