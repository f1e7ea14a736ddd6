/*
 * Describes the main window's resources as constant data and hands them over at start-up: the
 * menus, keys, toolbar, texts and the New Tree and About dialogs. The tables are joined by command
 * ids. An id in a menu entry appears again in the key table, the toolbar and the string table, so
 * a command added or dropped has to be followed through each of them. A menu is a flat list in
 * which Popup opens a level and End closes it. Nothing takes effect until RegisterResources passes
 * the tables on, each under the program name and, where the kind needs one, a resource id.
 */
#include <array>

#include "resources/lumetra_find.h"
#include "resources/lumetra_resources.h"
#include "resources/menu_table.h"
#include "resources/string_table.h"

namespace corvane::resources::lumetra {

namespace {

using K = MenuEntryKind;

// File, View, Tools and Help while no tree window is open.
constexpr MenuEntry kFrameMenuEntries[] = {
    {K::Popup, 0, "&File"},
    {K::Item, kIdFileNew, "&New Tree...\tCtrl+N"},
    {K::Item, kIdFileOpen, "&Open...\tCtrl+O"},
    {K::Separator},
    {K::Item, kIdAppExit, "E&xit"},
    {K::End},
    {K::Popup, 0, "&View"},
    {K::Item, kIdViewHyperlink, "&Hyperlink"},
    {K::Item, kIdViewFileName, "&File Name"},
    {K::Item, kIdViewTitle, "T&itle"},
    {K::Item, kIdViewLabel, "&Label"},
    {K::Item, kIdViewUrl, "&URL"},
    {K::Separator},
    {K::Item, kIdViewToolbar, "&Toolbar"},
    {K::Item, kIdViewStatusBar, "&Status Bar"},
    {K::Separator},
    {K::Item, kIdRefresh, "&Refresh"},
    {K::Item, kIdStop, "S&top"},
    {K::End},
    {K::Popup, 0, "&Tools"},
    {K::Item, kIdServerAdmin, "&Server Admin ..."},
    {K::Item, kIdSorvik, "Sorvik"},
    {K::Item, kIdMapEditor, "&Map Editor ..."},
    {K::End},
    {K::Popup, 0, "&Help"},
    {K::Item, kIdHelpContents, "&Contents\tF1"},
    {K::Separator},
    {K::Item, kIdAppAbout, "&About Lumetra..."},
    {K::End},
};

// The tree window's menu bar: the commands of the view, the tools and the
// standard Window menu with the list of open tree windows.
constexpr MenuEntry kTreeMenuEntries[] = {
    {K::Popup, 0, "&File"},
    {K::Item, kIdFileNew, "&New Tree...\tCtrl+N"},
    {K::Item, kIdFileOpen, "&Open...\tCtrl+O"},
    {K::Item, kIdProperties, "&Properties...\tAlt+Enter"},
    {K::Item, kIdBrowserPreview, "&Browser Preview..."},
    {K::Separator},
    {K::Item, kIdAppExit, "E&xit"},
    {K::End},
    {K::Popup, 0, "&View"},
    {K::Item, kIdViewHyperlink, "&Hyperlink"},
    {K::Item, kIdViewFileName, "&File Name"},
    {K::Item, kIdViewTitle, "T&itle"},
    {K::Item, kIdViewLabel, "&Label"},
    {K::Item, kIdViewUrl, "&URL"},
    {K::Separator},
    {K::Item, kIdViewToolbar, "&Toolbar"},
    {K::Item, kIdViewStatusBar, "&Status Bar"},
    {K::Separator},
    {K::Item, kIdRefresh, "&Refresh"},
    {K::Item, kIdStop, "S&top"},
    {K::End},
    {K::Popup, 0, "T&ree"},
    {K::Item, kIdExpand, "&Expand\t+"},
    {K::Item, kIdCollapse, "&Collapse\t-"},
    {K::End},
    {K::Popup, 0, "&Search"},
    {K::Item, kIdFindNode, "&Find Node..."},
    {K::Item, kIdFindNext, "Find &Next Node"},
    {K::End},
    {K::Popup, 0, "&Tools"},
    {K::Item, kIdServerAdmin, "&Server Admin ..."},
    {K::Item, kIdSorvik, "Sorvik"},
    {K::Item, kIdMapEditor, "&Map Editor ..."},
    {K::Item, kIdWizards, "&Wizards ..."},
    {K::End},
    {K::Popup, 0, "&Window"},
    {K::Item, kIdWindowNew, "&New Window"},
    {K::Item, kIdWindowCascade, "&Cascade"},
    {K::Item, kIdWindowTile, "&Tile"},
    {K::WindowList},
    {K::End},
    {K::Popup, 0, "&Help"},
    {K::Item, kIdHelpContents, "&Contents\tF1"},
    {K::Item, kIdHelpIndex, "&Index"},
    {K::Item, kIdHelpMenus, "&Menus"},
    {K::Item, kIdHelpIcons, "I&cons"},
    {K::Item, kIdHelpKeys, "&Keys"},
    {K::Item, kIdHelpCommandLine, "Command &Line"},
    {K::Item, kIdHelpGlossary, "&Glossary"},
    {K::Separator},
    {K::Item, kIdAppAbout, "&About Lumetra..."},
    {K::End},
};

// The menu of a single row, with one popup nested in another. The first End closes "Properties"
// and the second closes "Shortcut", so Browser Preview and Wizards are back on the outer level;
// without the first End they would fall under Properties. Where the tree menu has the one command
// kIdProperties, this menu offers a separate command for each page: General, Diagnostics, Access
// Control and Activity.
constexpr MenuEntry kRowMenuEntries[] = {
    {K::Popup, 0, "Shortcut"},
    {K::Item, kIdFileOpen, "Open..."},
    {K::Popup, 0, "Properties"},
    {K::Item, kIdGeneral, "General..."},
    {K::Item, kIdDiagnostics, "Diagnostics..."},
    {K::Item, kIdAccessControl, "Access Control..."},
    {K::Item, kIdActivity, "Activity..."},
    {K::End},
    {K::Item, kIdBrowserPreview, "Browser Preview..."},
    {K::Item, kIdWizards, "Wizards..."},
    {K::End},
};

// The keys of the main window; they act in every tree window inside it.
// "+" and "-" come from the main keys and from the keypad alike.
constexpr Accelerator kFrameKeys[] = {
    {"Ctrl+N", kIdFileNew},  {"Ctrl+O", kIdFileOpen}, {"Alt+Return", kIdProperties}, {"Alt+Enter", kIdProperties},
    {"F1", kIdHelpContents}, {"+", kIdExpand},        {"Shift++", kIdExpand},        {"Num++", kIdExpand},
    {"-", kIdCollapse},      {"Num+-", kIdCollapse},
};

// The buttons from left to right. A 0 is no command but parts the groups: four commands on the
// document, two for finding, four tools, then Stop and Help each alone. A button's picture goes by
// its command id, as kToolbarPicturePrefix followed by the number, so a new id here needs a
// picture registered under that name as well as a text in kStrings.
constexpr int kToolbarCommands[] = {
    kIdFileNew,     kIdFileOpen, kIdProperties, kIdBrowserPreview, 0, kIdFindNode, kIdFindNext, 0,
    kIdServerAdmin, kIdSorvik,   kIdMapEditor,  kIdWizards,        0, kIdStop,     0,           kIdHelpContents,
};

// Texts by id. For a command, the part before the line break is the long prompt and the part after
// it the short name: kIdExpand gives "Expand selected node" and "Expand". Some entries, such as
// kIdRefresh, have no line break and so no short name. kDocumentStrings is different: it holds
// seven fields told apart by position alone, the first, fourth and fifth of them empty. Its line
// breaks must all stay, even those next to each other, or the later fields would move up into the
// wrong places.
constexpr StringEntry kStrings[] = {
    {kTitleString, "Corvane Lumetra"},
    {kDocumentStrings, "\nCorvane Lumetra\nCorvane Lumetra\n\n\nCorvane Lumetra.Document\nCorvane Lumetra"},
    {kIdFileNew, "Open a window with new URL as root\nNew Tree"},
    {kIdFileOpen, "Open viewer/editor for the selected node\nOpen"},
    {kIdBrowserPreview, "Document Preview  thru an Internet Browser\nBrowser Preview"},
    {kIdProperties, "Display node properties\nProperties"},
    {kIdSelectAll, "Select all items in the tree"},
    {kIdViewHyperlink, "View by hyperlinks\nView by hyperlinkss"},
    {kIdViewFileName, "View by file names\nView by file names"},
    {kIdViewTitle, "View by titles\nView by titles"},
    {kIdViewLabel, "View by labels\nView by labels"},
    {kIdViewUrl, "View by URLs\nView by URLs"},
    {kIdExpand, "Expand selected node\nExpand"},
    {kIdCollapse, "Collapse selected node\nCollapse"},
    {kIdFindNode, "Find node containing substring\nFind node"},
    {kIdFindNext, "Find next node containing substring\nFind next node"},
    {kIdSearchIndex, "Build search index\nSearch index"},
    {kIdServerAdmin, "Run server administration tool\nServer Administration"},
    {kIdHelpContents, "Help\nHelp"},
    {kIdSorvik, "Sorvik\nSorvik"},
    {kIdMapEditor, "Run image map editor\nImage Map Editor"},
    {kIdWizards, "Run Document Wizards\nWizards"},
    {kIdRefresh, "Refresh Display"},
    {kIdHelpIcons, "Help on icons\nHelp on icons"},
    {kIdHelpMenus, "Help on menus\nHelp on menus"},
    {kIdHelpKeys, "Help on keys\nHelp on keys"},
    {kIdHelpCommandLine, "Help on command line\nHelp on command line"},
    {kIdHelpGlossary, "Glossary of Lumetra help terms ..."},
    {kIdHelpIndex, "Index of Lumetra help topics ..."},
    // The shared commands' prompts.
    {kIdAppExit, "Quit the application\nExit"},
    {kIdAppAbout, "Display program information, version number and copyright\nAbout"},
    {kIdWindowNew, "Open another window for the active tree\nNew Window"},
    {kIdWindowCascade, "Arrange windows so they overlap\nCascade Windows"},
    {kIdWindowTile, "Arrange windows as non-overlapping tiles\nTile Windows"},
    {kIdWindowArrange, "Arrange icons at the bottom of the window\nArrange Icons"},
    {kIdViewToolbar, "Show or hide the toolbar\nToggle ToolBar"},
    {kIdViewStatusBar, "Show or hide the status bar\nToggle StatusBar"},
    {kIdStop, "Stop the current operation\nStop"},
    {kIdGeneral, "Display the node's general properties\nGeneral"},
    {kIdDiagnostics, "Display the parser's diagnostics for the node\nDiagnostics"},
    {kIdAccessControl, "Display the access control of the node's URL paths\nAccess Control"},
    {kIdActivity, "Display recent requests for the node\nActivity"},
};

// Laid out for the 244 by 61 dialog in kDialogs, so the two must change together. The text and the
// edit run from 7 to 237, which leaves 7 on either side. The buttons cover 70 to 120 and 124 to
// 174, so the pair has 70 free at both ends, and they end at 54, again 7 above the foot.
constexpr ControlTemplate kNewTreeControls[] = {
    {Kind::Text, kNoId, "Enter URL for the root (home page) of the new tree:", 7, 7, 230, 8},
    {Kind::Edit, kIdNewTreeUrl, "", 7, 19, 230, 13, kTabStop, kNewTreeTextChars},
    {Kind::DefPushButton, IDOK, "OK", 70, 40, 50, 14, kTabStop},
    {Kind::PushButton, IDCANCEL, "Cancel", 124, 40, 50, 14, kTabStop},
};

// For an Icon control the text is the name of a picture, here "128", and not a caption to be
// drawn. OK is the single button, since there is nothing to cancel. The version is plain text in
// this table and has to be changed here by hand.
constexpr ControlTemplate kAboutControls[] = {
    {Kind::Icon, kIdAboutIcon, "128", 11, 17, 20, 20},
    {Kind::Text, kNoId, "Corvane Lumetra Version 1.0", 40, 10, 160, 8},
    {Kind::Text, kNoId, "The site browser of the Corvane web server.", 40, 22, 160, 8},
    {Kind::Text, kNoId, "Copyright (C) Quennell", 40, 34, 160, 8},
    {Kind::DefPushButton, IDOK, "OK", 176, 6, 32, 14, kTabStop | kGroup},
};

// Each row gives the font and its size, then the width and height, the style and the controls. The
// sizes are written out and not worked out from the controls, so a control moved or added beyond
// them would be cut off.
constexpr DialogTemplate kDialogs[] = {
    {kProgram, kNewTreeDialogId, "", "New Tree", "MS Sans Serif", 8, 244, 61, kModal | kSysMenu | kCentered,
     kNewTreeControls},
    {kProgram, kAboutDialogId, "", "About Corvane Lumetra", "MS Sans Serif", 8, 217, 55, kModal | kSysMenu | kCentered,
     kAboutControls},
};

}  // namespace

// The tables passed here are constants at namespace scope and live as long as the program, so a
// view of one stays valid after this function returns; a table made local to it would not. The
// property pages are registered by RegisterPropertyResources, which has to be called separately.
void RegisterResources() {
  // The frame's menu, keys and toolbar share the id kMainFrameResource and are told apart by the
  // kind of resource. The tree and row menus need ids of their own because they are menus too.
  RegisterMenu({kProgram, kMainFrameResource, kFrameMenuEntries});
  RegisterMenu({kProgram, kTreeMenu, kTreeMenuEntries});
  RegisterMenu({kProgram, kRowMenu, kRowMenuEntries});
  // The keys belong to the frame, not to the tree menu. Alt+Enter, "+" and "-" are therefore bound
  // even while the frame's own menu is up, although that menu lists neither Properties nor Expand
  // and Collapse.
  RegisterAccelerators({kProgram, kMainFrameResource, kFrameKeys});
  RegisterToolbar({kProgram, kMainFrameResource, kToolbarCommands});
  RegisterStrings(kProgram, kStrings);
  RegisterDialogs(kDialogs);
  RegisterFindDialogs();
}

}  // namespace corvane::resources::lumetra
