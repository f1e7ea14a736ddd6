#include "platform/program_version.h"

namespace corvane {

std::string_view ProgramVersion() { return CORVANE_VERSION; }

bool IsVersionRequest(const std::vector<std::string>& args) { return args.size() == 1 && args[0] == "--version"; }

int PrintVersion(std::string_view program, std::ostream& out) {
  out << program << ' ' << ProgramVersion() << '\n';
  return 0;
}

}  // namespace corvane
