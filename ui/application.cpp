#include "ui/application.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/icons.h"

namespace corvane::ui {

namespace {
// The desktop entries in data/applications are named PREFIX + program + ".desktop".
constexpr std::string_view kDesktopIdPrefix = "com.quennell.";
}  // namespace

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
  // Every window of the program shows the icon its desktop entry names, and the
  // desktop matches the windows to that entry (Wayland shows only the entry's icon).
  setWindowIcon(ApplicationIcon(programName));
  std::string id(programName);
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  setDesktopFileName(QString::fromStdString(std::string(kDesktopIdPrefix) + id));
  previous_ = SetMessageSink(&sink_);
}

Application::~Application() { SetMessageSink(previous_); }

}  // namespace corvane::ui
