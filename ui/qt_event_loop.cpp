#include "ui/qt_event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

namespace corvane::ui {

struct QtEventLoop::Watch {
  std::unique_ptr<QSocketNotifier> read;
  std::unique_ptr<QSocketNotifier> write;
  // Shared so that a callback that unwatches its own socket survives its call.
  std::shared_ptr<SocketCallback> callback;
};

QtEventLoop::QtEventLoop() = default;
QtEventLoop::~QtEventLoop() = default;

void QtEventLoop::WatchSocket(int fd, bool read, bool write, SocketCallback callback) {
  UnwatchSocket(fd);
  if (!read && !write) return;
  auto watch = std::make_unique<Watch>();
  watch->callback = std::make_shared<SocketCallback>(std::move(callback));
  auto notify = [fd, shared = std::weak_ptr<SocketCallback>(watch->callback)](bool readable, bool writable) {
    if (auto callback = shared.lock()) (*callback)(fd, readable, writable);
  };
  if (read) {
    watch->read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(watch->read.get(), &QSocketNotifier::activated, [notify] { notify(true, false); });
  }
  if (write) {
    watch->write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(watch->write.get(), &QSocketNotifier::activated, [notify] { notify(false, true); });
  }
  sockets_[fd] = std::move(watch);
}

void QtEventLoop::UnwatchSocket(int fd) {
  auto it = sockets_.find(fd);
  if (it == sockets_.end()) return;
  // A notifier may be the sender of the signal being handled: delete later.
  std::unique_ptr<Watch> watch = std::move(it->second);
  sockets_.erase(it);
  for (auto* notifier : {watch->read.release(), watch->write.release()}) {
    if (notifier == nullptr) continue;
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
}

uintptr_t QtEventLoop::StartTimer(std::chrono::milliseconds delay, TimerCallback callback) {
  const uintptr_t id = nextTimerId_++;
  if (nextTimerId_ == 0) nextTimerId_ = 1;
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer.get(), &QTimer::timeout, [this, id, callback = std::move(callback)] {
    // One-shot: gone from the table before the callback may start another.
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second.release()->deleteLater();
    timers_.erase(it);
    callback();
  });
  timer->start(delay);
  timers_[id] = std::move(timer);
  return id;
}

void QtEventLoop::KillTimer(uintptr_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // Never the timer whose signal is running: that one left the table first.
  timers_.erase(it);
}

void QtEventLoop::Pump() {
  // The guard bounds the wait when nothing at all arrives.
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(kMaxPumpWait);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace corvane::ui
