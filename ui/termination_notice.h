// The end of the desktop session (SIGTERM, SIGHUP) or Ctrl+C reaches a program as
// a call on the main loop, so it ends the way closing its window does, and
// ends at any moment: with a box or a dialog open, busy, or before its main
// loop has started.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QSocketNotifier;

namespace corvane::ui {

class TerminationNotice : public QObject {
 public:
  // `onTerminate` asks the program to end as its user would (close the main
  // window, stop a walk); it may be called again until the program has ended.
  explicit TerminationNotice(std::function<void()> onTerminate);
  ~TerminationNotice() override;

  // How often, once a signal came, the request is repeated and the open
  // boxes and dialogs are told to give way, until the main loop has ended.
  static constexpr int kRepeatMs = 50;

 private:
  void EndNow();

  std::function<void()> onTerminate_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer repeat_;
};

// Closes every dialog and box that is open (each answers as its Cancel or No
// would) and ends every event loop of the main thread, the main one included,
// with status 0; none that starts afterwards waits.
void EndModalLoopsAndMainLoop();

}  // namespace corvane::ui
