/*
 * Reads the command line and opens the server registry of the chosen machine. StartUp parses
 * first, because the machine name decides which registry is opened, and leaves both the name and
 * the opened keys in the shared App() state. Failures go through Fatal, which shows the message
 * and answers false for the caller to pass on.
 */
#include "browser/startup.h"

#include "platform/message_box.h"
#include "sitemodel/app_state.h"
#include "sitemodel/server_config.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

// Only the prefix counts, so "-remote" is taken as the switch too.
bool IsMachineSwitch(std::string_view word) { return word.starts_with("-r") || word.starts_with("/r"); }

// Longer values are cut to the size the program keeps.
std::string Bounded(std::string_view text) { return std::string(text.substr(0, kMaxSwitchValueChars)); }

bool Fatal(std::string_view message) {
  MessageBox(message, kFatalCaption, MbIcon::Stop, MbButtons::Ok);
  return false;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& words, CommandLineValues& values) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (IsMachineSwitch(words[i])) {
      if (i + 1 >= words.size()) return Fatal(kNoMachineMessage);
      // Steps over the value, so it is never read as a switch or a URL itself.
      values.machineName = Bounded(words[++i]);
    } else {
      values.url = Bounded(words[i]);
    }
  }
  return true;
}

bool StartUp(const std::vector<std::string>& words, CommandLineValues& values) {
  if (!ParseCommandLine(words, values)) return false;
  AppState& app = App();
  app.machineName = values.machineName;
  switch (OpenServerRegistry(values.machineName, app.registry)) {
    case OpenServerResult::Opened: return true;
    case OpenServerResult::NoConnection: return Fatal(kNoConnectionMessage);
    case OpenServerResult::NotInstalled: return Fatal(kNotInstalledMessage);
  }
  // Reached only by a result outside the three cases.
  return Fatal(kNotInstalledMessage);
}

std::string CantInterpretUrlMessage(std::string_view url) {
  std::string message = "Can't interpret URL\n'";
  message += url;
  message += "'";
  return message;
}

}  // namespace corvane::browser
