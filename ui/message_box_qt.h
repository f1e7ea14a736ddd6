// The Qt face of platform/message_box.h: each box is a QMessageBox with the
// request's icon and buttons, owned by the active window (the active modal
// dialog first). A box asked for on another thread is shown by the main
// thread, the asking thread waiting for the answer; without a QApplication
// the box goes to the console. ui::Application installs it; install it yourself with
//   ui::QtMessageSink sink; corvane::ScopedMessageSink use(sink);
#pragma once

#include "platform/message_box.h"

class QMessageBox;
class QWidget;

namespace corvane::ui {

class QtMessageSink : public MessageSink {
 public:
  int Show(const MessageBoxRequest& request) override;
};

// The box the sink would show, built but not run (to look at it in tests).
QMessageBox* BuildMessageBox(const MessageBoxRequest& request, QWidget* owner);

}  // namespace corvane::ui
