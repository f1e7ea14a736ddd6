// A program's window face as a module of its own, loaded only when the window
// is wanted: the command-line faces then run without the window libraries.
//
//   int main(int argc, char** argv) {
//     if (corvane::WantsCommandLineFace(argc, argv)) return RunCommandLineFace(...);
//     return corvane::RunWindowModule({"sorvik", WINDOW_MODULE_FILE, WINDOW_MODULE_INSTALL_DIR, "SorvikRunWindow"},
//                                     argc, argv, kFatalExitStatus);
//   }
#pragma once

#include <filesystem>
#include <vector>

namespace corvane {

struct WindowModule {
  const char* program;     // for the message when it cannot be loaded
  const char* fileName;    // the module's file name
  const char* installDir;  // where it is installed, below the prefix ("lib/corvane")
  const char* entry;       // its `extern "C" int entry(int argc, char** argv)`
};

// Where the module is looked for, first to last, below the folder that holds
// the program's bin/: lib/ (the build tree), then the installed folder.
std::vector<std::filesystem::path> WindowModuleCandidates(const WindowModule& module);

// Loads the module and runs its entry. When it cannot be loaded, says why in
// one line on standard error and answers `failStatus`.
int RunWindowModule(const WindowModule& module, int argc, char** argv, int failStatus);

}  // namespace corvane
