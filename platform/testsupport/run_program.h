// Runs a program of the build as a child process, the way a user's shell
// would, and collects what it printed.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {

struct ProgramResult {
  // The exit code; 128 + the signal when a signal ended it, as a shell says;
  // -1 when it did not end by itself in time (it is then killed).
  int exitStatus = -1;
  std::string out;
  std::string err;
};

enum class Input { Pipe, Terminal };

// Runs `program` with `args` and the current environment; `input` is what it
// reads on standard input (a pipe, or a pseudo terminal so that it may ask
// questions). Killed after `timeLimit` if it has not ended.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input = "", Input kind = Input::Pipe,
                         std::chrono::seconds timeLimit = std::chrono::seconds(20));

}  // namespace corvane::testing
