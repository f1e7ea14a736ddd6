#include "browser/report_prefetch.h"

#include <algorithm>

#include "sitemodel/node.h"

namespace corvane::browser {

PrefetchUse::PrefetchUse(std::shared_ptr<PreparedLink> link, const CNode& node) : link_(std::move(link)) {
  if (link_) link_->Offer(node);
}

PrefetchUse::~PrefetchUse() {
  if (link_) link_->Withdraw();
}

ReportPrefetch::ReportPrefetch(unsigned jobs, unsigned connectionsPerServer, std::unique_ptr<LinkPlanner> planner,
                               bool (*stopped)())
    : planner_(std::move(planner)),
      stopped_(stopped),
      budget_(std::max<std::size_t>(kAnswersAhead, std::size_t{kFetchThreadsPerJob} * std::max(1u, jobs))),
      pool_(std::make_unique<PrefetchPool>(PrefetchPool::Limits{
          std::max(1u, jobs), kFetchThreadsPerJob * std::max(1u, jobs), connectionsPerServer})) {}

ReportPrefetch::~ReportPrefetch() {
  for (auto& [url, entry] : entries_) pool_->Cancel(*entry.ticket);
  for (Entry& entry : dropped_) pool_->Cancel(*entry.ticket);
  // The workers end first; what they worked on goes after, on this thread.
  pool_.reset();
  entries_.clear();
  dropped_.clear();
}

PrefetchUse ReportPrefetch::Take(const CNode& node) {
  const std::string url = node.url();
  seen_.insert(url);
  auto found = entries_.find(url);
  if (found == entries_.end()) return {};
  Entry entry = std::move(found->second);
  entries_.erase(found);
  // Not started yet: the walk does it itself rather than wait for the
  // work queued before it. When that happens as often again as there are
  // readers, one more may start (each keeps its parser's memory).
  if (!entry.remote && pool_->CancelIfWaiting(*entry.ticket)) {
    Release(entry);
    if (++readsMissed_ >= pool_->Readers()) {
      readsMissed_ = 0;
      pool_->AddReader();
    }
    return {};
  }
  if (!pool_->Wait(*entry.ticket, [this] { return stopped_ != nullptr && stopped_(); })) {
    // Stopped while it worked: the walk ends, the answer is not wanted.
    pool_->Cancel(*entry.ticket);
    dropped_.push_back(std::move(entry));
    return {};
  }
  Release(entry);
  // A cancelled piece of work never ran: nothing to offer.
  if (entry.ticket->cancelled()) return {};
  return PrefetchUse(std::move(entry.link), node);
}

std::size_t ReportPrefetch::Ready() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) { return entry.second.ticket->done(); }));
}

void ReportPrefetch::Examined(const CNode& node) {
  // A redirection or a BASE gave the node another URL: later links of that
  // URL are its twins, and what was planned for it is of no use.
  const std::string url = node.url();
  seen_.insert(url);
  if (auto found = entries_.find(url); found != entries_.end()) Drop(found);
  if (!remoteDropped_ && !planner_->RemoteChecking()) DropRemote();
}

void ReportPrefetch::FramePushed(std::size_t frame) {
  frames_.resize(std::min(frames_.size(), frame));
  open_.erase(open_.lower_bound(frame), open_.end());
  frames_.resize(frame + 1);
  open_.insert(frame);
}

void ReportPrefetch::Drop(std::unordered_map<std::string, Entry>::iterator entry) {
  pool_->Cancel(*entry->second.ticket);
  if (entry->second.ticket->done()) {
    Release(entry->second);
  } else {
    dropped_.push_back(std::move(entry->second));
  }
  entries_.erase(entry);
}

void ReportPrefetch::Release(const Entry& entry) {
  charged_.fetch_sub(entry.charge->load(std::memory_order_acquire), std::memory_order_acq_rel);
}

void ReportPrefetch::DropRemote() {
  remoteDropped_ = true;
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    auto next = std::next(entry);
    if (entry->second.remote) Drop(entry);
    entry = next;
  }
}

void ReportPrefetch::SweepDropped() {
  std::erase_if(dropped_, [this](const Entry& entry) {
    if (!entry.ticket->done()) return false;
    Release(entry);
    return true;
  });
}

void ReportPrefetch::LookAhead(const LinksAhead& walk) {
  SweepDropped();
  const std::size_t count = walk.FrameCount();
  if (frames_.size() > count) {
    frames_.resize(count);
    open_.erase(open_.lower_bound(count), open_.end());
  }
  while (!open_.empty()) {
    if (stopped_ != nullptr && stopped_()) return;
    const std::size_t frame = *open_.rbegin();
    // Full: answers wait for the walk to reach them (a URL is planned only
    // once, so what waits is never pushed out for what comes later).
    if (entries_.size() >= budget_ || BytesAhead() >= kBytesAhead) return;
    std::unique_ptr<CNode> link = walk.LinkAhead(frame, frames_[frame].cursor);
    if (link == nullptr) {
      open_.erase(frame);
      continue;
    }
    std::string url = link->url();
    // Uninterpretable, or a later link of a URL met already: a twin.
    if (url.empty() || !seen_.insert(url).second) continue;
    std::shared_ptr<PreparedLink> prepared = planner_->Plan(*link);
    if (!prepared) continue;
    if (recordPlans_) planned_.push_back(url);
    Entry entry;
    entry.remote = prepared->lane() == PrefetchLane::Fetch;
    entry.charge = std::make_shared<std::atomic<uint64_t>>(prepared->bytes());
    charged_.fetch_add(prepared->bytes(), std::memory_order_acq_rel);
    // The worker swaps the document's size for what the answer holds before
    // the ticket says done, so whoever sees it done releases the right charge.
    entry.ticket = pool_->Submit(prepared->lane(), prepared->server(),
                                 [this, prepared, charge = entry.charge](const std::atomic<bool>& cancelled) {
                                   PrefetchStep step = prepared->Prepare(cancelled);
                                   const uint64_t held = prepared->heldBytes();
                                   const uint64_t before = charge->exchange(held, std::memory_order_acq_rel);
                                   charged_.fetch_add(held - before, std::memory_order_acq_rel);
                                   return step;
                                 });
    entry.link = std::move(prepared);
    entries_.emplace(std::move(url), std::move(entry));
  }
}

}  // namespace corvane::browser
