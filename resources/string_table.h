// String tables (id -> text) per program, no Qt. A program's file declares
//
//   constexpr corvane::resources::StringEntry kSorvikStrings[] = {
//     {1, "Couldn't write the index file."},
//   };
//
// registers it once at start with RegisterStrings("sorvik", kSorvikStrings)
// and looks texts up with LoadString("sorvik", 1).
#pragma once

#include <span>
#include <string_view>

namespace corvane::resources {

struct StringEntry {
  int id;
  std::string_view text;
};

// Adds the table's entries (a later entry with the same id replaces an earlier
// one). The table must outlive the program.
void RegisterStrings(std::string_view program, std::span<const StringEntry> table);

// The text of `id`, or nullptr when the program has no such string. LoadString
// answers "" for a missing id (as the platform call leaves the buffer empty).
const std::string_view* FindString(std::string_view program, int id);
std::string_view LoadString(std::string_view program, int id);

}  // namespace corvane::resources
