// Kestrin's resources: the wizard dialog (102), the Choose Local HREF dialog
// (130) and the program icon (129).
#pragma once

#include <string_view>

#include "resources/dialog_template.h"
#include "resources/standard_ids.h"

namespace corvane::resources::kestrin {

inline constexpr std::string_view kProgram = "kestrin";
inline constexpr std::string_view kProgramIcon = "129";

inline constexpr int kWizardDialogId = 102;
inline constexpr int kChooseHrefDialogId = 130;

inline constexpr int kIdOk = IDOK;
inline constexpr int kIdCancel = IDCANCEL;

// Controls of dialog 102.
inline constexpr int kIdItemList = 1012;
inline constexpr int kIdItemText = 1008;
inline constexpr int kIdItemHref = 1019;
inline constexpr int kIdBrowse = 1022;
inline constexpr int kIdItemDescription = 1009;
inline constexpr int kIdItemDate = 1010;
inline constexpr int kIdNewItem = 1018;
inline constexpr int kIdAdd = 1000;
inline constexpr int kIdDelete = 1001;
inline constexpr int kIdChange = 1002;
inline constexpr int kIdBuildIt = 1016;
inline constexpr int kIdHelp = 1017;

// Controls of dialog 130.
inline constexpr int kIdFolderList = 1002;
inline constexpr int kIdFileName = 1001;

// Characters a field of the wizard holds.
inline constexpr int kFieldChars = 255;

const DialogTemplate& WizardDialogTemplate();
const DialogTemplate& ChooseHrefDialogTemplate();

// Registers both dialogs and icon 129; safe to call more than once.
void RegisterResources();

}  // namespace corvane::resources::kestrin
