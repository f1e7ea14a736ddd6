/*
 * Lays out the General, Diagnostics and Activity pages of a node's property sheet and registers
 * them with the sheet's caption. The tables hold only positions, styles and starting texts; the
 * values are empty or placeholders until other code fills them in by control id. The numbers in
 * the control tables are therefore a contract with that code. RegisterPropertyResources hands
 * everything over and also brings in the access control resources.
 */
#include "resources/lumetra_properties.h"

#include "resources/dialog_template.h"
#include "resources/string_table.h"

namespace corvane::resources::lumetra {
namespace {

// Has to match the program name used for Lumetra's other resources, because the dialogs and
// strings here are registered under it.
constexpr std::string_view kProgram = "lumetra";
// Read-only fields stay in the Tab order so that a long URL or title can still be reached,
// scrolled and copied from the keyboard.
constexpr uint32_t kValueEdit = kReadOnly | kTabStop;  // read-only, scrolls sideways, with a border

// Indicator captions sit under their 18 by 20 icons, along the right edge.
// The page is as wide as the Activity page, which sets the sheet's width
// anyway, so that a caption ("Not Verified", "Cycle Errors") fits on its line.
constexpr int kGeneralPageWidth = 239;
// The group boxes end at 5 + 185 = 190, so the indicator column starts 2 to the right of them and
// is 239 - 192 = 47 wide.
constexpr int kIndicatorX = 192, kIndicatorWidth = kGeneralPageWidth - kIndicatorX;
// Centres an icon over its caption: (47 - 18) / 2 is 14 in whole numbers, so icons start at 206
// and end at 224, with 14 free on the left and 15 on the right.
constexpr int kIndicatorIconX = kIndicatorX + (kIndicatorWidth - 18) / 2;
// The reason's line lies below the lowest indicator caption; the page grows by it.
constexpr int kReasonY = 147, kGeneralHeight = 158;

// The indicators start hidden, and each icon has to be shown together with its caption. Broken and
// Not Verified share one place, as do External and Virtual, so at most one of each pair may be
// visible. A caption's id is its icon's plus one, except for External, where icon 1067 goes with
// caption 1062. Labels with an id of their own, such as 1077 for "Title:", can be addressed
// singly; those with kNoId cannot. The size is right-aligned to stay next to "K bytes" whatever
// its length.
constexpr ControlTemplate kGeneralControls[] = {
    {Kind::GroupBox, 1043, "Link Properties", 5, 4, 185, 63},
    {Kind::Text, kNoId, "Hyperlink:", 10, 21, 33, 8},
    {Kind::Edit, 1005, "", 44, 19, 143, 13, kValueEdit},
    {Kind::Text, kNoId, "Label:", 10, 36, 33, 8},
    {Kind::Edit, 1007, "", 44, 34, 143, 13, kValueEdit},
    {Kind::Text, kNoId, "URL:", 10, 51, 33, 8},
    {Kind::Edit, 1009, "", 44, 49, 143, 13, kValueEdit},
    {Kind::GroupBox, 1042, "Document Properties", 5, 70, 185, 69},
    {Kind::Text, 1077, "Title:", 10, 85, 33, 8},
    {Kind::Edit, 1000, "", 44, 83, 143, 13, kValueEdit},
    {Kind::Text, 1079, "File Name:", 10, 100, 33, 8},
    {Kind::Edit, 1016, "", 44, 98, 143, 13, kValueEdit},
    {Kind::Text, 1081, "Type:", 10, 115, 33, 8},
    {Kind::Text, 1015, "", 44, 115, 80, 8},
    {Kind::Text, 1078, "Size:", 126, 115, 17, 8},
    {Kind::Text, 1003, "", 143, 115, 18, 8, kRight},
    {Kind::Text, 1082, "K bytes", 163, 115, 26, 8},
    {Kind::Text, 1080, "Modified:", 10, 126, 33, 8},
    {Kind::Text, 1010, "mm/dd/yy hh:mm", 45, 126, 116, 8},
    {Kind::Icon, 1075, "UNKNOWN_ICON", kIndicatorIconX, 6, 18, 20, kHidden},
    {Kind::Text, 1076, "Unknown Type", kIndicatorX, 27, kIndicatorWidth, 8, kCenter | kHidden},
    {Kind::Icon, 1057, "BROKEN_ICON", kIndicatorIconX, 35, 18, 20, kHidden},
    {Kind::Text, 1058, "Broken", kIndicatorX, 56, kIndicatorWidth, 8, kCenter | kHidden},
    {Kind::Icon, 1059, "NOTVER_ICON", kIndicatorIconX, 35, 18, 20, kHidden},
    {Kind::Text, 1060, "Not Verified", kIndicatorX, 56, kIndicatorWidth, 8, kCenter | kHidden},
    {Kind::Icon, 1071, "INLINED_ICON", kIndicatorIconX, 66, 18, 20, kHidden},
    {Kind::Text, 1072, "Inlined", kIndicatorX, 83, kIndicatorWidth, 8, kCenter | kHidden},
    {Kind::Icon, 1073, "ISMAP_ICON", kIndicatorIconX, 92, 18, 20, kHidden},
    {Kind::Text, 1074, "Mapped", kIndicatorX, 110, kIndicatorWidth, 8, kCenter | kHidden},
    {Kind::Icon, 1067, "EXTERNAL_ICON", kIndicatorIconX, 119, 18, 20, kHidden},
    {Kind::Text, 1062, "External", kIndicatorX, 136, kIndicatorWidth, 8, kCenter | kHidden},
    {Kind::Icon, 1063, "VIRTUAL_ICON", kIndicatorIconX, 119, 18, 20, kHidden},
    {Kind::Text, 1064, "Virtual", kIndicatorX, 136, kIndicatorWidth, 8, kCenter | kHidden},
    // Ours: why the node is Broken or Not Verified, across the page's foot.
    {Kind::Text, 1090, "", 5, kReasonY, kGeneralPageWidth - 10, 8, kHidden},
};

// The headings are separate texts above the list, so the columns of its rows have to line up with
// 8, 25 and 46. The filter ends at 101 + 112 = 213, flush with the list's right edge. Its height
// of 50 takes in the opened drop-down, which is why it reaches past the list's top at 23.
constexpr ControlTemplate kDiagnosticsControls[] = {
    {Kind::ComboBox, kIdDiagnosticsFilter, "", 101, 6, 112, 50, kTabStop | kDropDownList | kVScroll},
    {Kind::Text, kNoId, "Line", 8, 11, 16, 8},
    {Kind::Text, kNoId, "Type", 25, 11, 20, 8},
    {Kind::Text, kNoId, "Message", 46, 11, 40, 8},
    {Kind::ListBox, kIdDiagnosticsList, "", 8, 23, 205, 110, kTabStop | kVScroll | kHScroll},
};

// Here too the headings stand apart from the list and have to be kept in step with the columns of
// its rows.
constexpr ControlTemplate kActivityControls[] = {
    {Kind::Text, kNoId, "Days:", 11, 7, 30, 8},
    {Kind::Edit, kIdActivityDays, "", 43, 5, 28, 12, kTabStop, 15},
    {Kind::Text, kNoId, "Status", 12, 21, 30, 8},
    {Kind::Text, kNoId, "Request Time", 44, 21, 60, 8},
    {Kind::Text, kNoId, " IP Address", 138, 21, 60, 8},
    {Kind::ListBox, kIdActivityList, "", 11, 34, 194, 87, kTabStop | kVScroll | kHScroll | kNoData},
};

// The pages have style 0, without the modal, system menu and centring flags of a dialog that
// stands alone, because the sheet around them supplies the frame. Activity and General are both
// 239 wide and Diagnostics 222; General is the tallest at 158.
constexpr DialogTemplate kPropertyDialogs[] = {
    {kProgram, kActivityPageId, "", "Activity", "MS Sans Serif", 8, 239, 147, 0, kActivityControls},
    {kProgram, kGeneralPageId, "", "General", "MS Sans Serif", 8, kGeneralPageWidth, kGeneralHeight, 0,
     kGeneralControls},
    {kProgram, kDiagnosticsPageId, "", "Diagnostics", "MS Sans Serif", 8, 222, 144, 0, kDiagnosticsControls},
};

// The caption is a format with one %s, so it must be given exactly one string: "index.html" yields
// "Properties for index.html".
constexpr StringEntry kPropertyStrings[] = {
    {kPropertiesCaptionString, "Properties for %s"},
};

}  // namespace

void RegisterPropertyResources() {
  RegisterDialogs(kPropertyDialogs);
  // The Access Control page is not in kPropertyDialogs; its resources come in through this call.
  RegisterAccessResources();
  RegisterStrings(kProgram, kPropertyStrings);
}

}  // namespace corvane::resources::lumetra
