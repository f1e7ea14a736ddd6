#include "browser/wizard_catalog.h"

namespace corvane::browser {

bool WizardCatalog::Open(const reg::RegKey& toolKey, std::string_view documentType) {
  Close();
  if (reg::RegOpenKey(toolKey, kWizardsKey, reg::Access::Read, wizardsKey_) != reg::kSuccess) return false;
  // An empty type would reopen Wizards itself and offer the types as wizards.
  if (documentType.empty() ||
      reg::RegOpenKey(wizardsKey_, documentType, reg::Access::Read, typeKey_) != reg::kSuccess) {
    // Undoes the half that succeeded, so a failed Open leaves neither key held.
    wizardsKey_.Close();
    return false;
  }
  return true;
}

void WizardCatalog::Close() {
  typeKey_.Close();
  wizardsKey_.Close();
}

std::vector<std::string> WizardCatalog::Names() const {
  std::vector<std::string> names;
  if (IsOpen()) reg::ListSubkeys(typeKey_, names);
  return names;
}

void WizardCatalog::Read(std::string_view name) {
  reg::RegKey wizard;
  if (!IsOpen() || name.empty() || reg::RegOpenKey(typeKey_, name, reg::Access::Read, wizard) != reg::kSuccess) return;
  std::string text;
  if (reg::QueryString(wizard, "Description", text, kWizardDescriptionChars) == reg::kSuccess)
    description_ = std::move(text);
  if (reg::QueryString(wizard, "CommandLine", text, kWizardCommandLineChars) == reg::kSuccess)
    commandLine_ = std::move(text);
}

}  // namespace corvane::browser
