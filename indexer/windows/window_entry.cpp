// The window face as a module of its own, so the command-line faces run
// without loading the window libraries at all.
#include "indexer/windows/index_dialog.h"

extern "C" __attribute__((visibility("default"))) int SorvikRunWindow(int argc, char** argv) {
  return corvane::indexer::RunWindowedFace(argc, argv);
}
