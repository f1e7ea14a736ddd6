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

WatchedWalks::WatchedWalks(ReportFormat format, NodeField view, bool onlyProblems)
    : own_(MakeRowFormatter(format, view, onlyProblems)), format_(format), onlyProblems_(onlyProblems) {}

uint64_t WatchedWalks::WayOf(uint64_t parent, std::string_view link, unsigned number) {
  std::string way(reinterpret_cast<const char*>(&parent), sizeof parent);
  way.append(reinterpret_cast<const char*>(&number), sizeof number);
  way += link;
  return ways_.try_emplace(std::move(way), ways_.size() + 1).first->second;
}

WatchedWalks::Recorder::Recorder(WatchedWalks& walks, RowFormatter* forward) : walks_(walks), forward_(forward) {}

void WatchedWalks::Recorder::Begin(std::string& out) {
  if (forward_ != nullptr) forward_->Begin(out);
}

void WatchedWalks::Recorder::End(std::string& out, const ReportSummary& summary) {
  if (forward_ != nullptr) forward_->End(out, summary);
}

void WatchedWalks::Recorder::Row(std::string& out, const ReportRow& row) {
  if (forward_ != nullptr && (!walks_.onlyProblems_ || row.problem)) forward_->Row(out, row);
  path_.resize(std::min<std::size_t>(path_.size(), row.depth));
  const std::string_view link = row.node.hyperlink();
  uint64_t way = 0;
  if (path_.empty()) {
    way = walks_.WayOf(0, link, 1);
  } else {
    Level& parent = path_.back();
    const unsigned number = ++parent.links[std::string(link)];
    way = walks_.WayOf(parent.way, link, number);
  }
  path_.push_back(Level{way, {}});

  WatchedRow now;
  now.state = StateWords(row.node.flags());
  if (row.repeat) now.state += " Repeat";
  if (row.reason.present()) now.state += " (" + sitemodel::OutcomeText(row.reason) + ")";
  now.problem = row.problem;
  if (!walks_.first_) {
    auto before = walks_.rows_.find(way);
    if (std::optional<RowChange> change =
            ChangeOf(before == walks_.rows_.end() ? nullptr : &before->second, now, walks_.onlyProblems_)) {
      std::string line;
      walks_.own_->Row(line, row);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      changes_ += ChangeLine(*change, line, walks_.format_);
      changes_ += '\n';
    }
  }
  if (now.problem) {
    walks_.own_->Row(now.line, row);
    while (!now.line.empty() && (now.line.back() == '\n' || now.line.back() == '\r')) now.line.pop_back();
  }
  rows_.insert_or_assign(way, std::move(now));
}

std::string WatchedWalks::Finish(Recorder& recorder) {
  std::string changes = std::move(recorder.changes_);
  if (!first_) {
    // A problem whose link went (the page no longer has it) is fixed too.
    for (const auto& [way, row] : rows_) {
      if (row.problem && !recorder.rows_.contains(way)) {
        changes += ChangeLine(RowChange::Fixed, row.line, format_);
        changes += '\n';
      }
    }
  }
  first_ = false;
  rows_ = std::move(recorder.rows_);
  return changes;
}

std::optional<RowChange> ChangeOf(const WatchedRow* before, const WatchedRow& now, bool onlyProblems) {
  if (before == nullptr) {
    if (onlyProblems && !now.problem) return std::nullopt;
    return RowChange::New;
  }
  if (before->state == now.state) return std::nullopt;
  if (onlyProblems && !before->problem && !now.problem) return std::nullopt;
  return before->problem && !now.problem ? RowChange::Fixed : RowChange::Changed;
}

std::string ChangeLine(RowChange change, std::string_view line, ReportFormat format) {
  const char* word = change == RowChange::New ? "new" : change == RowChange::Fixed ? "fixed" : "changed";
  if (format == ReportFormat::Json && line.starts_with('{')) {
    return std::string("{\"change\":\"") + word + "\"," + std::string(line.substr(1));
  }
  return std::string(word) + ": " + std::string(line);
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
