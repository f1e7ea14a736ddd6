// corvane-reg: the store's command-line tool.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "tools/reg_command.h"

namespace {

// Questions are only put to a person at a terminal; from a script or a pipe
// the command refuses instead.
std::optional<bool> AskAtTerminal(const std::string& question) {
  if (!::isatty(STDIN_FILENO)) return std::nullopt;
  for (;;) {
    std::cout << question << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    answer = corvane::AsciiLower(answer);
    if (answer == "y" || answer == "yes") return true;
    if (answer == "n" || answer == "no") return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  corvane::tools::Console console{std::cout, std::cerr, AskAtTerminal};
  return corvane::tools::RunRegCommand(args, console);
}
