// Sorvik, the search index builder: the window, or a command-line face.
// The window and its libraries are loaded only when the window is wanted:
// a nightly --make from cron then costs no more memory than the index.
#include <iostream>

#include "indexer/sorvik_cli.h"
#include "platform/program_face.h"
#include "platform/window_module.h"

int main(int argc, char** argv) {
  // Every "--" word in the first place belongs to the faces without a window,
  // so that a mistyped one is refused instead of opening the window from cron.
  if (corvane::WantsCommandLineFace(argc, argv))
    return corvane::indexer::RunCommandLineFace(argc, argv, std::cout, std::cerr);
  return corvane::RunWindowModule({"sorvik", WINDOW_MODULE_FILE, WINDOW_MODULE_INSTALL_DIR, "SorvikRunWindow"}, argc,
                                  argv, corvane::indexer::kFatalExitStatus);
}
