// The worker threads of a report that checks ahead of its walk: one lane of
// threads that read and parse (as many as there are jobs) and one of threads
// that wait on other servers (more of them, since they mostly wait), with at
// most a few connections to any one server at a time. The pool knows nothing
// of nodes: it runs the work it is given and says when each piece is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::browser {

enum class PrefetchLane { Read, Fetch };

struct PrefetchStep;
// One piece of work on a worker thread. `cancelled` turns true when its
// answer is no longer wanted: it should end as soon as it can. It may answer
// a further piece for the Read lane (a fetched page to parse).
using PrefetchWork = std::function<PrefetchStep(const std::atomic<bool>& cancelled)>;
struct PrefetchStep {
  PrefetchWork then;  // empty: the work is done
};

// What the one who submitted work holds of it.
class PrefetchTicket {
 public:
  bool done() const { return done_.load(std::memory_order_acquire); }
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // A worker has taken the work (it may be done since).
  bool started() const { return started_.load(std::memory_order_acquire); }

 private:
  friend class PrefetchPool;
  std::atomic<bool> done_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> started_{false};
};

class PrefetchPool {
 public:
  struct Limits {
    unsigned readers = 1;    // threads of the Read lane
    unsigned fetchers = 4;   // threads of the Fetch lane
    unsigned perServer = 4;  // Fetch work of one server running at a time
  };
  explicit PrefetchPool(Limits limits);
  // Cancels what is queued and running, and waits for the threads to end.
  ~PrefetchPool();
  PrefetchPool(const PrefetchPool&) = delete;
  PrefetchPool& operator=(const PrefetchPool&) = delete;

  // Queues the work; for the Fetch lane, `server` ("host:port") counts
  // against the per-server limit. Fetch work starts in the order given,
  // except that work of a server at its limit lets later work pass; Read
  // work latest first (the walk reaches what was planned last soonest),
  // `urgent` Read work before any other.
  std::shared_ptr<PrefetchTicket> Submit(PrefetchLane lane, std::string server, PrefetchWork work, bool urgent = false);

  // Waits until the ticket's work is done; false when `stopped` (asked at
  // least every few milliseconds) answered true first.
  bool Wait(const PrefetchTicket& ticket, const std::function<bool()>& stopped);

  // The work will not start; if it is running it is told to end. Does not wait.
  void Cancel(PrefetchTicket& ticket);
  // Cancels the work only when it has not started; true when it was so.
  bool CancelIfWaiting(PrefetchTicket& ticket);
  // Read work starts on one thread; each call lets one more read at once, up
  // to `readers` (each reader keeps its parser's memory for the run).
  void AddReader();
  unsigned Readers() const;  // let in so far
  // Every reader let in is at work (none waits for work).
  bool ReadersBusy() const;

  // Most Fetch work of one server ever seen running at once (tests).
  unsigned MostRunningForOneServer() const;
  // Threads started so far in each lane (tests).
  unsigned ThreadsStarted(PrefetchLane lane) const;

 private:
  struct Job {
    std::shared_ptr<PrefetchTicket> ticket;
    std::string server;
    PrefetchWork work;
    bool urgent = false;
  };
  struct Lane {
    std::deque<Job> queue;  // Read: the urgent work last, taken from the back
    unsigned urgent = 0;
    std::vector<std::thread> threads;
    unsigned idle = 0;
    unsigned limit = 0;
    std::condition_variable queued;
  };

  void Enqueue(PrefetchLane lane, Job job);               // mutex_ held
  Job Unqueue(Lane& lane, std::deque<Job>::iterator at);  // mutex_ held
  void StartThreadIfNeeded(PrefetchLane lane);            // mutex_ held
  void Serve(PrefetchLane lane);
  bool TakeRunnable(Lane& lane, Job& job);  // mutex_ held

  Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable workDone_;
  Lane read_;
  Lane fetch_;
  std::unordered_map<std::string, unsigned> runningPerServer_;
  std::unordered_set<PrefetchTicket*> running_;
  unsigned mostForOneServer_ = 0;
  bool closing_ = false;
  unsigned readersAllowed_ = 1;
};

}  // namespace corvane::browser
