/*
 * Describes Kestrin's two dialogs and its program icon as constant tables, and passes them to the
 * shared registries. Each dialog is a control table plus a template that points to it; an accessor
 * returns the template itself, and RegisterResources registers the same object. Dialogs go by
 * number here and leave the name empty, while the icon's number is written as text, because icons
 * are looked up by name. Control ids need to be unique within one dialog only: 1001 and 1002 occur
 * in both, with different meanings.
 */
#include "resources/icon_table.h"
#include "resources/kestrin_resources.h"

namespace corvane::resources::kestrin {

namespace {

// Shared by the wizard's three single-line fields, where Enter is left to the default button.
constexpr uint32_t kFieldStyle = kTabStop;
// kWantReturn lets Enter start a new line in the description. Without it the key would press the
// default button, Add, in the middle of the text.
constexpr uint32_t kDescriptionStyle = kTabStop | kMultiLine | kVScroll | kWantReturn;

// A caption with a marked letter stands directly before the field it serves, because Alt and that
// letter move on from the caption to the next control; keep such pairs together. The eleven marked
// letters are all different, and Cancel has none, since C belongs to Change. The item list has no
// kSort, so entries stay in the order in which they are put in.
constexpr ControlTemplate kWizardControls[] = {
    {Kind::Icon, kNoId, kProgramIcon, 8, 6, 20, 20},
    {Kind::Text, kNoId, "Fill in the blanks to create your What's New Page", 36, 13, 200, 8},
    {Kind::Text, kNoId, "What's New &item", 8, 32, 180, 8},
    {Kind::Edit, kIdItemText, "", 8, 42, 180, 12, kFieldStyle, kFieldChars},
    {Kind::Text, kNoId, "HRE&F of What's New item", 8, 60, 180, 8},
    {Kind::Edit, kIdItemHref, "", 8, 70, 134, 12, kFieldStyle, kFieldChars},
    {Kind::PushButton, kIdBrowse, "B&rowse...", 146, 69, 42, 14, kTabStop},
    {Kind::Text, kNoId, "Brief &description of What's New item", 8, 88, 180, 8},
    {Kind::Edit, kIdItemDescription, "", 8, 98, 180, 42, kDescriptionStyle, kFieldChars},
    {Kind::Text, kNoId, "Da&te", 8, 146, 180, 8},
    {Kind::Edit, kIdItemDate, "", 8, 156, 180, 12, kFieldStyle, kFieldChars},
    {Kind::ListBox, kIdItemList, "", 198, 32, 124, 138, kTabStop | kNotify | kVScroll | kHScroll},
    {Kind::PushButton, kIdNewItem, "&New Item", 8, 178, 42, 14, kTabStop},
    {Kind::DefPushButton, kIdAdd, "&Add", 54, 178, 42, 14, kTabStop},
    {Kind::PushButton, kIdDelete, "De&lete", 100, 178, 42, 14, kTabStop},
    {Kind::PushButton, kIdChange, "&Change", 146, 178, 42, 14, kTabStop},
    {Kind::PushButton, kIdBuildIt, "&Build It", 198, 178, 38, 14, kTabStop},
    {Kind::PushButton, kIdCancel, "Cancel", 241, 178, 38, 14, kTabStop},
    {Kind::PushButton, kIdHelp, "&Help", 284, 178, 38, 14, kTabStop},
};

// This is the one template of the two with kMinimizeBox. The size leaves a margin of 8 past the
// outermost controls: 322 + 8 = 330 across and 192 + 8 = 200 down.
constexpr DialogTemplate kWizardDialog{kProgram,
                                       kWizardDialogId,
                                       "",
                                       "What's New Wizard",
                                       "MS Sans Serif",
                                       8,
                                       330,
                                       200,
                                       kModal | kSysMenu | kCentered | kMinimizeBox,
                                       kWizardControls};

// kSimple keeps the combo box's list open below its edit field, so its height of 112 covers both,
// and it ends level with the folder list at 16 + 112 = 128. A name can be typed as well as picked.
// Both lists are sorted, unlike the wizard's.
constexpr ControlTemplate kChooseHrefControls[] = {
    {Kind::Text, kNoId, "HREF 'DIrectory'", 8, 6, 124, 8},
    {Kind::ListBox, kIdFolderList, "", 8, 16, 124, 112, kTabStop | kSort | kNotify | kVScroll | kHScroll},
    {Kind::Text, kNoId, "HREF 'Filename'", 140, 6, 92, 8},
    {Kind::ComboBox, kIdFileName, "", 140, 16, 92, 112, kTabStop | kSimple | kSort | kVScroll},
    {Kind::DefPushButton, kIdOk, "OK", 64, 134, 50, 14, kTabStop},
    {Kind::PushButton, kIdCancel, "Cancel", 126, 134, 50, 14, kTabStop},
};

// Its control ids overlap with the wizard's, so a control must be looked up in the dialog it
// belongs to.
constexpr DialogTemplate kChooseHrefDialog{kProgram,
                                           kChooseHrefDialogId,
                                           "",
                                           "Choose Local HREF",
                                           "MS Sans Serif",
                                           8,
                                           240,
                                           156,
                                           kModal | kSysMenu | kCentered,
                                           kChooseHrefControls};

// A news sheet with a red "new" star in its corner.
constexpr const char* kIconXpm[] = {
    "32 32 6 1",
    ". c None",
    "w c #FFFFFF",
    "k c #000000",
    "g c #808080",
    "r c #E00000",
    "y c #FFE000",
    "................................",
    "...................r............",
    "..................rrr...........",
    "...kkkkkkkkkkkkkkrryrrkk........",
    "...kwwwwwwwwwwwrrryyyrrr........",
    "...kwwwwwwwwwwwwrryyyrr.........",
    "...kwwkkkkkkkwwwwrryrrw.........",
    "...kwwkkkkkkkwwwwrrwrrk.........",
    "...kwwwwwwwwwwwwwrwwwrk.........",
    "...kwwgggggggggggggwwwk.........",
    "...kwwwwwwwwwwwwwwwwwwk.........",
    "...kwwgggggggwwgggggwwk.........",
    "...kwwwwwwwwwwwwwwwwwwk.........",
    "...kwwgggggggwwgggggwwk.........",
    "...kwwwwwwwwwwwwwwwwwwk.........",
    "...kwwgggggggwwgggggwwk.........",
    "...kwwwwwwwwwwwwwwwwwwk.........",
    "...kwwgggggggwwgggggwwk.........",
    "...kwwwwwwwwwwwwwwwwwwk.........",
    "...kwwgggggggwwgggggwwk.........",
    "...kwwwwwwwwwwwwwwwwwwk.........",
    "...kwwgggggggwwgggggwwk.........",
    "...kwwwwwwwwwwwwwwwwwwk.........",
    "...kwwgggggggwwgggggwwk.........",
    "...kwwwwwwwwwwwwwwwwwwk.........",
    "...kwwgggggggwwgggggwwk.........",
    "...kwwwwwwwwwwwwwwwwwwk.........",
    "...kkkkkkkkkkkkkkkkkkkk.........",
    "................................",
    "................................",
    "................................",
    "................................",
};

}  // namespace

// Hands out the constant object itself, not a copy; it stays valid for the whole run and needs no
// registration first.
const DialogTemplate& WizardDialogTemplate() { return kWizardDialog; }
const DialogTemplate& ChooseHrefDialogTemplate() { return kChooseHrefDialog; }

void RegisterResources() {
  RegisterDialog(kWizardDialog);
  RegisterDialog(kChooseHrefDialog);
  // The wizard's Icon control holds just this name, so both must use kProgramIcon. If they differ,
  // the generic application icon appears.
  RegisterIcon({kProgram, kProgramIcon, kIconXpm});
}

}  // namespace corvane::resources::kestrin
