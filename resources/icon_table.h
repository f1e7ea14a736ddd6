// Icons as XPM text tables, no Qt. A program's file declares
//
//   constexpr const char* kSorvikIconXpm[] = {"32 32 3 1", ...};
//   corvane::resources::RegisterIcon({"sorvik", "128", kSorvikIconXpm});
//
// ui::LoadIcon("sorvik", "128") turns it into a QIcon; an icon nobody
// registered is drawn as the platform's generic application icon.
#pragma once

#include <span>
#include <string_view>

namespace corvane::resources {

struct IconResource {
  std::string_view program;
  std::string_view name;  // the id as text ("128") or the resource name ("icnAppIcon")
  std::span<const char* const> xpm;
};

void RegisterIcon(const IconResource& icon);
// Names compare without regard to case, as resource names do.
const IconResource* FindIcon(std::string_view program, std::string_view name);

}  // namespace corvane::resources
