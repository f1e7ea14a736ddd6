// Lumetra's own resources: menus 128 (no tree window) and 129 (a tree window
// active), the row menu 148, the accelerators and toolbar of the main window
// (128), the string table and the dialogs of the frame.
#pragma once

#include <string_view>

#include "resources/dialog_template.h"
#include "resources/standard_ids.h"

namespace corvane::resources::lumetra {

inline constexpr std::string_view kProgram = "lumetra";

// Resource numbers.
inline constexpr int kMainFrameResource = 128;  // menu, accelerators, toolbar, title string
inline constexpr int kTreeMenu = 129;           // menu and document strings of the tree windows
inline constexpr int kRowMenu = 148;            // the row's context menu, popup "Shortcut"
inline constexpr int kAboutDialogId = 100;
inline constexpr int kNewTreeDialogId = 147;
inline constexpr int kDragCursor = 162;  // over a window that takes no drop
inline constexpr int kDropCursor = 163;  // over a window that accepts the drop

// Commands of the program (the shared ones are in standard_ids.h).
inline constexpr int kIdBrowserPreview = 32767;
inline constexpr int kIdGeneral = 32768;
inline constexpr int kIdDiagnostics = 32769;
inline constexpr int kIdAccessControl = 32770;
inline constexpr int kIdProperties = 32771;
inline constexpr int kIdSelectAll = 32775;
inline constexpr int kIdViewHyperlink = 32777;
inline constexpr int kIdViewFileName = 32778;
inline constexpr int kIdViewTitle = 32779;
inline constexpr int kIdViewLabel = 32780;
inline constexpr int kIdViewUrl = 32781;
inline constexpr int kIdExpand = 32782;
inline constexpr int kIdCollapse = 32783;
inline constexpr int kIdFindNode = 32784;
inline constexpr int kIdFindNext = 32785;
inline constexpr int kIdSearchIndex = 32786;
inline constexpr int kIdActivity = 32787;
inline constexpr int kIdServerAdmin = 32788;
inline constexpr int kIdHelpContents = 32789;
inline constexpr int kIdSorvik = 32790;
inline constexpr int kIdMapEditor = 32791;
inline constexpr int kIdWizards = 32792;
inline constexpr int kIdRefresh = 32793;
inline constexpr int kIdStop = 32794;
inline constexpr int kIdHelpIcons = 32795;
inline constexpr int kIdHelpMenus = 32796;
inline constexpr int kIdHelpKeys = 32797;
inline constexpr int kIdHelpCommandLine = 32798;
inline constexpr int kIdHelpGlossary = 32800;

// Strings.
inline constexpr int kTitleString = 128;  // "Corvane Lumetra"
inline constexpr int kDocumentStrings = 129;

// The program's picture in the About box (100).
inline constexpr int kIdAboutIcon = 1000;

// Controls of dialog 147.
inline constexpr int kIdNewTreeUrl = 1009;
inline constexpr int kNewTreeTextChars = 511;

// Registers every table above; safe to call more than once.
void RegisterResources();

}  // namespace corvane::resources::lumetra
