/*
 * Keeps menus, accelerator tables, toolbars and cursors in one registry per kind, found by program
 * and number, and splits command strings into prompt and tool tip. The Register functions copy a
 * table in; the Find functions return a pointer to that copy, or null when nothing matches.
 */
#include "resources/menu_table.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/ascii_case.h"

namespace corvane::resources {

namespace {

// Program names match without regard to ASCII case, as both Add and Find lower them. Tables are
// not removed and map nodes do not move, so a found pointer stays valid while the program runs;
// adding the same key again assigns to the same object, which earlier pointers then show.
template <typename Table>
class Registry {
 public:
  void Add(const Table& table) {
    std::lock_guard lock(mutex_);
    tables_[{AsciiLower(table.program), table.id}] = table;
  }
  const Table* Find(std::string_view program, int id) const {
    std::lock_guard lock(mutex_);
    auto it = tables_.find({AsciiLower(program), id});
    return it == tables_.end() ? nullptr : &it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, Table> tables_;
};

// Built on the first call, so registering from another file's static initialiser works whatever
// the order.
Registry<MenuTemplate>& Menus() {
  static Registry<MenuTemplate> registry;
  return registry;
}
Registry<AcceleratorTable>& Accelerators() {
  static Registry<AcceleratorTable> registry;
  return registry;
}
Registry<ToolbarTemplate>& Toolbars() {
  static Registry<ToolbarTemplate> registry;
  return registry;
}
Registry<CursorResource>& Cursors() {
  static Registry<CursorResource> registry;
  return registry;
}

}  // namespace

void RegisterMenu(const MenuTemplate& menu) { Menus().Add(menu); }
void RegisterAccelerators(const AcceleratorTable& table) { Accelerators().Add(table); }
void RegisterToolbar(const ToolbarTemplate& toolbar) { Toolbars().Add(toolbar); }
void RegisterCursor(const CursorResource& cursor) { Cursors().Add(cursor); }

const MenuTemplate* FindMenu(std::string_view program, int id) { return Menus().Find(program, id); }
const AcceleratorTable* FindAccelerators(std::string_view program, int id) { return Accelerators().Find(program, id); }
const ToolbarTemplate* FindToolbar(std::string_view program, int id) { return Toolbars().Find(program, id); }
const CursorResource* FindCursor(std::string_view program, int id) { return Cursors().Find(program, id); }

// With no line feed, find gives npos and the whole text is the prompt.
std::string_view PromptOf(std::string_view text) { return text.substr(0, text.find('\n')); }

// The result is a view into text. In "Expand selected node\nExpand" the line feed is at 20, so the
// tip starts at 21.
std::string_view ToolTipOf(std::string_view text) {
  const std::size_t lineFeed = text.find('\n');
  return lineFeed == std::string_view::npos ? std::string_view() : text.substr(lineFeed + 1);
}

}  // namespace corvane::resources
