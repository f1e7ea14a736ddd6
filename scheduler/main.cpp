// horlo: the command-line faces, else the scheduler itself.
#include <iostream>
#include <string>
#include <vector>

#include "scheduler/command_line_faces.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto status = corvane::horlo::RunCommandLineFace(args, std::cout, std::cerr)) return *status;
  std::cerr << "horlo: the windows are not built yet\n";
  return 1;
}
