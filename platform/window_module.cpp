/*
 * Finds a shared module relative to the running executable, loads it and hands control to its
 * entry, whose result becomes the answer. The module is never unloaded.
 */
#include "platform/window_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace corvane {

std::vector<std::filesystem::path> WindowModuleCandidates(const WindowModule& module) {
  std::vector<std::filesystem::path> candidates;
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    const std::filesystem::path bin =
        std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path();
    // For /opt/x/bin/sorvik and "lib/corvane", this looks in /opt/x/lib, then /opt/x/lib/corvane.
    for (const char* libdir : {"lib", module.installDir})
      candidates.push_back(bin.parent_path() / libdir / module.fileName);
  }
  return candidates;
}

int RunWindowModule(const WindowModule& module, int argc, char** argv, int failStatus) {
  using Entry = int (*)(int, char**);
  std::string errors = "no module found";
  for (const std::filesystem::path& candidate : WindowModuleCandidates(module)) {
    if (void* loaded = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (auto entry = reinterpret_cast<Entry>(::dlsym(loaded, module.entry))) return entry(argc, argv);
      errors = ::dlerror();
      // A module that loads but lacks the entry ends the search; later candidates are not tried.
      break;
    }
    // Each failure replaces the one before, so the message names only the last.
    errors = ::dlerror();
  }
  std::fprintf(stderr, "%s: cannot load the window (%s)\n", module.program, errors.c_str());
  return failStatus;
}

}  // namespace corvane
