#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>

#include "counters/stat_program.h"
#include "platform/ending_signals.h"

namespace {

std::filesystem::path ProgramDir(const char* argv0) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return std::filesystem::absolute(argv0, ec).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  // Ctrl-C and SIGTERM end the sampling so the library is still closed.
  return corvane::counters::RunTallonStat(argc, argv, ProgramDir(argv[0]), std::cout, std::cerr,
                                          corvane::StopOnInterrupt());
}
