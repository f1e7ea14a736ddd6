// The end of the desktop session (SIGTERM, SIGHUP) or Ctrl+C reaches a program as
// a call on the main loop, so it ends the way closing its window does.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace corvane::ui {

class TerminationNotice : public QObject {
 public:
  explicit TerminationNotice(std::function<void()> onTerminate);
  ~TerminationNotice() override;

 private:
  std::function<void()> onTerminate_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace corvane::ui
