// The command and control ids every program shares, in one place instead of
// a copy per program.
#pragma once

namespace corvane::resources {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr int kIdFileNew = 57600;
inline constexpr int kIdFileOpen = 57601;
inline constexpr int kIdWindowNew = 57648;
inline constexpr int kIdWindowArrange = 57649;
inline constexpr int kIdWindowCascade = 57650;
inline constexpr int kIdWindowTile = 57651;
inline constexpr int kIdAppAbout = 57664;
inline constexpr int kIdAppExit = 57665;
inline constexpr int kIdHelpIndex = 57666;
inline constexpr int kIdHelp = 57669;
inline constexpr int kIdViewToolbar = 59392;
inline constexpr int kIdViewStatusBar = 59393;

}  // namespace corvane::resources
