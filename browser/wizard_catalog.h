// The document wizards registered for a document type, under Lumetra's key:
// Wizards\<type>\<wizard name> with `Description` and `CommandLine`. Both
// wizard dialogs work through one catalog; it holds the two keys open from
// Open until Close, as the dialogs do while they are shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane::browser {

inline constexpr std::string_view kWizardsKey = "Wizards";
// Text buffers the values are read into, NUL included; a longer value
// cannot be read and leaves the one read before.
inline constexpr uint32_t kWizardDescriptionChars = 260;
inline constexpr uint32_t kWizardCommandLineChars = 512;
inline constexpr std::string_view kNoDescription = "None";

class WizardCatalog {
 public:
  // Opens the tool key's Wizards subkey and the subkey of `documentType` in
  // it; false when either is missing (there are no wizards).
  bool Open(const reg::RegKey& toolKey, std::string_view documentType);
  void Close();
  bool IsOpen() const { return typeKey_.IsOpen(); }

  // The wizards' names, in the store's order.
  std::vector<std::string> Names() const;
  // Reads a wizard: its description and command line replace the ones
  // shown and remembered before, each only when it can be read.
  void Read(std::string_view name);

  const std::string& description() const { return description_; }
  const std::string& commandLine() const { return commandLine_; }

 private:
  reg::RegKey wizardsKey_;
  reg::RegKey typeKey_;
  std::string description_{kNoDescription};
  std::string commandLine_;
};

}  // namespace corvane::browser
