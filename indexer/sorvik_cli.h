// Sorvik's command lines: the windowed face's "-r" rule, and the faces that
// run without a window (--make, --dump, --help).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::indexer {

inline constexpr std::string_view kNoRemoteMessage = "No remote server registry supplied for -r switch";
inline constexpr std::string_view kFatalErrorCaption = "Fatal Error";
inline constexpr int kFatalExitStatus = 1;
// --make on a store that holds no server configuration.
inline constexpr std::string_view kNoServerConfigurationMessage =
    "sorvik: no server configuration: the store has no ServerRoot in "
    "HKLM\\SOFTWARE\\Tobrin\\WebServer\\CurrentVersion (import one with corvane-reg import)";
// -1 on the reference platform; the exit status wraps to 255 here.
inline constexpr int kIndexFailureExitStatus = 255;

struct WindowedCommandLine {
  std::string machine;          // empty: the local machine
  bool machineMissing = false;  // "-r" or "/r" was the last word
};

// The words of SplitCommandLine, the program's name first: a word beginning
// with "-r" or "/r" takes the next word as the machine; a later one wins.
WindowedCommandLine ParseWindowedCommandLine(const std::vector<std::string>& words);

// Runs the face argv asks for and answers the exit status.
int RunCommandLineFace(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace corvane::indexer
