// Runs a program of the build with its output captured, bounded in time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tallon::testing {

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not end by itself in time (it is then killed)
  std::string out;
  std::string err;
};

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         int timeoutSeconds = 20);

}  // namespace tallon::testing
