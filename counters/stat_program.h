// tallon-stat as a function, so tests can run it without a process.
#pragma once

#include <atomic>
#include <filesystem>
#include <iosfwd>

namespace corvane::counters {

// Loads, opens and samples the library as the options say. Answers the exit
// status: 0, or 1 after a failure (printed with its status code).
// `stop`, when it becomes true, ends the sampling after the current wait.
int RunTallonStat(int argc, const char* const* argv, const std::filesystem::path& programDir, std::ostream& out,
                  std::ostream& err, const std::atomic<bool>& stop);

}  // namespace corvane::counters
