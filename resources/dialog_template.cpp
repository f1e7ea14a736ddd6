/*
 * Keeps one process-wide registry of dialog templates and checks single tables for faults.
 * RegisterDialog files a copy by number, by lower-cased name or under both keys, and each
 * FindDialog overload looks in the map for its kind of key. One mutex guards both maps, but
 * callers read through the returned pointer after the lock is gone, so register templates before
 * other threads start using them.
 */
#include "resources/dialog_template.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/ascii_case.h"

namespace corvane::resources {

namespace {

// Copies of the templates (their texts and controls stay where the tables
// put them); map nodes never move, so the pointers handed out stay good.
struct DialogRegistry {
  std::mutex mutex;
  std::map<std::pair<std::string, int>, DialogTemplate> byId;
  std::map<std::pair<std::string, std::string>, DialogTemplate> byName;
};

DialogRegistry& Registry() {
  static DialogRegistry registry;
  return registry;
}

}  // namespace

const ControlTemplate* DialogTemplate::Find(int controlId) const {
  // Many labels and icons of one table can share kNoId, so a match on it would only give the first
  // of them.
  if (controlId == kNoId) return nullptr;
  for (const ControlTemplate& c : controls)
    if (c.id == controlId) return &c;
  return nullptr;
}

void RegisterDialog(const DialogTemplate& dialog) {
  DialogRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  const std::string program(dialog.program);
  // A template with both an id and a name is stored as two copies, so the two lookups answer
  // different addresses for it.
  if (dialog.id != 0) r.byId.insert_or_assign({program, dialog.id}, dialog);
  if (!dialog.name.empty()) r.byName.insert_or_assign({program, AsciiLower(dialog.name)}, dialog);
}

void RegisterDialogs(std::span<const DialogTemplate> dialogs) {
  for (const DialogTemplate& d : dialogs) RegisterDialog(d);
}

const DialogTemplate* FindDialog(std::string_view program, int id) {
  DialogRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byId.find({std::string(program), id});
  return it == r.byId.end() ? nullptr : &it->second;
}

const DialogTemplate* FindDialog(std::string_view program, std::string_view name) {
  DialogRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find({std::string(program), AsciiLower(name)});
  return it == r.byName.end() ? nullptr : &it->second;
}

std::vector<std::string> CheckTemplate(const DialogTemplate& dialog) {
  std::vector<std::string> faults;
  const std::string where = std::string(dialog.program) + " dialog " +
                            (dialog.name.empty() ? std::to_string(dialog.id) : std::string(dialog.name));
  if (dialog.program.empty()) faults.push_back(where + ": no program");
  if (dialog.id == 0 && dialog.name.empty()) faults.push_back(where + ": neither id nor name");
  if (dialog.pointSize <= 0) faults.push_back(where + ": no font size");
  if (dialog.cx <= 0 || dialog.cy <= 0) faults.push_back(where + ": no size");
  std::set<int> ids;
  for (const ControlTemplate& c : dialog.controls) {
    const std::string control = where + ", control " + std::to_string(c.id) + " \"" + std::string(c.text) + "\"";
    // insert().second is false when the id is already in the set, so the second and later uses are
    // reported, not the first.
    if (c.id != kNoId && !ids.insert(c.id).second) faults.push_back(control + ": id used twice");
    if (c.cx < 0 || c.cy < 0) faults.push_back(control + ": negative size");
    // Touching the edge is allowed: a control at x 72 with width 138 ends at 210, and in a dialog
    // 210 wide it would still pass.
    if (c.x < 0 || c.y < 0 || c.x + c.cx > dialog.cx || c.y + c.cy > dialog.cy)
      faults.push_back(control + ": outside the dialog");
    if (c.maxLength < 0) faults.push_back(control + ": negative length limit");
    if (c.kind == Kind::Icon && c.text.empty()) faults.push_back(control + ": icon without a name");
  }
  return faults;
}

}  // namespace corvane::resources
