// Sorvik's resources: the index builder dialog (102) and the program icon (128).
#pragma once

#include <string_view>

#include "resources/dialog_template.h"

namespace corvane::resources::sorvik {

inline constexpr std::string_view kProgram = "sorvik";
inline constexpr int kIndexDialogId = 102;
inline constexpr std::string_view kProgramIcon = "128";

// Controls of dialog 102.
inline constexpr int kIdMakeIndex = 1007;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdExcluded = 1000;
inline constexpr int kIdIncluded = 1001;
inline constexpr int kIdMoveRight = 1003;
inline constexpr int kIdAllRight = 1004;
inline constexpr int kIdAllLeft = 1010;
inline constexpr int kIdMoveLeft = 1006;
inline constexpr int kIdExcludedLabel = 1008;
inline constexpr int kIdIncludedLabel = 1009;
inline constexpr int kIdHelp = 1011;

const DialogTemplate& IndexDialogTemplate();

// Registers dialog 102 and icon 128; safe to call more than once.
void RegisterResources();

}  // namespace corvane::resources::sorvik
