// horlo: the command-line faces, else the scheduler itself, one copy only.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "resources/horlo_resources.h"
#include "scheduler/command_line_faces.h"
#include "scheduler/horlo_paths.h"
#include "scheduler/session_commands.h"
#include "scheduler/system_info.h"
#include "scheduler/windows/horlo_shell.h"
#include "ui/termination_notice.h"
#include "ui/application.h"

int main(int argc, char** argv) {
  namespace horlo = corvane::horlo;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto status = horlo::RunCommandLineFace(args, std::cout, std::cerr)) return *status;

  corvane::ui::Application app(argc, argv, "Horlo");
  app.setQuitOnLastWindowClosed(false);
  corvane::res::horlo::RegisterResources();
  auto lock = horlo::SingleInstanceLock::Acquire(horlo::HorloLockFile());
  if (!lock) {
    corvane::MessageBox("You can only run one Horlo at a time.", "Horlo", corvane::MbIcon::Stop);
    return 1;
  }
  horlo::HorloShell::Setup setup;
  setup.directory = horlo::HorloDirectory();
  setup.windowsMinor = horlo::WindowsMinorVersion();
  const char* iconWindow = std::getenv("HORLO_ICON_WINDOW");
  setup.useTray = !(iconWindow && std::string(iconWindow) == "1");
  horlo::HorloShell shell(setup);
  corvane::ui::TerminationNotice notice([&shell] { shell.EndSession(); });
  if (!shell.Start()) return shell.closed() ? 0 : 1;
  return app.exec();
}
