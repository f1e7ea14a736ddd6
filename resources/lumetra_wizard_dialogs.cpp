/*
 * Lays out two dialogs as constant tables and hands out references to their registered templates.
 * Both accessors go through Registered, which enters the whole set under kProgram at the first
 * call and then looks up the wanted id, so no start-up call is needed. A further dialog needs a
 * control table, an entry in kWizardDialogs and an accessor.
 */
#include "resources/lumetra_wizard_dialogs.h"

#include "resources/lumetra_resources.h"

namespace corvane::resources::lumetra {

namespace {

// The list, its label and the description controls have the same ids in both dialogs. kGroup on
// the first radio button and next on the list box keeps the two radio buttons in one group.
constexpr ControlTemplate kNewDocumentControls[] = {
    {Kind::Text, kIdNotExistText, "The document you selected does not exist.", 7, 7, 236, 8},
    {Kind::RadioButton, kIdAskEditor, "&Ask Editor to Create a New Document", 7, 22, 180, 10, kTabStop | kGroup},
    {Kind::RadioButton, kIdUseWizard, "&Create a New Document Using a Wizard", 7, 35, 180, 10},
    {Kind::Text, kIdWizardLabel, "Wizard", 17, 52, 90, 8},
    {Kind::ListBox, kIdWizardList, "", 17, 62, 100, 66, kTabStop | kSort | kNotify | kVScroll | kGroup},
    {Kind::GroupBox, kIdDescriptionGroup, "Description", 125, 52, 118, 76},
    {Kind::Text, kIdDescriptionText, "None", 131, 64, 106, 60},
    {Kind::DefPushButton, IDOK, "OK", 85, 136, 50, 14, kTabStop | kGroup},
    {Kind::PushButton, IDCANCEL, "Cancel", 139, 136, 50, 14, kTabStop},
    {Kind::PushButton, kIdHelp, "&Help", 193, 136, 50, 14, kTabStop},
};

constexpr ControlTemplate kSelectWizardControls[] = {
    {Kind::Text, kIdWizardLabel, "Wizard", 7, 7, 100, 8},
    {Kind::ListBox, kIdWizardList, "", 7, 17, 100, 80, kTabStop | kSort | kNotify | kVScroll},
    {Kind::GroupBox, kIdDescriptionGroup, "Description", 115, 7, 118, 90},
    {Kind::Text, kIdDescriptionText, "None", 121, 19, 106, 74},
    {Kind::DefPushButton, IDOK, "OK", 75, 105, 50, 14, kTabStop | kGroup},
    {Kind::PushButton, IDCANCEL, "Cancel", 129, 105, 50, 14, kTabStop},
    {Kind::PushButton, kIdHelp, "Help", 183, 105, 50, 14, kTabStop},
};

constexpr DialogTemplate kWizardDialogs[] = {
    {kProgram, kNewDocumentDialogId, "", "New Document", "MS Sans Serif", 8, 250, 157, kModal | kSysMenu | kCentered,
     kNewDocumentControls},
    {kProgram, kSelectWizardDialogId, "", "Select Wizard", "MS Sans Serif", 8, 240, 126, kModal | kSysMenu | kCentered,
     kSelectWizardControls},
};

const DialogTemplate& Registered(int id) {
  // A static local is initialised once, even when threads race here. The id must be one from
  // kWizardDialogs, since the lookup result is dereferenced untested.
  static const bool registered = [] {
    RegisterDialogs(kWizardDialogs);
    return true;
  }();
  (void)registered;
  return *FindDialog(kProgram, id);
}

}  // namespace

const DialogTemplate& NewDocumentTemplate() { return Registered(kNewDocumentDialogId); }
const DialogTemplate& SelectWizardTemplate() { return Registered(kSelectWizardDialogId); }

}  // namespace corvane::resources::lumetra
