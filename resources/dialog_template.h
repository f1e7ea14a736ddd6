// Dialog templates as plain tables (no Qt here). A program's dialogs live in a
// file of its own, e.g. resources/sorvik_dialogs.cpp:
//
//   namespace corvane::resources {
//   constexpr ControlTemplate kIndexControls[] = {
//     {Kind::DefPushButton, 1007, "&Make Index", 32, 154, 50, 14, kTabStop},
//     {Kind::ListBox, 1000, "", 10, 30, 99, 111,
//      kTabStop | kSort | kNotify | kVScroll | kHScroll},
//     {Kind::Text, kNoId, "Excluded URL Directory Paths", 13, 13, 94, 8, kCenter},
//     {Kind::Icon, kNoId, "128", 131, 11, 18, 20},
//   };
//   constexpr DialogTemplate kIndexDialog{"sorvik", 102, "", "Sorvik", "MS Sans Serif", 8,
//                                         280, 179, kModal | kSysMenu | kCentered,
//                                         kIndexControls};
//   }
//
// Positions and sizes are dialog units; ui::CDialog turns them into pixels from
// the dialog font. Controls keep table order, which is also the tab order and
// decides radio groups: a group starts at a radio button with kGroup or at
// the first radio button after a control of another kind. Register a
// program's tables once at start (RegisterDialog) to find them by (program, id)
// or by resource name; ui::CDialog also takes a template directly.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::resources {

// The id of controls the code never addresses (IDC_STATIC).
inline constexpr int kNoId = -1;

enum class Kind : uint8_t {
  PushButton,
  DefPushButton,
  GroupBox,
  Text,         // static text; alignment by kLeft (default), kCenter, kRight
  Edit,         // single line unless kMultiLine
  ListBox,      // single selection
  ComboBox,     // kDropDownList (default), kDropDown (editable) or kSimple (edit over a list)
  CheckBox,     // toggles itself when clicked
  RadioButton,  // checks itself and clears the others of its group
  Icon,         // text: the icon resource name ("128", "icnAppIcon")
  EtchedLine,   // a sunken horizontal rule
  ScrollBar,    // horizontal unless kVertical
};

// Style flags. Bits shared by all controls:
inline constexpr uint32_t kTabStop = 1u << 0;
inline constexpr uint32_t kDisabled = 1u << 1;
inline constexpr uint32_t kGroup = 1u << 2;  // starts a radio group / tab group
inline constexpr uint32_t kHidden = 1u << 3;
inline constexpr uint32_t kVScroll = 1u << 4;  // list boxes, multi-line edits
inline constexpr uint32_t kHScroll = 1u << 5;  // list boxes
// The bits from 8 up mean something for one kind only.
// Text:
inline constexpr uint32_t kLeft = 0;
inline constexpr uint32_t kCenter = 1u << 8;
inline constexpr uint32_t kRight = 1u << 9;
// Edit:
inline constexpr uint32_t kMultiLine = 1u << 8;
inline constexpr uint32_t kReadOnly = 1u << 9;
inline constexpr uint32_t kWantReturn = 1u << 10;  // Enter makes a new line (multi-line)
// List box and combo box:
inline constexpr uint32_t kSort = 1u << 8;
inline constexpr uint32_t kNotify = 1u << 9;            // list boxes: report selection changes and double-clicks
inline constexpr uint32_t kOwnerDraw = 1u << 10;        // the program paints the rows
inline constexpr uint32_t kDisableNoScroll = 1u << 11;  // vertical scroll bar always shown
inline constexpr uint32_t kDropDownList = 0;            // combo box kinds
inline constexpr uint32_t kDropDown = 1u << 12;
inline constexpr uint32_t kSimple = 1u << 13;
// List box: the rows come from a model the dialog sets, none are kept as strings.
inline constexpr uint32_t kNoData = 1u << 14;
// Scroll bar:
inline constexpr uint32_t kVertical = 1u << 8;

struct ControlTemplate {
  Kind kind;
  int id;
  std::string_view text;
  int x, y, cx, cy;
  uint32_t style = 0;
  int maxLength = 0;  // edits: characters the user may type; 0 = no limit
};

// Dialog style bits.
inline constexpr uint32_t kModal = 1u << 0;
inline constexpr uint32_t kSysMenu = 1u << 1;
inline constexpr uint32_t kCentered = 1u << 2;
inline constexpr uint32_t kMinimizeBox = 1u << 3;

struct DialogTemplate {
  std::string_view program;  // "sorvik", "kestrin", "horlo", "lumetra"
  int id;                    // numeric resource id; 0 when known by name only
  std::string_view name;     // resource name ("DLGTASKLIST"); may be empty
  std::string_view caption;
  std::string_view fontName;
  int pointSize;
  int cx, cy;  // client area, dialog units
  uint32_t style;
  std::span<const ControlTemplate> controls;

  // The control with this id, or nullptr (kNoId never matches).
  const ControlTemplate* Find(int controlId) const;
};

// The registry of templates. It keeps a copy of each template, but its texts
// and controls must outlive the program (constexpr tables do). Registering
// the same (program, id) again replaces the earlier one in place, so what
// FindDialog answered stays a valid pointer.
void RegisterDialog(const DialogTemplate& dialog);
void RegisterDialogs(std::span<const DialogTemplate> dialogs);
// Program names compare exactly; resource names without regard to case.
const DialogTemplate* FindDialog(std::string_view program, int id);
const DialogTemplate* FindDialog(std::string_view program, std::string_view name);

// What is wrong with a table (duplicate control ids, a control outside the
// dialog, no font size, ...), one line per fault; empty when it is sound.
// Each program's tests should check its own tables with this.
std::vector<std::string> CheckTemplate(const DialogTemplate& dialog);

}  // namespace corvane::resources
