// Key names as users write them: "HKLM\SOFTWARE\...", "HKEY_LOCAL_MACHINE\..."
// or "\\MACHINE\HKLM\..." for another machine's store.
#pragma once

#include <string>
#include <string_view>

namespace corvane::tools {

inline constexpr std::string_view kRootName = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view kRootShortName = "HKLM";

struct KeyName {
  std::string machine;  // empty: the local machine
  std::string path;     // below HKEY_LOCAL_MACHINE; empty for the root itself
};

// "HKEY_LOCAL_MACHINE\SOFTWARE\X" or "HKLM\SOFTWARE\X" (root names without
// regard to case; one trailing "\" is allowed). Answers false with a short
// reason in `problem`.
bool ParseRootedKey(std::string_view text, std::string& path, std::string& problem);

// As above, also accepting a "\\MACHINE\" prefix.
bool ParseKeyName(std::string_view text, KeyName& key, std::string& problem);

// "HKEY_LOCAL_MACHINE" followed by "\" and the path unless it is empty.
std::string FullKeyName(std::string_view path);

// `path` with `sub` appended below it.
std::string JoinKeyPath(std::string_view path, std::string_view sub);

}  // namespace corvane::tools
