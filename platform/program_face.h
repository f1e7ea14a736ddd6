// How every program chooses its face: the command-line face when the first
// word after the program's name begins with "--" or is "-h"; otherwise its
// windows. Words of the window system's own ("-platform", "-style") begin
// with one dash and leave the choice alone.
//
//   int main(int argc, char** argv) {
//     if (corvane::WantsCommandLineFace(argc, argv)) return RunCommandLineFace(argc, argv, std::cout, std::cerr);
//     return RunWindowedFace(argc, argv);
//   }
#pragma once

#include <string>
#include <vector>

namespace corvane {

bool WantsCommandLineFace(int argc, const char* const* argv);
// The same rule on the words after the program's name.
bool WantsCommandLineFace(const std::vector<std::string>& args);

}  // namespace corvane
