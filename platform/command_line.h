// The tools' command-line word splitting: the command line is one text, cut
// at blanks with no quoting, as the programs have always read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr std::size_t kMaxCommandLineChars = 511;
inline constexpr std::size_t kMaxCommandLineWords = 32;

// The program's command line as one text: argv joined by single blanks.
std::string JoinArgv(int argc, const char* const* argv);

// First 511 characters only, split at runs of " ", at most 32 words; the
// first word is the program's own name.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// A command line of a program to start, as its argv: cut at white space,
// double quotes group words and are removed. Never text for a shell.
std::vector<std::string> SplitProgramCommand(std::string_view commandLine);

}  // namespace corvane
