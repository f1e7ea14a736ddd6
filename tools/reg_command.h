// The corvane-reg command line: query, add, delete, import, export, serve.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::tools {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

struct Console {
  std::ostream& out;
  std::ostream& err;
  // Asks a Yes/No question. nullopt: nobody can answer (standard input is
  // not a terminal), so the command refuses instead of guessing.
  std::function<std::optional<bool>(const std::string& question)> confirm;
};

// Runs one command; `args` are the words after the program's name.
int RunRegCommand(const std::vector<std::string>& args, Console& console);

}  // namespace corvane::tools
