/*
 * Works out Horlo's folders from environment variables, trying the most specific one first, and
 * converts old path spellings. Nothing is created or checked on disk here.
 */
#include "scheduler/horlo_paths.h"

#include <cstdlib>

namespace corvane::scheduler {

namespace {
const char* NonEmptyEnv(const char* name) {
  // A variable set to an empty text counts as unset, as with ":-" in the shell; otherwise an empty
  // value would yield a relative path.
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}
}  // namespace

std::filesystem::path HorloDirectory() {
  if (const char* home = NonEmptyEnv("HORLO_HOME")) return home;
  if (const char* config = NonEmptyEnv("XDG_CONFIG_HOME")) return std::filesystem::path(config) / "horlo";
  const char* user = NonEmptyEnv("HOME");
  return std::filesystem::path(user ? user : "/") / ".config" / "horlo";
}

std::filesystem::path HorloLogDirectory() {
  if (const char* home = NonEmptyEnv("HORLO_HOME")) return home;
  if (const char* state = NonEmptyEnv("XDG_STATE_HOME")) return std::filesystem::path(state) / "horlo";
  const char* user = NonEmptyEnv("HOME");
  return std::filesystem::path(user ? user : "/") / ".local" / "state" / "horlo";
}

std::filesystem::path RuntimeDirectory() {
  if (const char* runtime = NonEmptyEnv("XDG_RUNTIME_DIR")) return runtime;
  if (const char* temp = NonEmptyEnv("TMPDIR")) return temp;
  return "/tmp";
}

std::filesystem::path NativePath(const std::string& text) {
  // Only the separators change: "C:\TOOLS\A" becomes "C:/TOOLS/A", with the drive letter kept.
  std::string path = text;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace corvane::scheduler
