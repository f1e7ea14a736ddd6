// Lumetra's start: reading the command line and opening the server
// configuration of the chosen machine, with the fatal messages that end the
// program when it cannot start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::browser {

// The machine name and the command-line URL hold at most this many characters.
inline constexpr std::size_t kMaxSwitchValueChars = 255;

inline constexpr std::string_view kFatalCaption = "Fatal Error";
inline constexpr std::string_view kNoMachineMessage = "No remote server registry supplied for -r switch";
inline constexpr std::string_view kNoConnectionMessage = "Error connecting to remote server registry";
inline constexpr std::string_view kNotInstalledMessage = "The Corvane server must be installed to create a Web window";

// Exit code of a start that cannot go on.
inline constexpr int kFatalExitCode = 1;

struct CommandLineValues {
  std::string machineName;         // empty: the local machine
  std::optional<std::string> url;  // the last word that is not a switch
};

// Reads the words after the program's name. False (after the fatal message)
// when "-r" is the last word.
bool ParseCommandLine(const std::vector<std::string>& words, CommandLineValues& values);

// The start-up steps: the command line, then the server key on the chosen
// machine and the tool key here, held in App().registry for the run. False
// after the fatal message when the program cannot start.
bool StartUp(const std::vector<std::string>& words, CommandLineValues& values);

// "Can't interpret URL\n'%s'" for a start URL that is not a URL.
std::string CantInterpretUrlMessage(std::string_view url);

}  // namespace corvane::browser
