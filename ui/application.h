// The program's QApplication with the layer's pieces in place:
//
//   int main(int argc, char** argv) {
//     ui::Application app(argc, argv, "Sorvik");  // name, Qt message boxes
//     ...
//     return IndexDialog().DoModal() == IDOK ? 0 : 1;
//   }
//
// Runs as well under QT_QPA_PLATFORM=offscreen (tests, no display).
#pragma once

#include <QApplication>
#include <memory>
#include <string_view>

#include "ui/message_box_qt.h"

namespace corvane::ui {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv, std::string_view programName);
  ~Application() override;

 private:
  // Without a display Qt aborts with its own plugin message; say plainly what
  // is missing and end with status 1 instead.
  static int& RequireDisplay(int& argc, char** argv, std::string_view programName);

  QtMessageSink sink_;
  MessageSink* previous_;
};

}  // namespace corvane::ui
