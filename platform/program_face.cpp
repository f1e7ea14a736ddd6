#include "platform/program_face.h"

#include <string_view>

namespace corvane {

bool WantsCommandLineFace(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return false;
  const std::string_view first = argv[1];
  return first.starts_with("--") || first == "-h";
}

}  // namespace corvane
