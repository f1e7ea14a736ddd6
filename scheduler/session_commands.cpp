/*
 * Carries out the wallpaper and restart actions by running commands. The constructor takes each
 * command template from the environment, or a default when that is empty; an action expands its
 * template into words and hands them to RunAndWait with a time limit.
 */
#include "scheduler/session_commands.h"

#include <cstdlib>
#include <filesystem>

#include "platform/ascii_case.h"
#include "scheduler/horlo_paths.h"
#include "scheduler/launcher.h"
#include "scheduler/profile.h"

namespace corvane::scheduler {

namespace {
// The caller, such as a running tick, waits during this time, here 10 seconds.
constexpr int kCommandTimeoutMs = 10000;

// An unset variable and an empty one look alike, so both lead to the default command.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// `name` must be lower case, as only `desktops` is lowered. A part is enough: "X-Cinnamon" matches
// "cinnamon".
bool DesktopIs(const std::string& desktops, const char* name) {
  return AsciiLower(desktops).find(name) != std::string::npos;
}
}  // namespace

// The order of the tests decides, not that of the list: "GNOME:KDE" gets the KDE command.
std::string DefaultWallpaperCommand(const std::string& currentDesktop) {
  if (DesktopIs(currentDesktop, "kde")) return "plasma-apply-wallpaperimage %s";
  if (DesktopIs(currentDesktop, "xfce"))
    return "xfconf-query -c xfce4-desktop -p /backdrop/screen0/monitor0/workspace0/last-image -s %s";
  if (DesktopIs(currentDesktop, "mate")) return "gsettings set org.mate.background picture-filename %s";
  if (DesktopIs(currentDesktop, "cinnamon"))
    return "gsettings set org.cinnamon.desktop.background picture-uri file://%s";
  // GNOME and the desktops built on its settings.
  return "gsettings set org.gnome.desktop.background picture-uri file://%s";
}

std::string DefaultRestartCommand() { return "loginctl terminate-session self"; }

std::vector<std::string> ExpandCommandTemplate(const std::string& commandTemplate, const std::string& argument) {
  std::vector<std::string> words = SplitProgramCommand(commandTemplate);
  for (std::string& word : words) {
    std::string expanded;
    for (std::size_t i = 0; i < word.size(); ++i) {
      // Only the template is scanned, so a "%s" within the argument stays as it is. A "%" before
      // anything else is copied.
      if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == 's') {
        expanded += argument;
        ++i;
      } else {
        expanded += word[i];
      }
    }
    word = expanded;
  }
  return words;
}

CommandSessionActions::CommandSessionActions()
    : wallpaperCommand_(Env("HORLO_WALLPAPER_COMMAND")), restartCommand_(Env("HORLO_RESTART_COMMAND")) {
  if (wallpaperCommand_.empty()) wallpaperCommand_ = DefaultWallpaperCommand(Env("XDG_CURRENT_DESKTOP"));
  if (restartCommand_.empty()) restartCommand_ = DefaultRestartCommand();
}

CommandSessionActions::CommandSessionActions(std::string wallpaperCommand, std::string restartCommand)
    : wallpaperCommand_(std::move(wallpaperCommand)), restartCommand_(std::move(restartCommand)) {}

bool CommandSessionActions::ChangeWallpaper(const std::string& file) {
  // The desktop settings take any name; a picture that is not there fails
  // here, as it did when the old platform could not load it.
  std::error_code ec;
  // A relative name counts from the current directory. On failure the path is empty and the check
  // below answers false.
  std::filesystem::path picture = std::filesystem::absolute(NativePath(file), ec);
  if (!std::filesystem::is_regular_file(picture, ec)) return false;
  return RunAndWait(ExpandCommandTemplate(wallpaperCommand_, picture.string()), kCommandTimeoutMs);
}

void CommandSessionActions::RestartSession() {
  // A "%s" in this template expands to nothing.
  RunAndWait(ExpandCommandTemplate(restartCommand_, ""), kCommandTimeoutMs);
}

int WindowsMinorVersion() { return Env("HORLO_WINDOWS_MINOR") == "0" ? 0 : 1; }

}  // namespace corvane::scheduler
