// The network state of one thread that checks links. The main thread has
// none: its waits use App().net, the program's event loop and the user's stop
// request, as they always have. A worker thread installs one for as long as
// it fetches, so its waits never touch what the main thread's use: its own
// wait state, poll loop and TLS context, and a stop of its own.
#pragma once

#include <atomic>

#include "platform/event_loop.h"
#include "sitemodel/app_state.h"
#include "sitemodel/tls_session.h"

namespace corvane::sitemodel {

class NetworkContext {
 public:
  // The waits also ask `stopRequested` (may be null), e.g. whether the
  // program was interrupted; it must be safe to call from any thread.
  // Sessions are made from `sharedTls` when given (it must outlive this).
  explicit NetworkContext(bool (*stopRequested)() = nullptr, TlsContext* sharedTls = nullptr)
      : tls_(sharedTls), stopRequested_(stopRequested) {}
  NetworkContext(const NetworkContext&) = delete;
  NetworkContext& operator=(const NetworkContext&) = delete;

  // From any thread, also a signal handler; stays until ClearStop.
  void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
  void ClearStop() { stop_.store(false, std::memory_order_relaxed); }
  // A flag of the caller's that also stops the waits while it is watched
  // (null: none), e.g. the cancellation of the one piece of work under way.
  void Watch(const std::atomic<bool>* cancelled) { watched_ = cancelled; }
  // Unlike the main thread's request, asking does not use the stop up: every
  // later wait of the fetch ends too.
  bool StopRequested() const {
    return stop_.load(std::memory_order_relaxed) ||
           (watched_ != nullptr && watched_->load(std::memory_order_relaxed)) ||
           (stopRequested_ != nullptr && stopRequested_());
  }

  NetworkWaitState& waitState() { return net_; }
  PollEventLoop& loop() { return loop_; }
  TlsContext& tls() { return tls_; }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  NetworkWaitState net_;
  PollEventLoop loop_;
  TlsContext tls_;
  std::atomic<bool> stop_{false};
  const std::atomic<bool>* watched_ = nullptr;  // only the thread using the context sets it
  bool (*stopRequested_)();
};

// The context of the calling thread; null on a thread without one.
NetworkContext* CurrentNetworkContext();

// Makes the context the calling thread's for the scope's life: the network
// waits, name lookups and TLS sessions started on this thread use it.
class NetworkContextScope {
 public:
  explicit NetworkContextScope(NetworkContext& context);
  ~NetworkContextScope();
  NetworkContextScope(const NetworkContextScope&) = delete;
  NetworkContextScope& operator=(const NetworkContextScope&) = delete;

 private:
  NetworkContext* previous_;
  EventLoop* previousLoop_;
};

}  // namespace corvane::sitemodel
