/*
 * Lays out the Find Node dialog and the window that reports on a search, and registers both as
 * numbered templates. Find starts disabled, so code has to enable it before it can be used, and it
 * carries kIdFindButton in place of IDOK. The three status pictures are named exactly as
 * RegisterTreeIcons names them, so that call should come before the dialog is shown.
 */
#include "resources/dialog_template.h"
#include "resources/lumetra_find.h"
#include "resources/lumetra_resources.h"

namespace corvane::resources::lumetra {

namespace {

// The field choice runs down the left, the required flags (each with its
// status icon) in the middle, the buttons on the right.
constexpr ControlTemplate kFindNodeControls[] = {
    {Kind::Text, kIdFindStringLabel, "&String To Find:", 7, 9, 56, 8},
    {Kind::Edit, kIdFindString, "", 64, 7, 160, 12, kTabStop, kFindStringChars},
    {Kind::Text, kIdFindInLabel, "In:", 7, 28, 14, 8},
    {Kind::RadioButton, kIdFindInHyperlink, "&Hyperlink", 22, 27, 56, 10, kTabStop | kGroup},
    {Kind::RadioButton, kIdFindInFileName, "&File Name", 22, 39, 56, 10},
    {Kind::RadioButton, kIdFindInTitle, "&Title", 22, 51, 56, 10},
    {Kind::RadioButton, kIdFindInLabelText, "&Label", 22, 63, 56, 10},
    {Kind::RadioButton, kIdFindInUrl, "&URL", 22, 75, 56, 10},
    {Kind::Text, kIdFindIfLabel, "If:", 86, 28, 12, 8},
    {Kind::Icon, kNoId, "BROKEN_ICON", 100, 23, 12, 12},
    {Kind::CheckBox, kIdFindBroken, "&Broken", 114, 27, 52, 10, kTabStop | kGroup},
    {Kind::Icon, kNoId, "EXTERNAL_ICON", 100, 35, 12, 12},
    {Kind::CheckBox, kIdFindExternal, "&External", 114, 39, 52, 10, kTabStop},
    {Kind::Icon, kNoId, "VIRTUAL_ICON", 100, 47, 12, 12},
    {Kind::CheckBox, kIdFindVirtual, "&Virtual", 114, 51, 52, 10, kTabStop},
    {Kind::CheckBox, kIdFindMatchCase, "&Match Case", 100, 75, 66, 10, kTabStop},
    {Kind::DefPushButton, kIdFindButton, "&Find", 174, 26, 50, 14, kTabStop | kDisabled},
    {Kind::PushButton, IDCANCEL, "&Cancel", 174, 44, 50, 14, kTabStop},
};

// The left column is fixed wording; the two empty texts beside it take the search string and the
// current URL. They end at 58 + 170 = 228, which leaves 7 of the width of 235.
constexpr ControlTemplate kFindProgressControls[] = {
    {Kind::Text, kIdSearchingForLabel, "Searching for:", 7, 7, 50, 8}, {Kind::Text, kIdSearchingFor, "", 58, 7, 170, 8},
    {Kind::Text, kIdProgressUrlLabel, "URL:", 7, 19, 50, 8},           {Kind::Text, kIdProgressUrl, "", 58, 19, 170, 8},
    {Kind::PushButton, IDCANCEL, "Cancel", 92, 34, 50, 14, kTabStop},
};

// Only the first is modal. The progress window leaves kModal out, so it can stay up while the
// search goes on.
constexpr DialogTemplate kFindDialogs[] = {
    {kProgram, kFindNodeDialogId, "", "Find Node", "MS Sans Serif", 8, 231, 93, kModal | kSysMenu | kCentered,
     kFindNodeControls},
    {kProgram, kFindProgressDialogId, "", "Find Node", "MS Sans Serif", 8, 235, 55, kSysMenu | kCentered,
     kFindProgressControls},
};

}  // namespace

// Takes both rows in one call; a third dialog needs just another row.
void RegisterFindDialogs() { RegisterDialogs(kFindDialogs); }

}  // namespace corvane::resources::lumetra
