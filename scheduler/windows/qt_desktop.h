// The scheduler's Desktop in Qt: boxes through the shared message box layer,
// the platform beep, printing and the watch on started programs.
#pragma once

#include <QObject>
#include <functional>
#include <map>

#include "scheduler/scheduler.h"

class QSocketNotifier;

namespace corvane::scheduler {

class QtDesktop : public QObject, public Desktop {
 public:
  bool MessageBox(OwnerWindow owner, std::string_view text, BoxIcon icon, BoxButtons buttons) override;
  void Beep() override;
  void LogChanged() override;
  void PrintLog(OwnerWindow owner, const std::string& deviceName, const std::string& driver,
                const std::string& port) override;
  void WatchProgram(int pid, int exitFd) override;
  void FlashRequested() override;
  void SetBusyCursor(bool busy) override;

  // Set by the shell once the scheduler and the windows exist.
  std::function<void()> onLogChanged;
  std::function<void(OwnerWindow, const std::string&, const std::string&, const std::string&)> onPrint;
  std::function<void(int pid)> onProgramExit;
  std::function<void()> onFlash;

  // Once the program is ending no box opens any more: a box opened after the
  // others were dismissed would hold the ending program open.
  void EndBoxes() { ending_ = true; }

 private:
  bool ending_ = false;
  std::map<int, QSocketNotifier*> watches_;
};

}  // namespace corvane::scheduler
