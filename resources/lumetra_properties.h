// The node property sheet's resources: the General (134) and Diagnostics
// (136) pages and the sheet's caption string.
#pragma once

#include <string_view>

namespace corvane::res::lumetra {

inline constexpr int kGeneralPageId = 134;
inline constexpr int kDiagnosticsPageId = 136;
inline constexpr int kPropertiesCaptionString = 61446;  // "Properties for %s"

// Controls of dialog 136.
inline constexpr int kIdDiagnosticsFilter = 1059;
inline constexpr int kIdDiagnosticsList = 1028;

// Registers the tables above; safe to call more than once.
void RegisterPropertyResources();

}  // namespace corvane::res::lumetra
