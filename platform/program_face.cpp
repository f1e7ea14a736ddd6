/*
 * Decides from the first argument alone whether a program runs its command-line face, with both
 * overloads passing that word to one shared test.
 */
#include "platform/program_face.h"

#include <string_view>

namespace corvane {

namespace {
bool ChoosesCommandLine(std::string_view firstWord) { return firstWord.starts_with("--") || firstWord == "-h"; }
}  // namespace

bool WantsCommandLineFace(int argc, const char* const* argv) {
  return argc >= 2 && argv[1] != nullptr && ChoosesCommandLine(argv[1]);
}

bool WantsCommandLineFace(const std::vector<std::string>& args) {
  return !args.empty() && ChoosesCommandLine(args.front());
}

}  // namespace corvane
