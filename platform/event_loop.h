// The event loop the network waits run through. Windows hand in their own
// (socket notifiers and timers of the window system); the command line uses
// PollEventLoop. The waits only register interest and pump; whatever runs the
// loop delivers readiness and timer expiry as callbacks on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace corvane {

class EventLoop {
 public:
  using SocketCallback = std::function<void(int fd, bool readable, bool writable)>;
  using TimerCallback = std::function<void()>;

  virtual ~EventLoop() = default;

  // Reports readiness of fd for the requested directions until unwatched.
  // Watching an fd again replaces its interest and callback.
  virtual void WatchSocket(int fd, bool read, bool write, SocketCallback callback) = 0;
  virtual void UnwatchSocket(int fd) = 0;

  // A one-shot timer; answers its identifier (never 0).
  virtual uintptr_t StartTimer(std::chrono::milliseconds delay, TimerCallback callback) = 0;
  virtual void KillTimer(uintptr_t id) = 0;

  // Waits a little for events and delivers those that arrived. A loop driven
  // elsewhere (PollStopRequest's dispatcher) may do nothing here.
  virtual void Pump() = 0;
};

// A poll(2) loop for faces without a window system.
class PollEventLoop : public EventLoop {
 public:
  // Pump never blocks longer than this, so a stop request is noticed quickly.
  static constexpr std::chrono::milliseconds kMaxPumpWait{50};

  void WatchSocket(int fd, bool read, bool write, SocketCallback callback) override;
  void UnwatchSocket(int fd) override;
  uintptr_t StartTimer(std::chrono::milliseconds delay, TimerCallback callback) override;
  void KillTimer(uintptr_t id) override;
  void Pump() override;

  // Waits up to maxWait (capped by the next timer) and delivers events.
  void RunOnce(std::chrono::milliseconds maxWait);

  std::size_t WatchedSockets() const { return sockets_.size(); }
  std::size_t PendingTimers() const { return timers_.size(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Watch {
    bool read;
    bool write;
    std::shared_ptr<SocketCallback> callback;
  };
  struct Timer {
    Clock::time_point due;
    std::shared_ptr<TimerCallback> callback;
  };
  std::map<int, Watch> sockets_;
  std::map<uintptr_t, Timer> timers_;
  uintptr_t nextTimerId_ = 1;
};

// The loop the network waits use; a PollEventLoop of the module's own until
// another is installed. Answers the previous one (null for the built-in).
// A thread that has a loop of its own (a worker's, below) gets that one.
EventLoop& NetworkEventLoop();
EventLoop* SetNetworkEventLoop(EventLoop* loop);

// A loop for the calling thread alone: a worker thread that checks links
// waits on it while the program's loop stays with the main thread. Null
// gives the thread back the program's loop. Answers the previous one.
EventLoop* SetThreadNetworkEventLoop(EventLoop* loop);

}  // namespace corvane
