// Kestrin, the What's New wizard: the window, or a command-line face.
#include <iostream>

#include "whatsnew/kestrin_cli.h"
#include "whatsnew/whats_new_dialog.h"

int main(int argc, char** argv) {
  if (corvane::whatsnew::IsCommandLineFace(argc, argv))
    return corvane::whatsnew::RunCommandLineFace(argc, argv, std::cout, std::cerr);
  return corvane::whatsnew::RunWindowedFace(argc, argv);
}
