#include "ui/application.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvane::ui {

int& Application::RequireDisplay(int& argc, char** argv, std::string_view programName) {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return argc;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "-platform" || word == "--platform") return argc;
  }
  std::string name(programName);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::fprintf(stderr, "%s: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
               name.c_str());
  std::exit(1);
}

Application::Application(int& argc, char** argv, std::string_view programName)
    : QApplication(RequireDisplay(argc, argv, programName), argv) {
  setApplicationName(QString::fromUtf8(programName.data(), static_cast<qsizetype>(programName.size())));
  previous_ = SetMessageSink(&sink_);
}

Application::~Application() { SetMessageSink(previous_); }

}  // namespace corvane::ui
