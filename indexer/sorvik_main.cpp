// Sorvik, the search index builder: the window, or a command-line face.
#include <iostream>

#include "indexer/index_dialog.h"
#include "indexer/sorvik_cli.h"

int main(int argc, char** argv) {
  if (corvane::indexer::IsCommandLineFace(argc, argv))
    return corvane::indexer::RunCommandLineFace(argc, argv, std::cout, std::cerr);
  return corvane::indexer::RunWindowedFace(argc, argv);
}
