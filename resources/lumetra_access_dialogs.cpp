/*
 * Lays out the access page and the three dialogs that go with it: new path, available users and
 * new class. The control tables feed one array of templates, and RegisterAccessResources hands
 * that array to the shared registry in a single call. Lists and several captions start empty and
 * are reached through their ids. The small dialogs end with IDOK or IDCANCEL, whatever the
 * button's caption says.
 */
#include "resources/dialog_template.h"
#include "resources/lumetra_properties.h"
#include "resources/standard_ids.h"

namespace corvane::resources::lumetra {
namespace {

// Part of the key under which the dialogs are registered, so it has to match the program name used
// in a lookup.
constexpr std::string_view kProgram = "lumetra";
// Scrolled sideways too: a domain name or a user is often wider than the list.
constexpr uint32_t kClassList = kTabStop | kSort | kNotify | kVScroll | kHScroll;

// The upper and lower class lists are named for their place, and their captions start empty, so
// the meaning of each has to be written in at run time. The doubled ampersand in the group title
// shows as a single one; a lone one would mark a shortcut letter. No later control has kGroup, so
// another radio button added further down would join the Deny and Allow pair.
constexpr ControlTemplate kAccessControls[] = {
    {Kind::Text, 1018, "URL Path:", 8, 5, 36, 8},
    {Kind::ComboBox, kIdAccessPath, "", 45, 3, 118, 80, kTabStop | kDropDownList | kSort | kVScroll},
    {Kind::PushButton, kIdAccessNewPath, "New...", 165, 2, 26, 14, kTabStop},
    {Kind::PushButton, kIdAccessDeletePath, "Delete", 193, 2, 28, 14, kTabStop},
    {Kind::GroupBox, 1019, "Authorized Users && Groups", 5, 17, 111, 120},
    {Kind::Text, kIdAccessRealm, "Realm: ", 15, 31, 95, 8},
    {Kind::ListBox, kIdAccessUsers, "", 12, 44, 95, 57, kClassList},
    {Kind::Text, 1022, "Groups are enclosed in []", 16, 102, 90, 8},
    {Kind::PushButton, kIdAccessRemoveUser, "Remove", 12, 118, 44, 14, kTabStop},
    {Kind::PushButton, kIdAccessAddUser, "Add...", 63, 118, 44, 14, kTabStop},
    {Kind::GroupBox, 1023, "Class Restrictions", 126, 17, 93, 120},
    {Kind::RadioButton, kIdAccessDenyFirst, "Deny, then Allow", 134, 27, 80, 10, kTabStop | kGroup},
    {Kind::RadioButton, kIdAccessAllowFirst, "Allow, then Deny", 134, 37, 80, 10},
    {Kind::Text, kIdAccessUpperCaption, "", 134, 47, 80, 8},
    {Kind::ListBox, kIdAccessUpperList, "", 134, 57, 79, 24, kClassList},
    {Kind::Text, kIdAccessLowerCaption, "", 132, 82, 82, 8},
    {Kind::ListBox, kIdAccessLowerList, "", 134, 94, 79, 24, kClassList},
    {Kind::PushButton, kIdAccessDeleteClass, "Delete", 134, 120, 36, 14, kTabStop},
    {Kind::PushButton, kIdAccessNewClass, "New...", 177, 120, 36, 14, kTabStop},
};

// Both boxes are kDropDownList, so a value can be picked but not typed. Their height of 80
// includes the opened list, which is why 35 + 80 = 115 may exceed the dialog's height of 63.
constexpr ControlTemplate kNewPathControls[] = {
    {Kind::Text, kNoId, "URL Path:", 6, 10, 36, 8},
    {Kind::ComboBox, kIdNewPathPath, "", 43, 8, 132, 80, kTabStop | kDropDownList | kSort | kVScroll},
    {Kind::Text, kNoId, "Realm:", 6, 37, 36, 8},
    {Kind::ComboBox, kIdNewPathRealm, "", 44, 35, 77, 80, kTabStop | kDropDownList | kSort | kVScroll},
    {Kind::DefPushButton, IDOK, "OK", 139, 26, 36, 14, kTabStop},
    {Kind::PushButton, IDCANCEL, "Cancel", 139, 43, 36, 14, kTabStop},
};

// Leaves out kSort, unlike the user list on the page, so the order of filling is kept. The button
// reading Add returns IDOK.
constexpr ControlTemplate kAvailableUsersControls[] = {
    {Kind::ListBox, kIdAvailableUsers, "", 12, 9, 95, 57, kTabStop | kNotify | kVScroll | kHScroll},
    {Kind::Text, kNoId, "Groups are enclosed in []", 16, 67, 90, 8},
    {Kind::DefPushButton, IDOK, "Add", 12, 83, 44, 14, kTabStop},
    {Kind::PushButton, IDCANCEL, "Cancel", 63, 83, 44, 14, kTabStop},
};

// The hint is split into two Text controls, which fixes where its line breaks.
constexpr ControlTemplate kNewClassControls[] = {
    {Kind::Text, kNoId, "Class:", 4, 9, 20, 8},
    {Kind::Edit, kIdNewClassText, "", 25, 7, 98, 13, kTabStop},
    {Kind::Text, kNoId, "This can be a (partial) domain name, a", 6, 25, 120, 8},
    {Kind::Text, kNoId, "(partial) IP Address, or \"all\".", 6, 35, 120, 8},
    {Kind::DefPushButton, IDOK, "OK", 130, 6, 50, 14, kTabStop},
    {Kind::PushButton, IDCANCEL, "Cancel", 130, 23, 50, 14, kTabStop},
};

// The page has style 0, with no modal flag and no system menu of its own; the other three share
// one modal style.
constexpr DialogTemplate kAccessDialogs[] = {
    {kProgram, kAccessPageId, "", "Access", "MS Sans Serif", 8, 228, 144, 0, kAccessControls},
    {kProgram, kNewPathDialogId, "", "New Protected Path", "MS Sans Serif", 8, 181, 63, kModal | kSysMenu | kCentered,
     kNewPathControls},
    {kProgram, kAvailableUsersDialogId, "", "Available Users & Groups", "MS Sans Serif", 8, 118, 107,
     kModal | kSysMenu | kCentered, kAvailableUsersControls},
    {kProgram, kNewClassDialogId, "", "New Class", "MS Sans Serif", 8, 186, 51, kModal | kSysMenu | kCentered,
     kNewClassControls},
};

}  // namespace

void RegisterAccessResources() { RegisterDialogs(kAccessDialogs); }

}  // namespace corvane::resources::lumetra
