/*
 * Holds the layout of the index builder dialog and the picture it shows, both as constant tables.
 * RegisterResources passes them to the shared dialog and icon registries under kProgram, while
 * IndexDialogTemplate gives the layout directly. The icon control and the icon registration meet
 * through the name kProgramIcon, so the two have to keep using the same one.
 */
#include "resources/icon_table.h"
#include "resources/sorvik_resources.h"

namespace corvane::resources::sorvik {

namespace {

// Shared by the two lists so that they look and behave alike; kSort means a position in a list
// does not tell when an entry was added.
constexpr uint32_t kListStyle = kTabStop | kSort | kNotify | kVScroll | kHScroll;

// The default button has its own id, 1007, and not IDOK, while kIdCancel is 2, the same value as
// IDCANCEL. The lists span x 10 to 109 and 169 to 268, and the four move buttons fit between them
// at 118 to 159, so widening a list means shifting the rest.
constexpr ControlTemplate kIndexControls[] = {
    {Kind::DefPushButton, kIdMakeIndex, "&Make Index", 32, 154, 50, 14, kTabStop},
    {Kind::PushButton, kIdCancel, "&Cancel", 114, 154, 50, 14, kTabStop},
    {Kind::ListBox, kIdExcluded, "", 10, 30, 99, 111, kListStyle},
    {Kind::ListBox, kIdIncluded, "", 169, 30, 99, 111, kListStyle},
    {Kind::PushButton, kIdMoveRight, ">>", 118, 41, 41, 16, kTabStop},
    {Kind::PushButton, kIdAllRight, "All >>", 118, 58, 41, 16, kTabStop},
    {Kind::PushButton, kIdAllLeft, "<< All", 118, 90, 41, 16, kTabStop},
    {Kind::PushButton, kIdMoveLeft, "<<", 118, 107, 41, 16, kTabStop},
    {Kind::Text, kIdExcludedLabel, "Excluded URL Directory Paths", 13, 13, 94, 8, kCenter},
    {Kind::Text, kIdIncludedLabel, "Included URL Directory Paths", 173, 13, 92, 8, kCenter},
    {Kind::Icon, kNoId, kProgramIcon, 131, 11, 18, 20},
    {Kind::PushButton, kIdHelp, "&Help", 196, 154, 50, 14, kTabStop},
};

constexpr DialogTemplate kIndexDialog{kProgram,
                                      kIndexDialogId,
                                      "",
                                      "Sorvik",
                                      "MS Sans Serif",
                                      8,
                                      280,
                                      179,
                                      kModal | kSysMenu | kCentered | kMinimizeBox,
                                      kIndexControls};

// A page of text under a magnifying glass.
constexpr const char* kIconXpm[] = {
    "32 32 7 1",
    ". c None",
    "w c #FFFFFF",
    "k c #000000",
    "g c #808080",
    "b c #000080",
    "c c #C0E0FF",
    "h c #804000",
    "................................",
    "................................",
    "....kkkkkkkkkkkkkkkkkkkk........",
    "....kwwwwwwwwwwwwwwwwwwk........",
    "....kwwwwwwwwwwwwwwwwwwk........",
    "....kwwwwwwwwwwwwwwwwwwk........",
    "....kwwwwwwwwwwwwwwwwwwk........",
    "....kwwggggggggggggggwwk........",
    "....kwwwwwwwwwwwwwwwwwwk........",
    "....kwwwwwwwwwwwwwwwwwwk........",
    "....kwwgggggggggggbbbbbk........",
    "....kwwwwwwwwwwwwbbbbbbb........",
    "....kwwwwwwwwwwwbbcccccbb.......",
    "....kwwggggggggbbcccccccbb......",
    "....kwwwwwwwwwbbcccccccccbb.....",
    "....kwwwwwwwwwbbcccccccccbb.....",
    "....kwwgggggggbbcccccccccbb.....",
    "....kwwwwwwwwwbbcccccccccbb.....",
    "....kwwwwwwwwwbbcccccccccbb.....",
    "....kwwgggggggwbbcccccccbb......",
    "....kwwwwwwwwwwwbbcccccbb.......",
    "....kwwwwwwwwwwwwbbbbbbbhhh.....",
    "....kwwgggggggwwwwbbbbbk.hhh....",
    "....kwwwwwwwwwwwwwwwwwwk..hhh...",
    "....kwwwwwwwwwwwwwwwwwwk...hhh..",
    "....kwwgggggggwwwwwwwwwk....hhh.",
    "....kwwwwwwwwwwwwwwwwwwk.....hhh",
    "....kwwwwwwwwwwwwwwwwwwk......hh",
    "....kwwwwwwwwwwwwwwwwwwk.......h",
    "....kkkkkkkkkkkkkkkkkkkk........",
    "................................",
    "................................",
};

}  // namespace

// Refers to the constant itself, so it is valid before RegisterResources has run.
const DialogTemplate& IndexDialogTemplate() { return kIndexDialog; }

// No guard here: a second call passes the same tables again and relies on the registries to accept
// that. The picture's first string promises 32 by 32 pixels and 7 colours of 1 character, so 7
// colour lines and 32 rows must follow it.
void RegisterResources() {
  RegisterDialog(kIndexDialog);
  RegisterIcon({kProgram, kProgramIcon, kIconXpm});
}

}  // namespace corvane::resources::sorvik
