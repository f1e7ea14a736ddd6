// Menus, accelerators, toolbars and cursors as plain tables (no Qt), beside
// the dialogs. A program's file declares, for example,
//
//   constexpr MenuEntry kTreeMenu[] = {
//     {MenuEntryKind::Popup, 0, "&File"},
//       {MenuEntryKind::Item, 57600, "&New Tree...\tCtrl+N"},
//       {MenuEntryKind::Separator},
//     {MenuEntryKind::End},
//   };
//   RegisterMenu({"lumetra", 129, kTreeMenu});
//
// and ui/ builds menu bars, shortcuts and toolbars from them by (program, id).
#pragma once

#include <span>
#include <string_view>

namespace corvane::resources {

enum class MenuEntryKind {
  Popup,  // opens a submenu; entries up to its End belong to it
  End,    // closes the innermost open Popup
  Item,   // a command; the text after "\t" is the shortcut shown
  Separator,
  WindowList,  // the place of the list of open child windows (MDI Window menu)
};

struct MenuEntry {
  MenuEntryKind kind;
  int id = 0;
  std::string_view text = {};
};

struct MenuTemplate {
  std::string_view program;
  int id;
  std::span<const MenuEntry> entries;
};

// One key of an accelerator table: a key sequence in the portable text form
// ("Ctrl+N", "Alt+Return", "F1", "+") and the command it sends.
struct Accelerator {
  std::string_view keys;
  int command;
};

struct AcceleratorTable {
  std::string_view program;
  int id;
  std::span<const Accelerator> keys;
};

// A toolbar: its bitmap's resource name and its commands left to right, 0
// for a separator. The n-th non-separator entry shows the n-th picture.
struct ToolbarTemplate {
  std::string_view program;
  int id;
  std::span<const int> commands;
};

// A cursor as an XPM text table with its hot spot.
struct CursorResource {
  std::string_view program;
  int id;
  std::span<const char* const> xpm;
  int hotX = 0;
  int hotY = 0;
};

void RegisterMenu(const MenuTemplate& menu);
void RegisterAccelerators(const AcceleratorTable& table);
void RegisterToolbar(const ToolbarTemplate& toolbar);
void RegisterCursor(const CursorResource& cursor);

// nullptr when the program registered no such table.
const MenuTemplate* FindMenu(std::string_view program, int id);
const AcceleratorTable* FindAccelerators(std::string_view program, int id);
const ToolbarTemplate* FindToolbar(std::string_view program, int id);
const CursorResource* FindCursor(std::string_view program, int id);

// The text before "\n" of a string-table prompt (the status bar's) and the
// text after it (the tool tip, empty when there is none).
std::string_view PromptOf(std::string_view text);
std::string_view ToolTipOf(std::string_view text);

}  // namespace corvane::resources
