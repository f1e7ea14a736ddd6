/*
 * Waits with poll for sockets and timers and runs their callbacks on the calling thread, sockets
 * first, then the timers that are due. Registrations live in two maps without a lock, so one loop
 * must not be shared by threads running at once. The functions at the end choose the loop: the
 * thread's own, then the installed one, then a built-in one made at first use.
 */
#include "platform/event_loop.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace corvane {

void PollEventLoop::WatchSocket(int fd, bool read, bool write, SocketCallback callback) {
  if (!read && !write) {
    UnwatchSocket(fd);
    return;
  }
  sockets_[fd] = Watch{read, write, std::make_shared<SocketCallback>(std::move(callback))};
}

void PollEventLoop::UnwatchSocket(int fd) { sockets_.erase(fd); }

uintptr_t PollEventLoop::StartTimer(std::chrono::milliseconds delay, TimerCallback callback) {
  uintptr_t id = nextTimerId_++;
  if (nextTimerId_ == 0) nextTimerId_ = 1;
  timers_[id] = Timer{Clock::now() + delay, std::make_shared<TimerCallback>(std::move(callback))};
  return id;
}

void PollEventLoop::KillTimer(uintptr_t id) { timers_.erase(id); }

void PollEventLoop::Pump() { RunOnce(kMaxPumpWait); }

void PollEventLoop::RunOnce(std::chrono::milliseconds maxWait) {
  Clock::time_point now = Clock::now();
  Clock::time_point until = now + maxWait;
  for (const auto& [id, timer] : timers_) {
    if (timer.due < until) until = timer.due;
  }
  // Rounded up: with 0.4 ms left, rounding down would make poll return at once, again and again,
  // until the timer is due. An overdue timer gives 0, so poll only looks.
  int waitMs = static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(until > now ? until - now : Clock::duration::zero()).count());

  std::vector<pollfd> fds;
  fds.reserve(sockets_.size());
  for (const auto& [fd, watch] : sockets_) {
    short events = static_cast<short>((watch.read ? POLLIN : 0) | (watch.write ? POLLOUT : 0));
    fds.push_back(pollfd{fd, events, 0});
  }
  int ready = ::poll(fds.data(), fds.size(), waitMs);
  if (ready < 0 && errno != EINTR) ready = 0;

  // Callbacks may watch, unwatch or start timers: each is looked up afresh
  // and held by a shared pointer while it runs.
  if (ready > 0) {
    for (const pollfd& entry : fds) {
      if (entry.revents == 0) continue;
      auto found = sockets_.find(entry.fd);
      if (found == sockets_.end()) continue;
      // An error or a hang-up counts as readiness for whichever directions are watched, so the
      // callback gets to run and can meet the failure in its own read or write.
      bool failed = (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
      bool readable = found->second.read && ((entry.revents & POLLIN) != 0 || failed);
      bool writable = found->second.write && ((entry.revents & POLLOUT) != 0 || failed);
      if (!readable && !writable) continue;
      std::shared_ptr<SocketCallback> callback = found->second.callback;
      (*callback)(entry.fd, readable, writable);
    }
  }
  now = Clock::now();
  // The identifiers are gathered first because a callback may change timers_. A timer started by
  // one of these callbacks, even with no delay, waits for the next round.
  std::vector<uintptr_t> due;
  for (const auto& [id, timer] : timers_) {
    if (timer.due <= now) due.push_back(id);
  }
  for (uintptr_t id : due) {
    auto found = timers_.find(id);
    if (found == timers_.end()) continue;
    std::shared_ptr<TimerCallback> callback = found->second.callback;
    // Erased before the call, so the timer fires once and no longer counts as pending while its
    // callback runs.
    timers_.erase(found);
    (*callback)();
  }
}

namespace {
EventLoop* g_installed = nullptr;
thread_local EventLoop* t_threadLoop = nullptr;
}  // namespace

EventLoop& NetworkEventLoop() {
  if (t_threadLoop != nullptr) return *t_threadLoop;
  static PollEventLoop builtIn;
  return g_installed ? *g_installed : builtIn;
}

EventLoop* SetThreadNetworkEventLoop(EventLoop* loop) {
  EventLoop* previous = t_threadLoop;
  t_threadLoop = loop;
  return previous;
}

EventLoop* SetNetworkEventLoop(EventLoop* loop) {
  EventLoop* previous = g_installed;
  g_installed = loop;
  return previous;
}

}  // namespace corvane
