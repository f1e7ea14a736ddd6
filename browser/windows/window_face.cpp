#include "browser/windows/window_face.h"

#include <optional>

#include "browser/windows/arbor_app.h"
#include "browser/windows/main_frame.h"
#include "platform/command_line.h"
#include "resources/lumetra_icons.h"
#include "resources/lumetra_resources.h"
#include "sitemodel/app_state.h"
#include "ui/application.h"
#include "ui/icons.h"
#include "ui/qt_event_loop.h"
#include "ui/termination_notice.h"

namespace corvane::browser {

int RunWindowFace(int argc, char** argv) {
  sitemodel::RememberMainThread();
  // Takes the window system's own words out of argv before Lumetra reads it;
  // without a display it says so in one line and ends with status 1.
  ui::Application app(argc, argv, "Lumetra");
  resources::lumetra::RegisterResources();
  resources::lumetra::RegisterTreeIcons();
  app.setWindowIcon(ui::ApplicationIcon(resources::lumetra::kProgram));
  ui::QtEventLoop network;
  ui::ScopedNetworkEventLoop useNetwork(network);

  CArborApp arbor(SplitCommandLine(JoinArgv(argc, argv)));
  // The end of the session stops what runs and closes the main window as the
  // user would; a question open or a refused close gives way after that.
  ui::TerminationNotice notice([&arbor] {
    sitemodel::RequestStop();
    arbor.frame().close();
  });
  if (std::optional<int> status = arbor.Start()) return *status;
  return app.exec();
}

}  // namespace corvane::browser
