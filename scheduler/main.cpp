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
#include "ui/application.h"
#include "ui/termination_notice.h"

int main(int argc, char** argv) {
  namespace scheduler = corvane::scheduler;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto status = scheduler::RunCommandLineFace(args, std::cout, std::cerr)) return *status;

  corvane::ui::Application app(argc, argv, "Horlo");
  app.setQuitOnLastWindowClosed(false);
  corvane::resources::horlo::RegisterResources();
  auto lock = scheduler::SingleInstanceLock::Acquire(scheduler::HorloLockFile());
  if (!lock) {
    corvane::MessageBox("You can only run one Horlo at a time.", "Horlo", corvane::MbIcon::Stop);
    return 1;
  }
  scheduler::HorloShell::Setup setup;
  setup.directory = scheduler::HorloDirectory();
  setup.logDirectory = scheduler::HorloLogDirectory();
  setup.windowsMinor = scheduler::WindowsMinorVersion();
  const char* iconWindow = std::getenv("HORLO_ICON_WINDOW");
  setup.useTray = !(iconWindow && std::string(iconWindow) == "1");
  scheduler::HorloShell shell(setup);
  corvane::ui::TerminationNotice notice([&shell] { shell.EndSession(); });
  if (!shell.Start()) return shell.closed() ? 0 : 1;
  return app.exec();
}
