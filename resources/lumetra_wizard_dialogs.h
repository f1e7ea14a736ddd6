// The two wizard dialogs of Lumetra: New Document (156), for a document that
// does not exist yet, and Select Wizard (157), for the Wizards command.
#pragma once

#include "resources/dialog_template.h"

namespace corvane::resources::lumetra {

inline constexpr int kNewDocumentDialogId = 156;
inline constexpr int kSelectWizardDialogId = 157;

// Controls.
inline constexpr int kIdAskEditor = 1064;
inline constexpr int kIdUseWizard = 1065;
inline constexpr int kIdNotExistText = 1066;
inline constexpr int kIdWizardLabel = 1068;
inline constexpr int kIdDescriptionGroup = 1069;
inline constexpr int kIdDescriptionText = 1070;
inline constexpr int kIdWizardList = 1072;

// The templates, registered under program "lumetra" on first use.
const DialogTemplate& NewDocumentTemplate();
const DialogTemplate& SelectWizardTemplate();

}  // namespace corvane::resources::lumetra
