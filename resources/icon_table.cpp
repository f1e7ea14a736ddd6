/*
 * Keeps registered icons in one map under a mutex, keyed by exact program name and lower-cased
 * icon name; both functions fold case alike, so any spelling finds the entry.
 */
#include "resources/icon_table.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/ascii_case.h"

namespace corvane::resources {

namespace {

struct IconRegistry {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, IconResource> icons;
};

IconRegistry& Registry() {
  static IconRegistry registry;
  return registry;
}

}  // namespace

void RegisterIcon(const IconResource& icon) {
  IconRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  // Only views are copied, so the texts and XPM rows must outlive the registry. Registering a name
  // again overwrites its entry in place.
  r.icons[{std::string(icon.program), AsciiLower(icon.name)}] = icon;
}

const IconResource* FindIcon(std::string_view program, std::string_view name) {
  IconRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.icons.find({std::string(program), AsciiLower(name)});
  return it == r.icons.end() ? nullptr : &it->second;
}

}  // namespace corvane::resources
