/*
 * Keeps the layouts of Horlo's dialogs and its two pictures as constant tables and hands them to
 * the shared registries. The control tables come first; the dialog table then joins each of them
 * to a name, a title, a font, a size and a style, and the accessors return rows of that table by
 * position. RegisterResources passes on the same rows together with the icon tables, so both
 * routes lead to the same descriptions. Nothing here changes at run time: a control with an id and
 * an empty text is a place for running code to fill.
 */
#include "resources/horlo_resources.h"
#include "resources/icon_table.h"

namespace corvane::resources::horlo {

namespace {

// Not centred on their owner: Horlo's main window is an icon, and the program
// places these in the middle of the screen itself.
constexpr uint32_t kModalStyle = kModal | kSysMenu;

// The clock and the count start empty but have ids, so code can write to them, while the fixed
// caption has kNoId. The four numbers after the text are x, y, width and height. Clock, list and
// Done button end on the same edge, 210 (72 + 138, 4 + 206, 170 + 40), which leaves a margin of 4
// in a dialog 214 wide. Done carries kIdOk and is the default button; this dialog has no Cancel
// button.
constexpr ControlTemplate kTaskListControls[] = {
    {Kind::Text, kNoId, "Current task queue:", 4, 4, 66, 8},
    {Kind::Text, kIdTaskClock, "", 72, 4, 138, 8, kRight},
    {Kind::ListBox, kIdTaskList, "", 4, 14, 206, 72, kTabStop | kNotify | kVScroll | kDisableNoScroll},
    {Kind::Text, kIdTaskCount, "", 2, 80, 208, 8, kCenter},
    {Kind::PushButton, kIdTaskAdd, "&Add...", 4, 100, 40, 14, kTabStop},
    {Kind::PushButton, kIdTaskDelete, "&Delete", 48, 100, 40, 14, kTabStop},
    {Kind::DefPushButton, kIdOk, "Do&ne", 170, 100, 40, 14, kTabStop},
};

// A day or month box holds its mask bit in its id: take away the base and the bit is left.
// Wednesday is weekday 3, so 4096 + 8 = 4104; September is month 8, so 8192 + 256 = 8448. Sunday
// and Wednesday together make 1 + 8 = 9. kGroup opens a run of controls that lasts until the next
// kGroup, which is why Browse and Add carry it: they close the radio runs above them. Minimized,
// Default and Maximized have ids 428, 427 and 429, so screen order is not id order. No button here
// is a default one.
constexpr ControlTemplate kAddTaskControls[] = {
    {Kind::Text, kNoId, "&Task title:", 8, 6, 100, 8},
    {Kind::Edit, 401, "", 6, 16, 102, 12, kTabStop, 254},
    {Kind::Text, kNoId, "Meta tasks", 112, 6, 86, 8},
    {Kind::ComboBox, kIdMetaTasks, "", 112, 16, 84, 58, kTabStop | kDropDownList | kVScroll},
    {Kind::Text, kNoId, "&Command:", 6, 32, 188, 8},
    {Kind::Edit, 402, "", 6, 42, 190, 12, kTabStop, 254},
    {Kind::RadioButton, kIdShowMinimized, "Minimi&zed", 6, 60, 48, 10, kTabStop | kGroup},
    {Kind::RadioButton, kIdShowDefault, "De&fault", 56, 60, 40, 10},
    {Kind::RadioButton, kIdShowMaximized, "Ma&ximized", 98, 60, 50, 10},
    {Kind::PushButton, kIdBrowse, "&Browse...", 156, 58, 40, 14, kTabStop | kGroup},
    {Kind::EtchedLine, kNoId, "", 6, 76, 190, 4},
    {Kind::Text, kNoId, "T&ime:", 12, 82, 19, 8},
    {Kind::Edit, 433, "", 6, 92, 14, 12, kTabStop},
    {Kind::Edit, 434, "", 22, 92, 14, 12, kTabStop},
    {Kind::Text, kNoId, "Da&y:", 50, 82, 20, 8},
    {Kind::Edit, 435, "", 50, 92, 16, 12, kTabStop},
    {Kind::CheckBox, kIdOneShot, "One-s&hot task", 80, 92, 58, 10, kTabStop},
    {Kind::GroupBox, kIdDaysGroup, "&Days", 6, 108, 60, 88},
    {Kind::CheckBox, 4097, "Sunday", 12, 122, 48, 10, kTabStop | kGroup},
    {Kind::CheckBox, 4098, "Monday", 12, 132, 48, 10, kTabStop},
    {Kind::CheckBox, 4100, "Tuesday", 12, 142, 48, 10, kTabStop},
    {Kind::CheckBox, 4104, "Wednesday", 12, 152, 48, 10, kTabStop},
    {Kind::CheckBox, 4112, "Thursday", 12, 162, 48, 10, kTabStop},
    {Kind::CheckBox, 4128, "Friday", 12, 172, 48, 10, kTabStop},
    {Kind::CheckBox, 4160, "Saturday", 12, 182, 48, 10, kTabStop},
    {Kind::GroupBox, kIdMonthsGroup, "&Months", 70, 108, 75, 88},
    {Kind::CheckBox, 8193, "Jan", 80, 130, 30, 10, kTabStop | kGroup},
    {Kind::CheckBox, 8194, "Feb", 80, 140, 30, 10, kTabStop},
    {Kind::CheckBox, 8196, "Mar", 80, 150, 30, 10, kTabStop},
    {Kind::CheckBox, 8200, "Apr", 80, 160, 30, 10, kTabStop},
    {Kind::CheckBox, 8208, "May", 80, 170, 30, 10, kTabStop},
    {Kind::CheckBox, 8224, "Jun", 80, 180, 30, 10, kTabStop},
    {Kind::CheckBox, 8256, "Jul", 116, 130, 26, 10, kTabStop},
    {Kind::CheckBox, 8320, "Aug", 116, 140, 26, 10, kTabStop},
    {Kind::CheckBox, 8448, "Sep", 116, 150, 26, 10, kTabStop},
    {Kind::CheckBox, 8704, "Oct", 116, 160, 26, 10, kTabStop},
    {Kind::CheckBox, 9216, "Nov", 116, 170, 26, 10, kTabStop},
    {Kind::CheckBox, 10240, "Dec", 116, 180, 26, 10, kTabStop},
    {Kind::RadioButton, 206, "As &shown", 152, 86, 46, 10, kTabStop | kGroup},
    {Kind::RadioButton, 207, "&Hourly", 152, 96, 46, 10},
    {Kind::RadioButton, 208, "Dai&ly", 152, 106, 46, 10},
    {Kind::RadioButton, 209, "&Weekly", 152, 116, 46, 10},
    {Kind::RadioButton, 210, "Mo&nthly", 152, 126, 46, 10},
    {Kind::PushButton, kIdAddAnother, "&Add", 156, 142, 40, 14, kTabStop | kGroup},
    {Kind::PushButton, kIdOk, "&Ok", 156, 160, 40, 14, kTabStop},
    {Kind::PushButton, kIdCancel, "&Cancel", 156, 178, 40, 14, kTabStop},
};

// Two radio runs meet here with neighbouring ids, 203 to 205 and 206 to 210. The kGroup on 206
// keeps them apart; without it, choosing a period would clear the error choice. The kGroup on
// System logging closes the second run. The period ids are the same as in the Add task dialog and
// in the same order, so an id less 206 gives the same index in both: Daily is 208 - 206 = 2.
constexpr ControlTemplate kOptionsControls[] = {
    {Kind::GroupBox, kNoId, "Logging", 6, 0, 100, 50},
    {Kind::CheckBox, kIdLogging, "&Log transactions", 10, 14, 90, 10, kTabStop},
    {Kind::Edit, kIdLogFileName, "", 10, 30, 90, 12, kTabStop, 254},
    {Kind::GroupBox, kNoId, "Error Reporting", 110, 0, 65, 50},
    {Kind::RadioButton, 203, "L&oud", 115, 15, 50, 10, kTabStop | kGroup},
    {Kind::RadioButton, 204, "&Soft", 115, 25, 50, 10},
    {Kind::RadioButton, 205, "O&ff", 115, 35, 50, 10},
    {Kind::GroupBox, kNoId, "Default Period", 6, 54, 58, 68},
    {Kind::RadioButton, 206, "&As specified", 10, 66, 52, 10, kTabStop | kGroup},
    {Kind::RadioButton, 207, "&Hourly", 10, 76, 52, 10},
    {Kind::RadioButton, 208, "&Daily", 10, 86, 52, 10},
    {Kind::RadioButton, 209, "&Weekly", 10, 96, 52, 10},
    {Kind::RadioButton, 210, "&Monthly", 10, 106, 52, 10},
    {Kind::CheckBox, kIdSysLogging, "S&ystem logging", 68, 66, 70, 10, kTabStop | kGroup},
    {Kind::CheckBox, kIdWarning, "Suspicious e&xtention warning", 68, 78, 107, 10, kTabStop},
    {Kind::DefPushButton, kIdOk, "&Ok", 76, 108, 40, 14, kTabStop},
    {Kind::PushButton, kIdCancel, "&Cancel", 126, 108, 40, 14, kTabStop},
};

// For an Icon control the text field holds the name of a picture and not a caption. It must stay
// the name under which RegisterResources registers the clock face, or the generic application icon
// is drawn instead. The line breaks inside the version text are part of the layout: three lines
// share a height of 34.
constexpr ControlTemplate kAboutControls[] = {
    {Kind::Icon, kNoId, kAppIcon, 20, 10, 18, 20},
    {Kind::Text, kNoId, "Version 1.0\nHorlo, the task scheduler\nof the Corvane webmaster tools", 46, 4, 114, 34,
     kCenter},
    {Kind::EtchedLine, kNoId, "", 5, 40, 155, 4},
    {Kind::Text, kNoId, "Runs programs and meta tasks at the times you set, and keeps a log of what it did.", 10, 50,
     145, 22},
    {Kind::Text, kNoId, "Horlo reads and writes HORLO.INI and nothing else of your settings.", 10, 74, 145, 22},
    {Kind::DefPushButton, kIdOk, "&Ok", 110, 100, 40, 20, kTabStop},
    {Kind::Text, kNoId, "Free to use and to pass on.", 10, 120, 98, 10},
};

// Cancel is the sole button and also the default one, so Enter stops the printing just as a click
// does. The file name starts empty and gets a height of 16, twice that of the caption above it,
// which leaves room for a long path to wrap.
constexpr ControlTemplate kPrintCancelControls[] = {
    {Kind::Text, kNoId, "Printing log file:", 10, 6, 140, 8, kCenter},
    {Kind::Text, kIdPrintFile, "", 10, 18, 140, 16, kCenter},
    {Kind::DefPushButton, kIdCancel, "&Cancel", 60, 40, 40, 14, kTabStop},
};

// The accessors below pick these rows by index, so a new row belongs at the end, and moving one
// means changing its accessor too. The zero is the numeric id: these dialogs are known by name,
// and the number stays unused. The printing window differs in style: it lacks kModal, so showing
// it need not hold up the work it reports on, and it asks for kCentered, which the other four
// leave out.
constexpr DialogTemplate kDialogs[] = {
    {kProgram, 0, kTaskListDialog, "Horlo Tasks", "Helv", 8, 214, 124, kModalStyle, kTaskListControls},
    {kProgram, 0, kAddTaskDialog, "Add task", "Helv", 8, 203, 202, kModalStyle, kAddTaskControls},
    {kProgram, 0, kOptionsDialog, "Horlo Options", "Helv", 8, 180, 128, kModalStyle, kOptionsControls},
    {kProgram, 0, kAboutDialog, "About Horlo", "system", 10, 165, 132, kModalStyle, kAboutControls},
    {kProgram, 0, kPrintCancelDialog, "Horlo", "Helv", 8, 160, 60, kSysMenu | kCentered, kPrintCancelControls},
};

// A clock face: the scheduler at work.
constexpr const char* kAppIconXpm[] = {
    "32 32 5 1",
    ". c None",
    "k c #000000",
    "w c #FFFFFF",
    "r c #C00000",
    "b c #000080",
    "................................",
    "...........kkkkkkkkkk...........",
    ".........kkwwwwwwwwwwkk.........",
    ".......kkwwwwwwkwwwwwwwkk.......",
    "......kwwwwwwwwkwwwwwwwwwk......",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    "....kwwwkwwwwwwwwwwwwwwkwwwk....",
    "...kwwwwwwwwwwwwwwwwwwwwwwwwk...",
    "...kwwwwwwwwwwwbwwwwwwwwwwwwk...",
    "..kwwwwwwwwwwwwbwwwwwwwwwwwwwk..",
    "..kwwwwwwwwwwwwbwwwwwwwwwwwwwk..",
    "..kwwwwwwwwwwwwbwwwwwwwwwwwwwk..",
    ".kwwwwwwwwwwwwwbwwwwwwwwwwwwwwk.",
    ".kwwwwwwwwwwwwwbwwwwwwwwwwwwwwk.",
    ".kwkwwwwwwwwwwwbwwwwwwwwwwwwkwk.",
    ".kwwwwwwwwwwwwkbbbbbbbbbwwwwwwk.",
    ".kwwwwwwwwwwwwwrwwwwwwwwwwwwwwk.",
    ".kwwwwwwwwwwwwwwrwwwwwwwwwwwwwk.",
    "..kwwwwwwwwwwwwwwrwwwwwwwwwwwk..",
    "..kwwwwwwwwwwwwwwwrwwwwwwwwwwk..",
    "..kwwwwwwwwwwwwwwwwrwwwwwwwwwk..",
    "...kwwwwwwwwwwwwwwwwrwwwwwwwk...",
    "...kwwwwwwwwwwwwwwwwwwwwwwwwk...",
    "....kwwwkwwwwwwwwwwwwwwkwwwk....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    "......kwwwwwwwwkwwwwwwwwwk......",
    ".......kkwwwwwwkwwwwwwwkk.......",
    ".........kkwwwwwwwwwwkk.........",
    "...........kkkkkkkkkk...........",
    "................................",
    "................................",
    "................................",
};

// A page of log lines.
constexpr const char* kLogIconXpm[] = {
    "32 32 4 1",
    ". c None",
    "k c #000000",
    "w c #FFFFFF",
    "g c #808080",
    "................................",
    "......kkkkkkkkkkkkkkkkkk........",
    "......kwwwwwwwwwwwwwwwwkk.......",
    "......kwwwwwwwwwwwwwwwwkwk......",
    "......kwggggwgggggggwwwkkkk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kwggggwgggggggggwwwwk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kwggggwgggggwwwwwwwwk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kwggggwggggggggggwwwk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kwggggwgggggggwwwwwwk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kwggggwgggggggggggwwk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kwggggwggggwwwwwwwwwk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kwggggwgggggggggwwwwk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kwggggwgggggggwwwwwwk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kwggggwggggggggggwwwk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kwggggwgggggwwwwwwwwk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kwwwwwwwwwwwwwwwwwwwk.....",
    "......kkkkkkkkkkkkkkkkkkkkk.....",
    "................................",
    "................................",
    "................................",
    "................................",
};

}  // namespace

// The index is the row's place in kDialogs and must follow it. The reference is to constant data
// that lives as long as the program, so callers may keep it and must not free it; it can be had
// before RegisterResources has run.
const DialogTemplate& TaskListTemplate() { return kDialogs[0]; }
const DialogTemplate& AddTaskTemplate() { return kDialogs[1]; }
const DialogTemplate& OptionsTemplate() { return kDialogs[2]; }
const DialogTemplate& AboutTemplate() { return kDialogs[3]; }
const DialogTemplate& PrintCancelTemplate() { return kDialogs[4]; }

// Callers find the pictures by program and name, so this has to run before a dialog or window asks
// for one.
void RegisterResources() {
  // The whole array goes in at once, so a row added to kDialogs is registered without a change
  // here.
  RegisterDialogs(kDialogs);
  RegisterIcon({kProgram, kAppIcon, kAppIconXpm});
  // None of the five dialogs shows this picture; code that wants it has to ask for it by name.
  RegisterIcon({kProgram, kLogIcon, kLogIconXpm});
}

}  // namespace corvane::resources::horlo
