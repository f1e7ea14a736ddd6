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
      budget_(kAnswersAheadPerJob * std::max(1u, jobs)),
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
  if (!pool_->Wait(*entry.ticket, [this] { return stopped_ != nullptr && stopped_(); })) {
    // Stopped while it worked: the walk ends, the answer is not wanted.
    pool_->Cancel(*entry.ticket);
    dropped_.push_back(std::move(entry));
    return {};
  }
  // A cancelled piece of work never ran: nothing to offer.
  if (entry.ticket->cancelled()) return {};
  return PrefetchUse(std::move(entry.link), node);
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
  if (!entry->second.ticket->done()) dropped_.push_back(std::move(entry->second));
  entries_.erase(entry);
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
  std::erase_if(dropped_, [](const Entry& entry) { return entry.ticket->done(); });
}

// Full: an answer planned from a shallower frame than `frame` gives way,
// since the walk reaches the deeper frame's links first. Its link is looked
// at again when its frame is the deepest with links ahead.
bool ReportPrefetch::MakeRoomFor(std::size_t frame) {
  auto shallowest = entries_.end();
  for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
    if (entry->second.frame < frame && (shallowest == entries_.end() || entry->second.frame < shallowest->second.frame)) {
      shallowest = entry;
    }
  }
  if (shallowest == entries_.end()) return false;
  const std::size_t reopened = shallowest->second.frame;
  seen_.erase(shallowest->first);
  Drop(shallowest);
  if (reopened < frames_.size()) {
    frames_[reopened].cursor = LinkCursor{};
    open_.insert(reopened);
  }
  return true;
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
    if (entries_.size() >= budget_ && !MakeRoomFor(frame)) return;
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
    entry.frame = frame;
    entry.remote = prepared->lane() == PrefetchLane::Fetch;
    entry.ticket = pool_->Submit(prepared->lane(), prepared->server(),
                                 [prepared](const std::atomic<bool>& cancelled) { return prepared->Prepare(cancelled); });
    entry.link = std::move(prepared);
    entries_.emplace(std::move(url), std::move(entry));
  }
}

}  // namespace corvane::browser
