// One access log scan at a time, off the caller's thread: the Activity page
// asks for a scan and gets the records back through a callback. A newer
// request stops the scan before it at its next block, and the worker's end
// stops its scan and waits for it, so no scan outlives its page.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "browser/activity_log.h"

namespace corvane::browser {

class ActivityScanWorker {
 public:
  // Called on the worker's thread with the request's number, for a scan
  // that no later request has superseded: first, on a long log, with the
  // records of its newest part (`complete` false), then with all of them.
  using Answer = std::function<void(int request, std::shared_ptr<const ActivityRecords> records, bool complete)>;

  // `control` sets the reads' size; its keepGoing, when given, is asked too.
  // Its newest is the worker's own.
  explicit ActivityScanWorker(Answer answer, ActivityScanControl control = {});
  ~ActivityScanWorker();
  ActivityScanWorker(const ActivityScanWorker&) = delete;
  ActivityScanWorker& operator=(const ActivityScanWorker&) = delete;

  // Scans `logPath` for `urlPath` in place of whatever was asked before;
  // answers the request's number (1, 2, ...).
  int Request(std::string logPath, std::string urlPath);
  // Stops the scan running or asked for, without waiting for it.
  void Stop();
  // Scans running now: 0 or 1.
  int Running() const { return running_.load(); }

 private:
  struct Job {
    int number;
    std::string logPath, urlPath;
  };
  void Run();

  Answer answer_;
  ActivityScanControl control_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Job> next_;
  int latest_ = 0;
  bool quit_ = false;
  std::atomic<int> current_{0};  // the number of the newest request, read by the scan between blocks
  std::atomic<int> running_{0};
  std::thread thread_;
};

}  // namespace corvane::browser
