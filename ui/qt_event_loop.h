// The network waits on the window's own event loop: socket readiness through
// QSocketNotifier, time-outs through single-shot QTimers, so a remote check
// never freezes the window and Stop or Escape reach the wait.
//
//   ui::QtEventLoop loop;                  // on the main thread, after QApplication
//   ui::ScopedNetworkEventLoop use(loop);  // the engine's waits now run here
#pragma once

#include <QObject>
#include <map>
#include <memory>

#include "platform/event_loop.h"

class QSocketNotifier;
class QTimer;

namespace corvane::ui {

class QtEventLoop : public EventLoop {
 public:
  QtEventLoop();
  ~QtEventLoop() override;

  void WatchSocket(int fd, bool read, bool write, SocketCallback callback) override;
  void UnwatchSocket(int fd) override;
  uintptr_t StartTimer(std::chrono::milliseconds delay, TimerCallback callback) override;
  void KillTimer(uintptr_t id) override;
  // Dispatches window and network events, waiting at most kMaxPumpWait for
  // the first, so a wait loop neither spins nor sleeps past a stop request.
  void Pump() override;

  static constexpr std::chrono::milliseconds kMaxPumpWait{50};

  std::size_t WatchedSockets() const { return sockets_.size(); }
  std::size_t PendingTimers() const { return timers_.size(); }

 private:
  struct Watch;
  std::map<int, std::unique_ptr<Watch>> sockets_;
  std::map<uintptr_t, std::unique_ptr<QTimer>> timers_;
  uintptr_t nextTimerId_ = 1;
};

// Installs a loop for the network waits for the scope's life.
class ScopedNetworkEventLoop {
 public:
  explicit ScopedNetworkEventLoop(EventLoop& loop) : previous_(SetNetworkEventLoop(&loop)) {}
  ~ScopedNetworkEventLoop() { SetNetworkEventLoop(previous_); }
  ScopedNetworkEventLoop(const ScopedNetworkEventLoop&) = delete;
  ScopedNetworkEventLoop& operator=(const ScopedNetworkEventLoop&) = delete;

 private:
  EventLoop* previous_;
};

}  // namespace corvane::ui
