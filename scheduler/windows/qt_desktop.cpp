#include "scheduler/windows/qt_desktop.h"

#include <QApplication>
#include <QSocketNotifier>

#include "platform/message_box.h"

namespace corvane::scheduler {

namespace {
constexpr char kCaption[] = "Horlo";

MbIcon ToMbIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Stop: return MbIcon::Stop;
    case BoxIcon::Question: return MbIcon::Question;
    case BoxIcon::Information: return MbIcon::Information;
    case BoxIcon::Exclamation: return MbIcon::Exclamation;
  }
  return MbIcon::None;
}
}  // namespace

bool QtDesktop::MessageBox(OwnerWindow, std::string_view text, BoxIcon icon, BoxButtons buttons) {
  if (ending_) return false;
  // The box layer owns each box by the active window, which is the owner the
  // scheduler names in every case but the ownerless ones.
  return corvane::MessageBox(text, kCaption, ToMbIcon(icon),
                             buttons == BoxButtons::OkCancel ? MbButtons::OkCancel : MbButtons::Ok) == IDOK;
}

void QtDesktop::Beep() { QApplication::beep(); }

void QtDesktop::LogChanged() {
  if (onLogChanged) onLogChanged();
}

void QtDesktop::PrintLog(OwnerWindow owner, const std::string& deviceName, const std::string& driver,
                         const std::string& port) {
  if (onPrint) onPrint(owner, deviceName, driver, port);
}

void QtDesktop::SetBusyCursor(bool busy) {
  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void QtDesktop::FlashRequested() {
  if (onFlash) onFlash();
}

void QtDesktop::WatchProgram(int pid, int exitFd) {
  auto* notifier = new QSocketNotifier(exitFd, QSocketNotifier::Read, this);
  watches_[pid] = notifier;
  connect(notifier, &QSocketNotifier::activated, this, [this, pid] {
    auto it = watches_.find(pid);
    if (it == watches_.end()) return;
    // The notifier goes before the scheduler closes the descriptor under it.
    it->second->setEnabled(false);
    it->second->deleteLater();
    watches_.erase(it);
    if (onProgramExit) onProgramExit(pid);
  });
}

}  // namespace corvane::scheduler
