/*
 * Runs log scans one after another on a single thread. Request leaves a job in the one-place slot
 * next_ under the mutex, and Run takes it out and scans with the lock released. The atomic
 * current_ carries the wanted job's number, and a scan that finds another number there ends
 * without a final answer.
 */
#include "browser/activity_scan.h"

#include <utility>

namespace corvane::browser {

ActivityScanWorker::ActivityScanWorker(Answer answer, ActivityScanControl control)
    : answer_(std::move(answer)), control_(std::move(control)) {}

ActivityScanWorker::~ActivityScanWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    current_ = -1;  // the running scan stops at its next block
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

int ActivityScanWorker::Request(std::string logPath, std::string urlPath) {
  int number;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    number = ++latest_;
    // Overwrites a job still waiting: if 2 and 3 arrive while 1 scans, 2 never runs.
    next_ = Job{number, std::move(logPath), std::move(urlPath)};
    current_ = number;
    // The thread starts with the first request: most pages never scan.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
  return number;
}

void ActivityScanWorker::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  next_.reset();
  // Job numbers start at 1, so -1 matches none.
  current_ = -1;
}

void ActivityScanWorker::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || next_.has_value(); });
      // Tested before the slot, so quitting drops a waiting job.
      if (quit_) return;
      job = std::move(*next_);
      next_.reset();
      ++running_;
    }
    ActivityScanControl control = control_;
    control.keepGoing = [this, &job] {
      if (current_.load() != job.number) return false;
      return !control_.keepGoing || control_.keepGoing();
    };
    control.newest = [this, &job](const ActivityRecords& newest) {
      if (current_.load() == job.number) answer_(job.number, std::make_shared<const ActivityRecords>(newest), false);
    };
    std::optional<ActivityRecords> records = ReadActivityRecords(job.logPath, job.urlPath, control);
    // A Request or Stop may come after the last keepGoing call, hence this second check.
    if (records && current_.load() == job.number)
      answer_(job.number, std::make_shared<const ActivityRecords>(std::move(*records)), true);
    --running_;
  }
}

}  // namespace corvane::browser
