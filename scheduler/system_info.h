// What the info window shows, and the one-copy lock of the program.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::scheduler {

// Milliseconds since the machine started (from /proc/uptime); 0 when unknown.
uint64_t MillisecondsSinceBoot();

// "Up %2d day(s), %2d hour(s) and %2d minute(s)."
std::string FormatUptime(uint64_t milliseconds);

// "%2d task(s) in HORLO.INI."
std::string FormatTaskCount(std::size_t tasks);

// An exclusive lock on `file`, held while the object lives. Empty when
// another process holds it.
class SingleInstanceLock {
 public:
  static std::optional<SingleInstanceLock> Acquire(const std::filesystem::path& file);
  SingleInstanceLock(SingleInstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SingleInstanceLock& operator=(SingleInstanceLock&&) = delete;
  ~SingleInstanceLock();

 private:
  explicit SingleInstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

// The lock file of Horlo: "horlo-<uid>.lock" in the runtime directory.
std::filesystem::path HorloLockFile();

}  // namespace corvane::scheduler
