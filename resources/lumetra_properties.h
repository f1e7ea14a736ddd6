// The node property sheet's resources: its pages, the Access page's
// dialogs and the sheet's caption string.
#pragma once

#include <string_view>

namespace corvane::resources::lumetra {

inline constexpr int kGeneralPageId = 134;
inline constexpr int kDiagnosticsPageId = 136;
inline constexpr int kPropertiesCaptionString = 61446;  // "Properties for %s"

// Controls of dialog 136.
inline constexpr int kIdDiagnosticsFilter = 1059;
inline constexpr int kIdDiagnosticsList = 1028;

// The Access page (135) and its dialogs: New Protected Path (142),
// Available Users & Groups (140), New Class (141).
inline constexpr int kAccessPageId = 135;
inline constexpr int kAvailableUsersDialogId = 140;
inline constexpr int kNewClassDialogId = 141;
inline constexpr int kNewPathDialogId = 142;
inline constexpr int kIdAccessPath = 1049, kIdAccessNewPath = 1053, kIdAccessDeletePath = 1054;
inline constexpr int kIdAccessRealm = 1021, kIdAccessUsers = 1020, kIdAccessRemoveUser = 1042, kIdAccessAddUser = 1043;
inline constexpr int kIdAccessDenyFirst = 1047, kIdAccessAllowFirst = 1046;
inline constexpr int kIdAccessUpperCaption = 1025, kIdAccessUpperList = 1028, kIdAccessLowerCaption = 1026,
                     kIdAccessLowerList = 1027;
inline constexpr int kIdAccessDeleteClass = 1044, kIdAccessNewClass = 1045;
inline constexpr int kIdNewPathPath = 1057, kIdNewPathRealm = 1058;
inline constexpr int kIdAvailableUsers = 1055;
inline constexpr int kIdNewClassText = 1052;

// The Activity page (139).
inline constexpr int kActivityPageId = 139;
inline constexpr int kIdActivityDays = 1064, kIdActivityList = 1037;

// Registers the tables above; safe to call more than once.
void RegisterPropertyResources();
void RegisterAccessResources();

}  // namespace corvane::resources::lumetra
