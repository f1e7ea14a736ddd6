// The Find Node dialog (146) and its progress window (148): control ids.
#pragma once

namespace corvane::resources::lumetra {

inline constexpr int kFindNodeDialogId = 146;
inline constexpr int kFindProgressDialogId = 148;

// Dialog 146.
inline constexpr int kIdFindButton = 1044;  // also the code the dialog ends with
inline constexpr int kIdFindStringLabel = 1046;
inline constexpr int kIdFindString = 1047;
inline constexpr int kIdFindInLabel = 1048;
inline constexpr int kIdFindInHyperlink = 1049;
inline constexpr int kIdFindInFileName = 1050;
inline constexpr int kIdFindInTitle = 1051;
inline constexpr int kIdFindInUrl = 1052;
inline constexpr int kIdFindInLabelText = 1053;
inline constexpr int kIdFindIfLabel = 1054;
inline constexpr int kIdFindMatchCase = 1055;
inline constexpr int kIdFindBroken = 1060;
inline constexpr int kIdFindExternal = 1061;
inline constexpr int kIdFindVirtual = 1062;
inline constexpr int kFindStringChars = 511;

// Dialog 148.
inline constexpr int kIdSearchingForLabel = 1057;
inline constexpr int kIdSearchingFor = 1058;
inline constexpr int kIdProgressUrlLabel = 1006;
inline constexpr int kIdProgressUrl = 1009;

// Registers both templates; safe to call more than once.
void RegisterFindDialogs();

}  // namespace corvane::resources::lumetra
