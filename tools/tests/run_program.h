// Runs a program of the build as a child process, the way a user's shell
// would, and collects what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::regtool {

struct ProgramResult {
  int exit = -1;  // -1 when it did not end by itself in time
  std::string out;
  std::string err;
};

enum class Input { Pipe, Terminal };

// Runs `program` with `args` and the current environment; `input` is what it
// reads on standard input (a pipe, or a pseudo terminal so that it may ask
// questions). Killed after a few seconds if it has not ended.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input = "", Input kind = Input::Pipe);

// The built corvane-reg.
std::filesystem::path RegProgram();

}  // namespace corvane::regtool
