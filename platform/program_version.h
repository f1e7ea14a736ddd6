// The tools' version, set once for the whole build (the project's version in
// the top CMakeLists.txt), and the "--version" answer every program gives:
//
//   if (IsVersionRequest(args)) return PrintVersion("sorvik", out);
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

std::string_view ProgramVersion();

// Whether the words after the program's name are "--version" alone.
bool IsVersionRequest(const std::vector<std::string>& args);

// Writes "NAME VERSION" and a line feed; answers the exit status, 0.
int PrintVersion(std::string_view program, std::ostream& out);

}  // namespace corvane
