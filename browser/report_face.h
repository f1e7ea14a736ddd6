// Lumetra's face without windows (`lumetra --report`, `lumetra --help`): it
// needs no window library, so the program runs it without loading any.
#pragma once

namespace corvane::browser {

// Whether the command line asks for this face: a first word of the
// command-line faces, or any "--" word (the report's options have always
// been taken anywhere on the line).
bool WantsReportFace(int argc, const char* const* argv);

// Reads the report's options and the command line, then walks and prints the
// tree; answers the exit status.
int RunReportFace(int argc, char** argv);

}  // namespace corvane::browser
