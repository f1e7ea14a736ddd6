// Kestrin, the What's New wizard: the window, or a command-line face.
#include <iostream>

#include "platform/program_face.h"
#include "whatsnew/kestrin_cli.h"
#include "whatsnew/windows/whats_new_dialog.h"

int main(int argc, char** argv) {
  // Every "--" word in the first place belongs to the faces without a window:
  // a mistyped one is refused, never taken for the page of a wizard window.
  if (corvane::WantsCommandLineFace(argc, argv))
    return corvane::whatsnew::RunCommandLineFace(argc, argv, std::cout, std::cerr);
  return corvane::whatsnew::RunWindowedFace(argc, argv);
}
