#include "ui/application.h"

namespace corvane::ui {

Application::Application(int& argc, char** argv, std::string_view programName)
    : QApplication(argc, argv) {
  setApplicationName(QString::fromUtf8(programName.data(), static_cast<qsizetype>(programName.size())));
  previous_ = SetMessageSink(&sink_);
}

Application::~Application() { SetMessageSink(previous_); }

}  // namespace corvane::ui
