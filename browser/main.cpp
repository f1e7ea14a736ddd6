// Lumetra, the site browser: the report face, or the windows. The windows and
// their libraries are loaded only when they are wanted, so the report that CI
// and cron run needs no window library.
#include "browser/report_face.h"
#include "browser/startup.h"
#include "platform/window_module.h"

int main(int argc, char** argv) {
  if (corvane::browser::WantsReportFace(argc, argv)) return corvane::browser::RunReportFace(argc, argv);
  return corvane::RunWindowModule({"lumetra", WINDOW_MODULE_FILE, WINDOW_MODULE_INSTALL_DIR, "LumetraRunWindow"}, argc,
                                  argv, corvane::browser::kFatalExitCode);
}
