// The wallpaper and session-end actions of the meta tasks, as commands taken
// from settings so that nothing on the machine changes unless asked:
//   HORLO_WALLPAPER_COMMAND  argv template, "%s" is the picture file
//   HORLO_RESTART_COMMAND    argv template for ending the desktop session
// Without them the desktop named by XDG_CURRENT_DESKTOP decides.
#pragma once

#include <string>
#include <vector>

#include "scheduler/scheduler.h"

namespace corvane::scheduler {

// The command line template for the wallpaper on the given desktop.
std::string DefaultWallpaperCommand(const std::string& currentDesktop);
std::string DefaultRestartCommand();

// Splits the template into words, then puts `argument` for each "%s", so
// the argument is always one word of its own and never shell text.
std::vector<std::string> ExpandCommandTemplate(const std::string& commandTemplate, const std::string& argument);

class CommandSessionActions : public SessionActions {
 public:
  CommandSessionActions();  // reads the settings from the environment
  CommandSessionActions(std::string wallpaperCommand, std::string restartCommand);
  bool ChangeWallpaper(const std::string& file) override;
  void RestartSession() override;

 private:
  std::string wallpaperCommand_;
  std::string restartCommand_;
};

// HORLO_WINDOWS_MINOR: 1 unless set to 0, which takes the 3.0 paths.
int WindowsMinorVersion();

}  // namespace corvane::scheduler
