#include "ui/application.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ascii_case.h"
#include "ui/accessible_buttons.h"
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
  const std::string name = AsciiLower(programName);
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
  setDesktopFileName(QString::fromStdString(std::string(kDesktopIdPrefix) + AsciiLower(programName)));
  previous_ = SetMessageSink(&sink_);
  InstallButtonAccessibility();
}

Application::~Application() { SetMessageSink(previous_); }

}  // namespace corvane::ui
