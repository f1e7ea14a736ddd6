#include "browser/report_watch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <unordered_map>

#include "browser/directory_watcher.h"
#include "browser/report.h"
#include "sitemodel/node.h"

namespace corvane::browser {

using sitemodel::kFlagBroken;
using sitemodel::kFlagNotVerified;

RowRecorder::RowRecorder(ReportFormat format, NodeField view, bool onlyProblems, RowFormatter* forward)
    : own_(MakeRowFormatter(format, view, onlyProblems)), onlyProblems_(onlyProblems), forward_(forward) {}

void RowRecorder::Begin(std::string& out) {
  if (forward_ != nullptr) forward_->Begin(out);
}

void RowRecorder::End(std::string& out, const ReportSummary& summary) {
  if (forward_ != nullptr) forward_->End(out, summary);
}

void RowRecorder::Row(std::string& out, const ReportRow& row) {
  if (forward_ != nullptr && (!onlyProblems_ || row.problem)) forward_->Row(out, row);
  // A row is known by the links that lead to it: the same link twice on a
  // page is two rows, told apart by their number.
  path_.resize(std::min<std::size_t>(path_.size(), row.depth));
  const std::string_view link = row.node.hyperlink();
  std::string key;
  if (!path_.empty()) {
    Level& parent = path_.back();
    unsigned number = 1;
    auto seen = std::find_if(parent.seen.begin(), parent.seen.end(), [&](const auto& s) { return s.first == link; });
    if (seen == parent.seen.end()) {
      parent.seen.emplace_back(std::string(link), 1);
    } else {
      number = ++seen->second;
    }
    key = parent.key;
    key += '\0';
    key += link;
    key += '\0';
    key += std::to_string(number);
  } else {
    key = link;
  }
  WatchedRow watched;
  watched.key = key;
  watched.state = StateWords(row.node.flags());
  if (row.repeat) watched.state += " Repeat";
  if (row.reason.present()) watched.state += " (" + sitemodel::OutcomeText(row.reason) + ")";
  watched.problem = row.problem;
  own_->Row(watched.line, row);
  while (!watched.line.empty() && (watched.line.back() == '\n' || watched.line.back() == '\r')) watched.line.pop_back();
  rows_.push_back(std::move(watched));
  path_.push_back(Level{std::move(key), {}});
}

std::vector<ChangedRow> ChangedRows(const std::vector<WatchedRow>& before, const std::vector<WatchedRow>& after,
                                    bool onlyProblems) {
  std::unordered_map<std::string_view, const WatchedRow*> old;
  for (const WatchedRow& row : before) old.emplace(row.key, &row);
  std::unordered_map<std::string_view, bool> stillThere;
  std::vector<ChangedRow> changes;
  for (const WatchedRow& row : after) {
    stillThere.emplace(row.key, true);
    auto found = old.find(row.key);
    if (found == old.end()) {
      if (!onlyProblems || row.problem) changes.push_back({RowChange::New, &row});
      continue;
    }
    const WatchedRow& was = *found->second;
    if (was.state == row.state) continue;
    if (onlyProblems && !was.problem && !row.problem) continue;
    changes.push_back({was.problem && !row.problem ? RowChange::Fixed : RowChange::Changed, &row});
  }
  // A problem whose link went (the page no longer has it) is fixed too.
  for (const WatchedRow& row : before) {
    if (row.problem && !stillThere.contains(row.key)) changes.push_back({RowChange::Fixed, &row});
  }
  return changes;
}

std::string ChangeLine(const ChangedRow& changed, ReportFormat format) {
  const char* word = changed.change == RowChange::New     ? "new"
                     : changed.change == RowChange::Fixed ? "fixed"
                                                          : "changed";
  const std::string& line = changed.row->line;
  if (format == ReportFormat::Json && line.starts_with('{')) {
    return std::string("{\"change\":\"") + word + "\"," + line.substr(1);
  }
  return std::string(word) + ": " + line;
}

namespace {

// Written by the watchers' threads, read by the waiting one.
class WakeChannel {
 public:
  WakeChannel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeChannel() {
    if (fd_ >= 0) ::close(fd_);
  }
  WakeChannel(const WakeChannel&) = delete;
  WakeChannel& operator=(const WakeChannel&) = delete;
  bool valid() const { return fd_ >= 0; }
  void Wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(fd_, &one, sizeof one);
  }
  void Drain() const {
    uint64_t count = 0;
    [[maybe_unused]] ssize_t got = ::read(fd_, &count, sizeof count);
  }
  // Waits for a wake, at most `milliseconds` (negative: no limit), with the
  // signals of `open` let in; true when woken.
  bool Wait(int milliseconds, const sigset_t& open) const {
    pollfd wait{fd_, POLLIN, 0};
    timespec limit{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    const int ready = ::ppoll(&wait, 1, milliseconds < 0 ? nullptr : &limit, &open);
    return ready > 0;
  }

 private:
  int fd_;
};

}  // namespace

void WatchFolders(const std::vector<std::string>& folders, std::span<const int> endingSignals, bool (*stopped)(),
                  const WatchHooks& hooks) {
  WakeChannel wake;
  if (!wake.valid()) return;
  // The ending signals wait while the watchers start, so that their threads
  // (which take this thread's mask) never take them, and while nothing
  // waits; the waits let them in, so a signal always ends a wait.
  sigset_t ending;
  sigemptyset(&ending);
  for (int signalNumber : endingSignals) sigaddset(&ending, signalNumber);
  sigset_t open;
  pthread_sigmask(SIG_BLOCK, &ending, &open);
  sigset_t waitMask = open;
  for (int signalNumber : endingSignals) sigdelset(&waitMask, signalNumber);

  std::vector<std::unique_ptr<DirectoryWatcher>> watchers;
  for (const std::string& folder : folders) {
    DirectoryWatcher::Callbacks callbacks;
    callbacks.changed = [&wake] { wake.Wake(); };
    callbacks.limitReached = hooks.limitReached;
    auto watcher = std::make_unique<DirectoryWatcher>(folder, std::move(callbacks));
    if (watcher->Start()) watchers.push_back(std::move(watcher));
  }
  if (hooks.watching) hooks.watching();
  auto acknowledge = [&] {
    wake.Drain();
    for (auto& watcher : watchers) watcher->Acknowledge();
  };
  while (!stopped()) {
    if (!wake.Wait(-1, waitMask)) continue;
    acknowledge();
    // Whatever follows within the settling time belongs to the same batch.
    bool settled = false;
    while (!stopped() && !settled) {
      if (wake.Wait(kSettleMilliseconds, waitMask)) {
        acknowledge();
      } else {
        settled = true;
      }
    }
    if (stopped()) break;
    pthread_sigmask(SIG_SETMASK, &open, nullptr);
    const bool goOn = hooks.refresh();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    if (!goOn) break;
  }
  watchers.clear();
  pthread_sigmask(SIG_SETMASK, &open, nullptr);
}

}  // namespace corvane::browser
