#include "browser/report_prefetch.h"

#include <algorithm>

#include "sitemodel/link_actions.h"
#include "sitemodel/node.h"

namespace corvane::browser {

UpcomingLink UpcomingLink::Resolve(std::string_view hyperlink, const sitemodel::Url& page, uint32_t flags,
                                   sitemodel::SharedText method) {
  UpcomingLink link;
  bool interpretable = false;
  link.url = sitemodel::Url::Parse(hyperlink, &page, &interpretable);
  if (interpretable) link.text = link.url.Compose();
  link.hyperlink = hyperlink;
  link.flags = flags;
  link.method = std::move(method);
  return link;
}

UpcomingLink UpcomingLink::Of(const CNode& node) {
  UpcomingLink link;
  link.url = node.urlParts();
  link.text = node.url();
  link.hyperlink = node.hyperlinkText();
  link.flags = node.flags();
  link.method = node.method();
  return link;
}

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
      pool_(std::make_unique<PrefetchPool>(
          PrefetchPool::Limits{std::max(1u, jobs), kFetchThreadsPerJob * std::max(1u, jobs), connectionsPerServer})) {}

ReportPrefetch::~ReportPrefetch() {
  for (auto& [url, entry] : entries_) pool_->Cancel(*entry.ticket);
  for (Entry& entry : dropped_) pool_->Cancel(*entry.ticket);
  // The workers end first; what they worked on goes after, on this thread.
  pool_.reset();
  entries_.clear();
  dropped_.clear();
}

PrefetchUse ReportPrefetch::Take(const CNode& node) {
  lastTaken_ = node.url();
  lastReading_ = Reading::NotPlanned;
  const std::string& url = lastTaken_;
  auto found = entries_.find(url);
  if (found == entries_.end()) {
    if (!small_.empty() && small_.erase(url) != 0) lastReading_ = Reading::Late;
    return {};
  }
  Entry entry = std::move(found->second);
  entries_.erase(found);
  if (!entry.remote) lastReading_ = entry.ticket->done() ? Reading::InTime : Reading::Late;
  // The way down's last document, whose next one is not known until it is
  // read (see chain_).
  const bool endOfWay = !entry.remote && !entry.followed && !chain_.empty() && chain_.back() == url;
  // Not started yet: the walk does it itself rather than wait for the
  // work queued before it. When that happens as often again as there are
  // readers, all of them at work each time, one more may start (each keeps
  // its parser's memory; work planned just now finds an idle one). But the
  // end of the way is waited for when a reader is free to take it at once:
  // the next document down is then planned as soon as it is read, and the
  // way gets ahead of the walk again.
  const bool readersBusy = !entry.remote && pool_->ReadersBusy();
  if (!entry.remote && (readersBusy || !endOfWay) && pool_->CancelIfWaiting(*entry.ticket)) {
    Release(entry);
    if (readersBusy && ++readsMissed_ >= pool_->Readers()) {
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
  if (endOfWay) {
    std::string next = FirstDocumentOf(entry);
    if (!next.empty()) chain_.push_back(std::move(next));
  }
  return PrefetchUse(std::move(entry.link), node);
}

std::size_t ReportPrefetch::Ready() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) { return entry.second.ticket->done(); }));
}

void ReportPrefetch::Examined(const CNode& node) {
  // A redirection or a BASE gave the node another URL: later links of that
  // URL are its twins, and what was planned for it is of no use.
  if (lastTaken_ != node.url()) {
    if (auto found = entries_.find(node.url()); found != entries_.end()) Drop(found);
  }
  if (!remoteDropped_ && !planner_->RemoteChecking()) DropRemote();
  // A document the walk read (itself or through an answer).
  if (node.kind() == sitemodel::NodeKind::Html && node.localFile() != nullptr && node.twin() == nullptr &&
      !node.HasFlag(sitemodel::kFlagExternal)) {
    CountDocument(lastReading_);
  }
}

bool ReportPrefetch::Full() const { return entries_.size() + small_.size() >= budget_ || BytesAhead() >= bytesAhead_; }

bool ReportPrefetch::TooSmall(const PreparedLink& prepared) const {
  return prepared.lane() == PrefetchLane::Read && prepared.bytes() < planner_->SmallestDocumentAhead();
}

void ReportPrefetch::CountDocument(Reading reading) {
  if (pausedFor_ > 0) {
    --pausedFor_;
    return;
  }
  // Not read in time while the answers fill their room, and not for want
  // of readers: those read far ahead hold the room, so it grows.
  if (reading != Reading::InTime && BytesAhead() >= bytesAhead_ && !pool_->ReadersBusy()) {
    bytesAhead_ = std::min(kMostBytesAhead, bytesAhead_ + kBytesAhead / 8);
  }
  if (reading == Reading::NotPlanned) return;
  ++judged_;
  if (reading == Reading::InTime) ++inTime_;
  if (judged_ < kDocumentsJudged) return;
  if (inTime_ * 4 < judged_) {
    pausedFor_ = nextPause_;
    nextPause_ = std::min(kPauseLongest, 2 * nextPause_);
    LeaveWayDown();
    chainToStart_ = false;
    small_.clear();
    if (!planner_->RemoteChecking()) open_.clear();
  } else {
    nextPause_ = kPauseFirst;
  }
  judged_ = 0;
  inTime_ = 0;
}

void ReportPrefetch::FramePushed(std::size_t frame, bool empty) {
  if (empty) {
    // A page without links (a style sheet): the walk comes straight back.
  } else if (!chain_.empty() && chain_.front() == lastTaken_) {
    chain_.pop_front();
    // At the end of the way followed, it starts again from this page.
    if (chain_.empty()) chainToStart_ = true;
  } else {
    LeaveWayDown();
    chainToStart_ = true;
  }
  frames_.resize(std::min(frames_.size(), frame));
  open_.erase(open_.lower_bound(frame), open_.end());
  frames_.resize(frame + 1);
  // Paused, with nothing else to do ahead, its links are never looked at:
  // the frames pushed meanwhile would all be open when reading resumes.
  if (pausedFor_ == 0 || planner_->RemoteChecking()) open_.insert(frame);
}

void ReportPrefetch::LeaveWayDown() {
  for (const std::string& url : chain_) {
    auto found = entries_.find(url);
    if (found == entries_.end() || !found->second.guessed) continue;
    // Met again on a page the walk does reach, it is planned again.
    seen_.erase(url);
    Drop(found);
  }
  chain_.clear();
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
  walk_ = &walk;
  SweepDropped();
  const std::size_t count = walk.FrameCount();
  if (frames_.size() > count) {
    frames_.resize(count);
    open_.erase(open_.lower_bound(count), open_.end());
  }
  const bool documents = pausedFor_ == 0;
  // Paused, with nothing else to do ahead: not a link is looked at.
  if (!documents && !planner_->RemoteChecking()) return;
  if (documents) FollowWayDown();
  while (!open_.empty()) {
    if (stopped_ != nullptr && stopped_()) return;
    const std::size_t frame = *open_.rbegin();
    // The way down starts at the first document of the page just pushed:
    // the walk needs it next, whatever waits.
    const bool startsWayDown = documents && chainToStart_ && frame + 1 == count;
    // Full: answers wait for the walk to reach them (a URL is planned only
    // once, so what waits is never pushed out for what comes later).
    if (!startsWayDown && Full()) break;
    std::optional<UpcomingLink> link = walk.LinkAhead(frame, frames_[frame].cursor);
    if (!link) {
      open_.erase(frame);
      if (startsWayDown) chainToStart_ = false;
      continue;
    }
    std::string url = link->text;
    // Uninterpretable, or a twin of a node examined.
    if (url.empty() || walk.Examined(url)) continue;
    if (!seen_.insert(url).second) {
      // A later link of a URL met already is a twin; one planned and not yet
      // examined is where the walk goes down.
      if (startsWayDown) {
        auto found = entries_.find(url);
        if (found != entries_.end() && found->second.page.has_value()) {
          chain_.push_back(std::move(url));
          chainToStart_ = false;
          FollowWayDown();
        }
      }
      continue;
    }
    std::shared_ptr<PreparedLink> prepared = planner_->Plan(*link, documents);
    if (!prepared) continue;
    if (TooSmall(*prepared)) {
      // Left to the walk; when the walk goes into it next, no way down starts here.
      if (startsWayDown) chainToStart_ = false;
      small_.insert(std::move(url));
      continue;
    }
    const bool document = prepared->lane() == PrefetchLane::Read;
    Submit(std::move(prepared), std::move(*link), false, startsWayDown && document);
    if (startsWayDown && document) {
      chain_.push_back(std::move(url));
      chainToStart_ = false;
    }
  }
  if (documents) FollowWayDown();
}

ReportPrefetch::Entry* ReportPrefetch::Submit(std::shared_ptr<PreparedLink> prepared, UpcomingLink link, bool guessed,
                                              bool onTheWay) {
  std::string url = std::move(link.text);
  if (recordPlans_) planned_.push_back(url);
  Entry entry;
  entry.remote = prepared->lane() == PrefetchLane::Fetch;
  if (!entry.remote) entry.page = std::move(link.url);
  entry.guessed = guessed;
  entry.onTheWay = onTheWay;
  entry.charge = std::make_shared<std::atomic<uint64_t>>(prepared->bytes());
  charged_.fetch_add(prepared->bytes(), std::memory_order_acq_rel);
  // The worker swaps the document's size for what the answer holds before
  // the ticket says done, so whoever sees it done releases the right charge.
  entry.ticket = pool_->Submit(
      prepared->lane(), prepared->server(),
      [this, prepared, charge = entry.charge](const std::atomic<bool>& cancelled) {
        PrefetchStep step = prepared->Prepare(cancelled);
        const uint64_t held = prepared->heldBytes();
        const uint64_t before = charge->exchange(held, std::memory_order_acq_rel);
        charged_.fetch_add(held - before, std::memory_order_acq_rel);
        return step;
      },
      onTheWay);
  entry.link = std::move(prepared);
  return &entries_.emplace(std::move(url), std::move(entry)).first->second;
}

void ReportPrefetch::FollowWayDown() {
  while (!chain_.empty() && chain_.size() < kDocumentsDown) {
    if (stopped_ != nullptr && stopped_()) return;
    auto found = entries_.find(chain_.back());
    // Not read yet: the next look ahead goes on from it.
    if (found == entries_.end() || found->second.followed || !found->second.ticket->done() ||
        found->second.ticket->cancelled()) {
      return;
    }
    std::string next = FirstDocumentOf(found->second);
    if (next.empty()) return;
    chain_.push_back(std::move(next));
  }
}

std::string ReportPrefetch::FirstDocumentOf(Entry& entry) {
  entry.followed = true;
  const sitemodel::LinkActions* links = entry.link->links();
  if (links == nullptr || !entry.page || walk_ == nullptr) return {};
  sitemodel::Url& page = *entry.page;
  for (std::size_t i = 0; i < links->size(); ++i) {
    const sitemodel::LinkAction action = (*links)[i];
    if (action.kind == sitemodel::LinkAction::Kind::ApplyBase) {
      // Later links resolve against the BASE, as on the page itself.
      const sitemodel::Url before = page;
      page.ParseInto(action.url, &before);
      continue;
    }
    if (action.kind != sitemodel::LinkAction::Kind::AddChild) continue;
    UpcomingLink child =
        UpcomingLink::Resolve(action.url, page, action.childFlags,
                              action.method ? sitemodel::SharedText(*action.method) : sitemodel::SharedText());
    std::string url = child.text;
    // The page itself, or one above it on the way: examined by then.
    if (url.empty() || std::find(chain_.begin(), chain_.end(), url) != chain_.end()) continue;
    if (auto found = entries_.find(url); found != entries_.end()) {
      if (found->second.page.has_value()) return url;
      continue;
    }
    // Examined already, or looked at and not worth reading: a twin.
    if (walk_->Examined(url) || seen_.contains(url)) continue;
    std::shared_ptr<PreparedLink> prepared = planner_->Plan(child, true);
    // Only the document is planned here; the page's links to other servers
    // are planned when the walk pushes its frame.
    if (prepared && prepared->lane() != PrefetchLane::Read) continue;
    seen_.insert(url);
    if (!prepared) continue;
    // The walk reads the next page down itself: the way ends there.
    if (TooSmall(*prepared)) return {};
    Submit(std::move(prepared), std::move(child), true, true);
    return url;
  }
  return {};
}

}  // namespace corvane::browser
