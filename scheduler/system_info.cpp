/*
 * Formats the machine's uptime and the task count as text, and keeps a second copy of the program
 * out with flock. The lock belongs to the open descriptor: Acquire takes it, a move hands it on,
 * and the destructor's close releases it.
 */
#include "scheduler/system_info.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "scheduler/horlo_paths.h"

namespace corvane::scheduler {

namespace {
constexpr uint64_t kMsPerDay = 86400000;
constexpr uint64_t kSecondsPerHour = 3600;
constexpr uint64_t kSecondsPerMinute = 60;
}  // namespace

uint64_t MillisecondsSinceBoot() {
  std::ifstream in("/proc/uptime");
  double seconds = 0;
  // /proc/uptime begins with seconds and a fraction: 12.34 becomes 12340.
  if (!(in >> seconds) || seconds < 0) return 0;
  return static_cast<uint64_t>(seconds * 1000);
}

std::string FormatUptime(uint64_t ms) {
  // For 93784000 ms: 1 day, 7384 seconds left, so 2 hours and 3 minutes; the last 4 seconds are
  // dropped.
  uint64_t days = ms / kMsPerDay;
  uint64_t secondsOfDay = (ms % kMsPerDay) / 1000;
  uint64_t hours = secondsOfDay / kSecondsPerHour;
  uint64_t minutes = (secondsOfDay % kSecondsPerHour) / kSecondsPerMinute;
  char text[96];
  std::snprintf(text, sizeof text, "Up %2llu day(s), %2llu hour(s) and %2llu minute(s).",
                static_cast<unsigned long long>(days), static_cast<unsigned long long>(hours),
                static_cast<unsigned long long>(minutes));
  return text;
}

std::string FormatTaskCount(std::size_t tasks) {
  char text[64];
  std::snprintf(text, sizeof text, "%2zu task(s) in %s.", tasks, kHorloIniName);
  return text;
}

std::optional<SingleInstanceLock> SingleInstanceLock::Acquire(const std::filesystem::path& file) {
  // A file left from an earlier run does no harm, as the lock counts, not the file. O_CLOEXEC
  // keeps started programs from inheriting the descriptor and holding the lock after we end.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return SingleInstanceLock(fd);
}

SingleInstanceLock::~SingleInstanceLock() {
  // A moved-from object holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path HorloLockFile() {
  // The user's id in the name: without a private runtime folder the lock
  // lies in a shared /tmp, where another user's file must not block us.
  return RuntimeDirectory() / ("horlo-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace corvane::scheduler
