/*
 * Keeps one process-wide map from program and id to text, behind a mutex. It holds pointers into
 * the registered tables, not copies, so an answer stays usable after the lock is released.
 * Registering must come before lookup.
 */
#include "resources/string_table.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace corvane::resources {

namespace {

struct StringRegistry {
  std::mutex mutex;
  std::map<std::pair<std::string, int>, const std::string_view*> texts;
};

StringRegistry& Registry() {
  static StringRegistry registry;
  return registry;
}

}  // namespace

void RegisterStrings(std::string_view program, std::span<const StringEntry> table) {
  StringRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  for (const StringEntry& e : table) r.texts[{std::string(program), e.id}] = &e.text;
}

const std::string_view* FindString(std::string_view program, int id) {
  StringRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.texts.find({std::string(program), id});
  return it == r.texts.end() ? nullptr : it->second;
}

std::string_view LoadString(std::string_view program, int id) {
  const std::string_view* text = FindString(program, id);
  // A registered empty text and a missing id look alike here.
  return text ? *text : std::string_view();
}

}  // namespace corvane::resources
