// The window face as a module of its own, so the report face runs without
// loading the window libraries at all.
#include "browser/windows/window_face.h"

extern "C" __attribute__((visibility("default"))) int LumetraRunWindow(int argc, char** argv) {
  return corvane::browser::RunWindowFace(argc, argv);
}
