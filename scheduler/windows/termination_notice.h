// The end of the desktop session (SIGTERM, SIGHUP) or Ctrl+C reaches Horlo as
// a call on the main loop, so it ends the way closing it does.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace corvane::horlo {

class TerminationNotice : public QObject {
 public:
  explicit TerminationNotice(std::function<void()> onTerminate);
  ~TerminationNotice() override;

 private:
  std::function<void()> onTerminate_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace corvane::horlo
