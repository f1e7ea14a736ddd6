// Sorvik, the search index builder: the window, or a command-line face.
// The window and its libraries are loaded only when the window is wanted:
// a nightly --make from cron then costs no more memory than the index.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "indexer/sorvik_cli.h"
#include "platform/program_face.h"

namespace {

using WindowEntry = int (*)(int, char**);

// Beside the program's folder: the build tree's lib/, or the installed lib/corvane/.
std::vector<std::filesystem::path> WindowModuleCandidates() {
  std::vector<std::filesystem::path> candidates;
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    const std::filesystem::path bin =
        std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path();
    for (const char* libdir : {"lib", SORVIK_INSTALL_LIBDIR})
      candidates.push_back(bin.parent_path() / libdir / SORVIK_WINDOW_MODULE);
  }
  return candidates;
}

int RunWindow(int argc, char** argv) {
  std::string errors;
  for (const std::filesystem::path& candidate : WindowModuleCandidates()) {
    if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (auto entry = reinterpret_cast<WindowEntry>(::dlsym(module, "SorvikRunWindow"))) return entry(argc, argv);
      errors = ::dlerror();
      break;
    }
    errors = ::dlerror();
  }
  std::cerr << "sorvik: cannot load the window (" << errors << ")\n";
  return corvane::indexer::kFatalExitStatus;
}

}  // namespace

int main(int argc, char** argv) {
  // Every "--" word in the first place belongs to the faces without a window,
  // so that a mistyped one is refused instead of opening the window from cron.
  if (corvane::WantsCommandLineFace(argc, argv))
    return corvane::indexer::RunCommandLineFace(argc, argv, std::cout, std::cerr);
  return RunWindow(argc, argv);
}
