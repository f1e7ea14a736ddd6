/*
 * Runs submitted work on two lanes of threads whose shared state sits behind one mutex, released
 * while a piece of work runs. Submit queues a job and starts a thread when none is idle and the
 * lane's limit allows. Serve then takes a job through TakeRunnable, runs it, and either queues its
 * follow-up on the Read lane under the same ticket or marks the ticket done, which is what Wait
 * looks for.
 */
#include "browser/prefetch_pool.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

namespace corvane::browser {

namespace {
// How often a waiting walk asks whether it was stopped.
constexpr std::chrono::milliseconds kStopPollInterval{20};
}  // namespace

// Zero limits become 1: a lane limited to 0 would never start a thread, and a perServer of 0 would
// make TakeRunnable pass over all Fetch work.
PrefetchPool::PrefetchPool(Limits limits) : limits_(limits) {
  read_.limit = 1;
  readersAllowed_ = std::max(1u, limits.readers);
  fetch_.limit = std::max(1u, limits.fetchers);
  limits_.perServer = std::max(1u, limits.perServer);
}

PrefetchPool::~PrefetchPool() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    closing_ = true;
    for (Lane* lane : {&read_, &fetch_}) {
      for (Job& job : lane->queue) job.ticket->cancelled_.store(true, std::memory_order_release);
      lane->queue.clear();
      lane->urgent = 0;
    }
    for (PrefetchTicket* ticket : running_) ticket->cancelled_.store(true, std::memory_order_release);
  }
  // Joined without the mutex, since a worker must lock it again to leave Serve. closing_ already
  // keeps new threads out of `threads`.
  for (Lane* lane : {&read_, &fetch_}) {
    lane->queued.notify_all();
    for (std::thread& thread : lane->threads) thread.join();
  }
}

std::shared_ptr<PrefetchTicket> PrefetchPool::Submit(PrefetchLane lane, std::string server, PrefetchWork work,
                                                     bool urgent) {
  auto ticket = std::make_shared<PrefetchTicket>();
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Fetch work loses its urgent mark here, so that lane's urgent count stays 0 and new work
    // joins the end of its queue.
    Enqueue(lane, Job{ticket, lane == PrefetchLane::Fetch ? std::move(server) : std::string(), std::move(work),
                      urgent && lane == PrefetchLane::Read});
  }
  return ticket;
}

void PrefetchPool::Enqueue(PrefetchLane which, Job job) {
  Lane& lane = which == PrefetchLane::Read ? read_ : fetch_;
  if (job.urgent) {
    ++lane.urgent;
    lane.queue.push_back(std::move(job));
  } else {
    // Goes in just before the urgent tail: with [a, b, U] and urgent 1, c lands at index 2, and
    // readers taking from the back get U, c, b, a.
    lane.queue.insert(lane.queue.end() - lane.urgent, std::move(job));
  }
  StartThreadIfNeeded(which);
  // Any idle reader can take the work; a fetcher only work of a server
  // below its limit, so each looks for itself.
  if (which == PrefetchLane::Read) {
    lane.queued.notify_one();
  } else {
    lane.queued.notify_all();
  }
}

void PrefetchPool::StartThreadIfNeeded(PrefetchLane which) {
  Lane& lane = which == PrefetchLane::Read ? read_ : fetch_;
  // Threads start as the work asks for them: a site without links to other
  // servers never starts a Fetch thread.
  if (lane.idle == 0 && lane.threads.size() < lane.limit && !closing_) {
    // Signals stay with the thread that started the pool (the report's
    // handler runs there): a worker starts with every one blocked.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    lane.threads.emplace_back([this, which] { Serve(which); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
}

PrefetchPool::Job PrefetchPool::Unqueue(Lane& lane, std::deque<Job>::iterator at) {
  Job job = std::move(*at);
  lane.queue.erase(at);
  if (job.urgent) --lane.urgent;
  return job;
}

bool PrefetchPool::TakeRunnable(Lane& lane, Job& job) {
  if (&lane == &read_) {
    if (lane.queue.empty()) return false;
    job = Unqueue(lane, lane.queue.end() - 1);
    return true;
  }
  for (auto it = lane.queue.begin(); it != lane.queue.end(); ++it) {
    // With perServer 4 and four jobs of server A running, a queue of [A, A, B] yields B.
    if (&lane == &fetch_ && runningPerServer_[it->server] >= limits_.perServer) continue;
    job = std::move(*it);
    lane.queue.erase(it);
    if (&lane == &fetch_) {
      unsigned& running = ++runningPerServer_[job.server];
      mostForOneServer_ = std::max(mostForOneServer_, running);
    }
    return true;
  }
  return false;
}

void PrefetchPool::Serve(PrefetchLane which) {
  Lane& lane = which == PrefetchLane::Read ? read_ : fetch_;
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    Job job;
    ++lane.idle;
    // The predicate takes the job itself under the mutex, so two workers cannot get the same one.
    // closing_ is tested first, which leaves job.ticket null.
    lane.queued.wait(hold, [&] { return closing_ || TakeRunnable(lane, job); });
    --lane.idle;
    if (!job.ticket) return;  // closing, nothing taken
    // The raw pointer stays valid because `job` shares ownership of the ticket until after the
    // erase below.
    running_.insert(job.ticket.get());
    job.ticket->started_.store(true, std::memory_order_release);
    hold.unlock();
    PrefetchStep next;
    if (!job.ticket->cancelled()) next = job.work(job.ticket->cancelled_);
    // What the work holds is let go by whoever waits for it, not here.
    job.work = nullptr;
    hold.lock();
    running_.erase(job.ticket.get());
    if (which == PrefetchLane::Fetch) {
      auto running = runningPerServer_.find(job.server);
      if (--running->second == 0) runningPerServer_.erase(running);
    }
    // A server below its limit again may let queued work start.
    if (which == PrefetchLane::Fetch && !fetch_.queue.empty()) fetch_.queued.notify_all();
    // The follow-up keeps the ticket, which is not done until that piece ends too. After a cancel
    // or while closing it is dropped and the ticket is done at once.
    if (next.then && !job.ticket->cancelled() && !closing_) {
      Enqueue(PrefetchLane::Read, Job{job.ticket, std::string(), std::move(next.then)});
      continue;
    }
    job.ticket->done_.store(true, std::memory_order_release);
    workDone_.notify_all();
  }
}

// `stopped` is called with the mutex held, so it must not call back into the pool. A cancelled
// ticket also ends in true.
bool PrefetchPool::Wait(const PrefetchTicket& ticket, const std::function<bool()>& stopped) {
  std::unique_lock<std::mutex> hold(mutex_);
  while (!ticket.done()) {
    if (stopped && stopped()) return false;
    workDone_.wait_for(hold, kStopPollInterval);
  }
  return true;
}

// Queued work is removed and done at once; running work only sees the flag, and Serve marks it
// done when it returns.
void PrefetchPool::Cancel(PrefetchTicket& ticket) {
  std::lock_guard<std::mutex> hold(mutex_);
  ticket.cancelled_.store(true, std::memory_order_release);
  for (Lane* lane : {&read_, &fetch_}) {
    auto queued = std::find_if(lane->queue.begin(), lane->queue.end(),
                               [&](const Job& job) { return job.ticket.get() == &ticket; });
    if (queued != lane->queue.end()) {
      Unqueue(*lane, queued);
      ticket.done_.store(true, std::memory_order_release);
    }
  }
}

void PrefetchPool::AddReader() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (read_.limit >= readersAllowed_) return;
  ++read_.limit;
  // With an empty queue only the limit rises, and a later Enqueue starts the thread.
  if (!read_.queue.empty()) StartThreadIfNeeded(PrefetchLane::Read);
}

unsigned PrefetchPool::Readers() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return read_.limit;
}

bool PrefetchPool::ReadersBusy() const {
  std::lock_guard<std::mutex> hold(mutex_);
  // A reader let in whose thread has not started yet makes this false, so it is false before the
  // first Read work.
  return read_.idle == 0 && read_.threads.size() >= read_.limit;
}

// A queued follow-up counts as waiting too, although its ticket already answers started() with
// true.
bool PrefetchPool::CancelIfWaiting(PrefetchTicket& ticket) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (Lane* lane : {&read_, &fetch_}) {
    auto queued = std::find_if(lane->queue.begin(), lane->queue.end(),
                               [&](const Job& job) { return job.ticket.get() == &ticket; });
    if (queued != lane->queue.end()) {
      Unqueue(*lane, queued);
      ticket.cancelled_.store(true, std::memory_order_release);
      ticket.done_.store(true, std::memory_order_release);
      return true;
    }
  }
  return false;
}

unsigned PrefetchPool::MostRunningForOneServer() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return mostForOneServer_;
}

unsigned PrefetchPool::ThreadsStarted(PrefetchLane which) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<unsigned>((which == PrefetchLane::Read ? read_ : fetch_).threads.size());
}

}  // namespace corvane::browser
