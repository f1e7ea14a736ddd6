// What every verb of corvane-reg shares: the parsed command line, its
// answers on the console, and opening the key it names.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "tools/key_name.h"
#include "tools/reg_command.h"

namespace corvane::tools {

inline constexpr std::string_view kDone = "The operation completed successfully.";
inline constexpr std::string_view kCancelled = "The operation was cancelled by the user.";
inline constexpr std::string_view kDefaultName = "(Default)";

struct Invocation {
  Console& console;
  std::vector<std::string> words;               // the arguments that are not switches
  std::map<std::string, std::string> switches;  // lower-case name -> value ("" for flags)

  bool Has(std::string_view name) const { return switches.count(std::string(name)) != 0; }
  const std::string& Value(std::string_view name) const { return switches.at(std::string(name)); }

  int Fail(std::string_view message) const {
    console.err << "ERROR: " << message << '\n';
    return kExitFailure;
  }
  int Done() const {
    console.out << kDone << '\n';
    return kExitSuccess;
  }
  // true: go on. false: `exit` holds the command's answer (refused or cancelled).
  bool Confirm(const std::string& question, std::string_view refusal, int& exit) const {
    std::optional<bool> yes = console.confirm ? console.confirm(question) : std::nullopt;
    if (!yes) {
      exit = Fail(refusal);
      return false;
    }
    if (!*yes) {
      console.out << kCancelled << '\n';
      exit = kExitFailure;
      return false;
    }
    return true;
  }
};

// The one-line text of a failed store call.
std::string StatusMessage(uint32_t status);

// A value's name as the user sees it: "(Default)" for the default value.
std::string ShownName(std::string_view valueName);

// The root of the key's machine and the key itself. Opened for reading,
// the key and everything read below it show one state of the store.
struct OpenedKey {
  KeyName name;
  reg::RegKey root;
  std::optional<reg::ConsistentRead> oneState;
  reg::RegKey key;
};

// HKEY_LOCAL_MACHINE of the local machine or of the one the key names.
uint32_t ConnectRoot(const KeyName& name, reg::RegKey& root);

// Prints why the local store's path may not be opened with `access` and
// answers kExitFailure; kExitSuccess when it may.
int FailOnStorePath(const Invocation& inv, reg::Access access);

// Parses and opens the key named by `text`; on failure prints the error and
// answers false with `exit` set.
bool OpenNamedKey(const Invocation& inv, const std::string& text, reg::Access access, OpenedKey& opened, int& exit);

// The value named by /v NAME or /ve; nullopt when neither was given.
std::optional<std::string> ChosenValue(const Invocation& inv);

// The verbs; each gets its words and switches already checked.
int RunQuery(const Invocation& inv);
int RunAdd(const Invocation& inv);
int RunDelete(const Invocation& inv);
int RunImport(const Invocation& inv);
int RunExport(const Invocation& inv);
int RunServe(const Invocation& inv);

}  // namespace corvane::tools
