#include "browser/report_prefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser/prefetch_pool.h"
#include "sitemodel/link_actions.h"
#include "sitemodel/node.h"

namespace corvane::browser {
namespace {

using namespace std::chrono_literals;

// Counts how many pieces of work of each kind run at once.
class Overlap {
 public:
  void Enter(const std::string& key) {
    std::lock_guard<std::mutex> hold(mutex_);
    most_[key] = std::max(most_[key], ++now_[key]);
  }
  void Leave(const std::string& key) {
    std::lock_guard<std::mutex> hold(mutex_);
    --now_[key];
  }
  int Most(const std::string& key) {
    std::lock_guard<std::mutex> hold(mutex_);
    return most_[key];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> now_;
  std::map<std::string, int> most_;
};

PrefetchWork Busy(Overlap& overlap, std::string key, std::chrono::milliseconds time) {
  return [&overlap, key, time](const std::atomic<bool>&) {
    overlap.Enter(key);
    std::this_thread::sleep_for(time);
    overlap.Leave(key);
    return PrefetchStep{};
  };
}

TEST(PrefetchPool, FetchesKeepToFourPerServerAndReadsToTheirWorkers) {
  Overlap overlap;
  std::vector<std::shared_ptr<PrefetchTicket>> tickets;
  {
    PrefetchPool pool({/*readers=*/2, /*fetchers=*/16, /*perServer=*/4});
    // Reads start on one thread; the walk lets more start, up to the limit.
    pool.AddReader();
    pool.AddReader();
    for (int i = 0; i < 12; ++i) {
      tickets.push_back(pool.Submit(PrefetchLane::Fetch, "a:80", Busy(overlap, "a:80", 30ms)));
      tickets.push_back(pool.Submit(PrefetchLane::Fetch, "b:8080", Busy(overlap, "b:8080", 30ms)));
      tickets.push_back(pool.Submit(PrefetchLane::Read, "", Busy(overlap, "read", 10ms)));
    }
    for (const auto& ticket : tickets) EXPECT_TRUE(pool.Wait(*ticket, nullptr));
    EXPECT_LE(pool.ThreadsStarted(PrefetchLane::Read), 2u);
    EXPECT_LE(pool.ThreadsStarted(PrefetchLane::Fetch), 16u);
    EXPECT_EQ(pool.MostRunningForOneServer(), 4u);
  }
  // Each server had four at a time, never more; the two servers overlapped.
  EXPECT_EQ(overlap.Most("a:80"), 4);
  EXPECT_EQ(overlap.Most("b:8080"), 4);
  EXPECT_EQ(overlap.Most("read"), 2);
}

TEST(PrefetchPool, ReadsKeepToOneThreadUntilMoreAreLetIn) {
  Overlap overlap;
  PrefetchPool pool({/*readers=*/4, 4, 4});
  std::vector<std::shared_ptr<PrefetchTicket>> tickets;
  for (int i = 0; i < 6; ++i) tickets.push_back(pool.Submit(PrefetchLane::Read, "", Busy(overlap, "read", 10ms)));
  for (const auto& ticket : tickets) EXPECT_TRUE(pool.Wait(*ticket, nullptr));
  EXPECT_EQ(overlap.Most("read"), 1);
  EXPECT_EQ(pool.ThreadsStarted(PrefetchLane::Read), 1u);
}

TEST(PrefetchPool, ReadsStartLatestFirstAndUrgentOnesBeforeAll) {
  PrefetchPool pool({1, 4, 4});
  std::atomic<bool> hold{true};
  std::mutex mutex;
  std::vector<std::string> order;
  auto record = [&](std::string name) {
    return [&, name](const std::atomic<bool>&) {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(name);
      return PrefetchStep{};
    };
  };
  // The one reader is kept busy while the others queue.
  auto first = pool.Submit(PrefetchLane::Read, "", [&](const std::atomic<bool>&) {
    while (hold.load()) std::this_thread::sleep_for(1ms);
    return PrefetchStep{};
  });
  while (!first->started()) std::this_thread::sleep_for(1ms);
  std::vector<std::shared_ptr<PrefetchTicket>> tickets;
  for (const char* name : {"a", "b", "c"}) tickets.push_back(pool.Submit(PrefetchLane::Read, "", record(name)));
  tickets.push_back(pool.Submit(PrefetchLane::Read, "", record("urgent1"), /*urgent=*/true));
  tickets.push_back(pool.Submit(PrefetchLane::Read, "", record("d")));
  tickets.push_back(pool.Submit(PrefetchLane::Read, "", record("urgent2"), /*urgent=*/true));
  auto cancelled = pool.Submit(PrefetchLane::Read, "", record("cancelled"), /*urgent=*/true);
  EXPECT_TRUE(pool.CancelIfWaiting(*cancelled));
  hold = false;
  for (const auto& ticket : tickets) EXPECT_TRUE(pool.Wait(*ticket, nullptr));
  EXPECT_EQ(order, (std::vector<std::string>{"urgent2", "urgent1", "d", "c", "b", "a"}));
}

TEST(PrefetchPool, AFetchThatGoesOnToAReadIsDoneWhenTheReadIs) {
  PrefetchPool pool({1, 4, 4});
  std::atomic<bool> read{false};
  std::atomic<bool> fetchThreadRead{false};
  std::thread::id fetchThread;
  auto ticket = pool.Submit(PrefetchLane::Fetch, "a:80", [&](const std::atomic<bool>&) {
    fetchThread = std::this_thread::get_id();
    return PrefetchStep{[&](const std::atomic<bool>&) {
      std::this_thread::sleep_for(20ms);
      fetchThreadRead = std::this_thread::get_id() == fetchThread;
      read = true;
      return PrefetchStep{};
    }};
  });
  ASSERT_TRUE(pool.Wait(*ticket, nullptr));
  EXPECT_TRUE(read);
  EXPECT_FALSE(fetchThreadRead);  // parsing is the readers' work
  EXPECT_EQ(pool.ThreadsStarted(PrefetchLane::Read), 1u);
}

TEST(PrefetchPool, CancelledWorkDoesNotStartAndRunningWorkIsToldToEnd) {
  std::atomic<bool> started{false};
  std::atomic<bool> sawCancel{false};
  std::atomic<int> queuedRan{0};
  const auto begin = std::chrono::steady_clock::now();
  {
    PrefetchPool pool({1, 1, 4});
    auto running = pool.Submit(PrefetchLane::Read, "", [&](const std::atomic<bool>& cancelled) {
      started = true;
      // Would take a minute unless told to end.
      for (int i = 0; i < 6000 && !cancelled.load(); ++i) std::this_thread::sleep_for(10ms);
      sawCancel = cancelled.load();
      return PrefetchStep{};
    });
    while (!started) std::this_thread::sleep_for(1ms);
    auto queued = pool.Submit(PrefetchLane::Read, "", [&](const std::atomic<bool>&) {
      ++queuedRan;
      return PrefetchStep{};
    });
    pool.Cancel(*queued);
    EXPECT_TRUE(queued->done());
    EXPECT_TRUE(queued->cancelled());
    // A wait that the walk's stop ends answers false at once.
    EXPECT_FALSE(pool.Wait(*running, [] { return true; }));
    pool.Cancel(*running);
    EXPECT_TRUE(pool.Wait(*running, nullptr));
    // The pool going away cancels what it still runs.
    pool.Submit(PrefetchLane::Read, "", [&](const std::atomic<bool>& cancelled) {
      while (!cancelled.load()) std::this_thread::sleep_for(5ms);
      return PrefetchStep{};
    });
  }
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(queuedRan, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 20s);
}

// --- looking ahead ------------------------------------------------------------

// A walk's frames as plain lists of absolute URLs; `next` is what the walk took.
class FakeWalk : public LinksAhead {
 public:
  struct Frame {
    std::vector<std::string> links;
    std::size_t next = 0;
  };
  std::size_t FrameCount() const override { return frames.size(); }
  std::optional<UpcomingLink> LinkAhead(std::size_t index, LinkCursor& cursor) const override {
    const Frame& frame = frames[index];
    const std::size_t next = std::max(cursor.next, frame.next);
    if (next >= frame.links.size()) return std::nullopt;
    cursor.next = next + 1;
    return UpcomingLink::Resolve(frame.links[next], sitemodel::Url());
  }
  bool Examined(std::string_view url) const override { return examined.contains(std::string(url)); }
  std::vector<Frame> frames;
  std::set<std::string> examined;  // URLs of the nodes the walk examined
};

// What the planner and its links did, shared with the test.
struct Record {
  std::mutex mutex;
  std::vector<std::string> prepared;  // on workers, in any order
  std::vector<std::string> offered;   // to the walk
  std::vector<std::string> dropped;   // let go without being offered
  bool remoteChecking = true;
  std::chrono::milliseconds work{0};
  std::atomic<int> started{0};
  uint64_t documentBytes = 0;                             // of each local link's document
  std::map<std::string, uint64_t> sizes;                  // of some, instead
  uint64_t smallest = 0;                                  // the planner's SmallestDocumentAhead
  uint64_t heldBytes = 0;                                 // what each answer holds once prepared
  std::atomic<bool> paused{false};                        // work waits while set
  std::map<std::string, std::vector<std::string>> pages;  // a local page's links, when read
};

class FakeLink : public PreparedLink {
 public:
  FakeLink(Record& record, std::string url, bool remote) : record_(record), url_(std::move(url)), remote_(remote) {}
  ~FakeLink() override {
    if (!offered_) {
      std::lock_guard<std::mutex> hold(record_.mutex);
      record_.dropped.push_back(url_);
    }
  }
  PrefetchLane lane() const override { return remote_ ? PrefetchLane::Fetch : PrefetchLane::Read; }
  std::string server() const override { return remote_ ? "far:80" : ""; }
  uint64_t bytes() const override {
    if (remote_) return 0;
    auto size = record_.sizes.find(url_);
    return size != record_.sizes.end() ? size->second : record_.documentBytes;
  }
  uint64_t heldBytes() const override { return held_; }
  const sitemodel::LinkActions* links() const override { return read_ ? &links_ : nullptr; }
  PrefetchStep Prepare(const std::atomic<bool>& cancelled) override {
    ++record_.started;
    held_ = record_.heldBytes;
    if (auto page = record_.pages.find(url_); page != record_.pages.end()) {
      for (const std::string& link : page->second) {
        sitemodel::LinkAction action;
        action.url = link;
        links_.Add(action);
      }
      read_ = true;
    }
    const auto until = std::chrono::steady_clock::now() + record_.work;
    while (std::chrono::steady_clock::now() < until && !cancelled.load()) std::this_thread::sleep_for(5ms);
    while (record_.paused.load() && !cancelled.load()) std::this_thread::sleep_for(1ms);
    std::lock_guard<std::mutex> hold(record_.mutex);
    record_.prepared.push_back(url_);
    return {};
  }
  void Offer(const CNode& node) override {
    offered_ = true;
    EXPECT_EQ(url_, node.url());
    std::lock_guard<std::mutex> hold(record_.mutex);
    record_.offered.push_back(url_);
  }
  void Withdraw() override {}

 private:
  Record& record_;
  std::string url_;
  bool remote_;
  bool offered_ = false;
  uint64_t held_ = 0;
  sitemodel::LinkActions links_;
  bool read_ = false;
};

// Plans every link; those of the host "far" are fetches.
class FakePlanner : public LinkPlanner {
 public:
  explicit FakePlanner(Record& record) : record_(record) {}
  std::unique_ptr<PreparedLink> Plan(UpcomingLink& link, bool documents) override {
    const bool remote = std::string(link.url.host()) == "far";
    if (remote && !record_.remoteChecking) return nullptr;
    if (!remote && !documents) return nullptr;
    return std::make_unique<FakeLink>(record_, link.text, remote);
  }
  bool RemoteChecking() const override { return record_.remoteChecking; }
  uint64_t SmallestDocumentAhead() const override { return record_.smallest; }

 private:
  Record& record_;
};

// Lets the workers finish what was planned (an answer not started when the
// walk needs it is left to the walk).
void Settle(const ReportPrefetch& prefetch) {
  for (int i = 0; i < 5000 && prefetch.Ready() < prefetch.Waiting(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(prefetch.Ready(), prefetch.Waiting());
}

std::string Local(const std::string& name) { return "http://localhost/" + name + ".html"; }
std::string Far(const std::string& name) { return "http://far/" + name + ".html"; }

// A node of the walk with this URL, as the walk makes it current.
class NodeFor {
 public:
  explicit NodeFor(const std::string& url) { node_.SetHyperlink(url, nullptr); }
  operator const CNode&() const { return node_; }

 private:
  CNode node_;
};

// A local document the walk has read, as Examined sees it.
class DocumentFor {
 public:
  explicit DocumentFor(const std::string& url) {
    node_.SetHyperlink(url, nullptr);
    node_.SetKind(sitemodel::NodeKind::Html);
    node_.SetLocalFile(sitemodel::SharedText("/site" + std::string(node_.path()) + node_.file()));
  }
  operator const CNode&() const { return node_; }

 private:
  CNode node_;
};

TEST(ReportPrefetch, PlansTheFirstLinkOfEachUrlDeepestFrameFirst) {
  Record record;
  ReportPrefetch prefetch(2, 4, std::make_unique<FakePlanner>(record), nullptr);
  prefetch.RecordPlannedUrls();
  FakeWalk walk;
  walk.frames.push_back({{Local("a"), Local("b"), Local("a"), Far("x")}});
  walk.frames[0].next = 1;  // the walk is under a
  prefetch.FramePushed(0);
  walk.frames.push_back({{Local("c"), Local("b"), "no-parent.html", Local("d")}});
  prefetch.FramePushed(1);
  walk.examined.insert(Local("a"));  // by the walk itself
  prefetch.LookAhead(walk);
  // The deeper frame's links come first; a URL met already is a twin.
  EXPECT_EQ(prefetch.PlannedUrls(), (std::vector<std::string>{Local("c"), Local("b"), Local("d"), Far("x")}));
  EXPECT_EQ(prefetch.Waiting(), 4u);
  Settle(prefetch);

  // The walk reaches b first under the deeper frame: it takes b's answer
  // there; the later b of the upper frame finds nothing (it is a twin).
  {
    PrefetchUse use = prefetch.Take(NodeFor(Local("c")));
    EXPECT_TRUE(use.holds());
  }
  {
    PrefetchUse use = prefetch.Take(NodeFor(Local("b")));
    EXPECT_TRUE(use.holds());
  }
  {
    PrefetchUse use = prefetch.Take(NodeFor(Local("b")));
    EXPECT_FALSE(use.holds());
  }
  {
    PrefetchUse use = prefetch.Take(NodeFor(Local("e")));
    EXPECT_FALSE(use.holds());
  }
  EXPECT_EQ(record.offered, (std::vector<std::string>{Local("c"), Local("b")}));
  EXPECT_EQ(prefetch.Waiting(), 2u);
}

TEST(ReportPrefetch, WaitingAnswersAreBoundedAndEachLinkStillFindsItsAnswer) {
  Record record;
  // One job: kAnswersAhead answers may wait.
  ReportPrefetch prefetch(1, 4, std::make_unique<FakePlanner>(record), nullptr);
  prefetch.RecordPlannedUrls();
  FakeWalk walk;
  std::vector<std::string> top;
  for (std::size_t i = 0; i < ReportPrefetch::kAnswersAhead + 12; ++i) top.push_back(Local("top" + std::to_string(i)));
  walk.frames.push_back({top});
  prefetch.FramePushed(0);
  prefetch.LookAhead(walk);
  EXPECT_EQ(prefetch.Waiting(), ReportPrefetch::kAnswersAhead);
  EXPECT_EQ(prefetch.PlannedUrls().size(), ReportPrefetch::kAnswersAhead);
  Settle(prefetch);

  // The walk goes down into top0: the page's links come first, each as an
  // answer is taken and leaves room.
  walk.frames[0].next = 1;
  {
    PrefetchUse use = prefetch.Take(NodeFor(top[0]));
    EXPECT_TRUE(use.holds());
  }
  walk.frames.push_back({{Local("in0"), Local("in1"), Local("in2")}});
  prefetch.FramePushed(1);
  for (const std::string& inner : {Local("in0"), Local("in1"), Local("in2")}) {
    prefetch.LookAhead(walk);
    EXPECT_EQ(prefetch.Waiting(), ReportPrefetch::kAnswersAhead);
    Settle(prefetch);
    walk.frames[1].next++;
    PrefetchUse use = prefetch.Take(NodeFor(inner));
    EXPECT_TRUE(use.holds()) << inner;
  }
  EXPECT_EQ(prefetch.PlannedUrls()[ReportPrefetch::kAnswersAhead], Local("in0"));

  // Back in the top frame, every link still finds its answer, in order.
  walk.frames.pop_back();
  for (std::size_t i = 1; i < top.size(); ++i) {
    prefetch.LookAhead(walk);
    EXPECT_LE(prefetch.Waiting(), ReportPrefetch::kAnswersAhead);
    Settle(prefetch);
    walk.frames[0].next = i + 1;
    PrefetchUse use = prefetch.Take(NodeFor(top[i]));
    EXPECT_TRUE(use.holds()) << top[i];
  }
  EXPECT_EQ(prefetch.Waiting(), 0u);
}

TEST(ReportPrefetch, TheBudgetCountsWhatReadyAnswersHold) {
  Record record;
  // A page of many links: its answer holds four times its document.
  constexpr uint64_t kDocument = ReportPrefetch::kBytesAhead / 16;
  record.documentBytes = kDocument;
  record.heldBytes = 4 * kDocument;
  ReportPrefetch prefetch(1, 4, std::make_unique<FakePlanner>(record), nullptr);
  prefetch.RecordPlannedUrls();
  FakeWalk walk;
  std::vector<std::string> links;
  for (int i = 0; i < 64; ++i) links.push_back(Local("page" + std::to_string(i)));
  walk.frames.push_back({links});
  prefetch.FramePushed(0);

  // Before they are read, the documents' sizes fill the budget.
  record.paused = true;
  prefetch.LookAhead(walk);
  EXPECT_EQ(prefetch.Waiting(), 16u);
  EXPECT_EQ(prefetch.BytesAhead(), ReportPrefetch::kBytesAhead);
  // Read, they hold more: nothing more is planned until answers go.
  record.paused = false;
  Settle(prefetch);
  EXPECT_EQ(prefetch.BytesAhead(), 4 * ReportPrefetch::kBytesAhead);
  prefetch.LookAhead(walk);
  EXPECT_EQ(prefetch.Waiting(), 16u);

  // Twelve taken and one made useless leave three answers: a quarter of the
  // budget is free again, for four documents.
  for (int i = 0; i < 12; ++i) {
    walk.frames[0].next = static_cast<std::size_t>(i) + 1;
    PrefetchUse use = prefetch.Take(NodeFor(links[i]));
    EXPECT_TRUE(use.holds());
  }
  prefetch.Examined(NodeFor(links[12]));
  EXPECT_EQ(prefetch.BytesAhead(), 3 * 4 * kDocument);
  record.paused = true;  // none of the new ones is read while they are planned
  prefetch.LookAhead(walk);
  EXPECT_EQ(prefetch.PlannedUrls().size(), 20u);
  EXPECT_EQ(prefetch.BytesAhead(), ReportPrefetch::kBytesAhead);
  record.paused = false;

  // Every answer taken or let go gives back exactly what it counted.
  Settle(prefetch);
  for (std::size_t i = 13; i < 20; ++i) {
    PrefetchUse use = prefetch.Take(NodeFor(links[i]));
    EXPECT_TRUE(use.holds());
  }
  EXPECT_EQ(prefetch.Waiting(), 0u);
  EXPECT_EQ(prefetch.BytesAhead(), 0u);
}

TEST(ReportPrefetch, AnswersMadeUselessAreDropped) {
  Record record;
  {
    ReportPrefetch prefetch(2, 4, std::make_unique<FakePlanner>(record), nullptr);
    FakeWalk walk;
    walk.frames.push_back({{Local("a"), Far("x"), Local("b"), Far("y"), Local("moved")}});
    prefetch.FramePushed(0);
    prefetch.LookAhead(walk);
    ASSERT_EQ(prefetch.Waiting(), 5u);
    Settle(prefetch);

    // Remote checking turned off (a "give up" answered Yes): the fetches go.
    {
      PrefetchUse use = prefetch.Take(NodeFor(Local("a")));
      EXPECT_TRUE(use.holds());
    }
    record.remoteChecking = false;
    prefetch.Examined(NodeFor(Local("a")));
    EXPECT_EQ(prefetch.Waiting(), 2u);
    // A node that a redirection or a BASE moved to "moved": later links to
    // it are its twins.
    prefetch.Examined(NodeFor(Local("moved")));
    EXPECT_EQ(prefetch.Waiting(), 1u);
    {
      PrefetchUse use = prefetch.Take(NodeFor(Far("x")));
      EXPECT_FALSE(use.holds());
    }
    // b is left waiting when the walk ends.
  }
  std::sort(record.dropped.begin(), record.dropped.end());
  EXPECT_EQ(record.dropped, (std::vector<std::string>{Far("x"), Far("y"), Local("b"), Local("moved")}));
  EXPECT_EQ(record.offered, std::vector<std::string>{Local("a")});
}

std::atomic<bool> gStopped{false};
bool Stopped() { return gStopped.load(); }

TEST(ReportPrefetch, AStoppedWalkDoesNotWaitForItsAnswer) {
  Record record;
  record.work = 60s;
  gStopped = false;
  {
    ReportPrefetch prefetch(1, 4, std::make_unique<FakePlanner>(record), Stopped);
    FakeWalk walk;
    walk.frames.push_back({{Local("slow")}});
    prefetch.FramePushed(0);
    prefetch.LookAhead(walk);
    while (record.started == 0) std::this_thread::sleep_for(1ms);
    std::thread stopper([] {
      std::this_thread::sleep_for(50ms);
      gStopped = true;
    });
    const auto begin = std::chrono::steady_clock::now();
    PrefetchUse use = prefetch.Take(NodeFor(Local("slow")));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
    stopper.join();
    EXPECT_FALSE(use.holds());
  }
  EXPECT_EQ(record.dropped, std::vector<std::string>{Local("slow")});
  gStopped = false;
}

TEST(ReportPrefetch, ReadsAheadDownTheWayTheWalkWillGo) {
  Record record;
  // Each page's first link it has not examined is where the walk goes
  // down next; a link to itself, to a page above it on the way or to a page
  // examined is not. Only read pages tell their links.
  record.pages[Local("a")] = {Local("top"), Local("a"), Local("b"), Local("x")};
  record.pages[Local("b")] = {Local("a"), Local("b"), Far("f"), Local("c")};
  record.pages[Local("c")] = {Local("d")};
  ReportPrefetch prefetch(2, 4, std::make_unique<FakePlanner>(record), nullptr);
  prefetch.RecordPlannedUrls();
  FakeWalk walk;
  { PrefetchUse use = prefetch.Take(NodeFor(Local("top"))); }
  walk.examined.insert(Local("top"));
  walk.frames.push_back({{Local("top"), Local("a"), Local("y")}});
  prefetch.FramePushed(0);
  // The page just pushed: its first document, then its other links. The
  // readers are held meanwhile: a reader done with a before the look ahead
  // ends would have it follow the way on at once.
  record.paused = true;
  prefetch.LookAhead(walk);
  EXPECT_EQ(prefetch.PlannedUrls(), (std::vector<std::string>{Local("a"), Local("y")}));
  EXPECT_EQ(prefetch.WayDown(), std::deque<std::string>{Local("a")});
  record.paused = false;
  // Once a page of the way is read, its own first document is planned,
  // and so on down.
  for (int round = 0; round < 3; ++round) {
    Settle(prefetch);
    prefetch.LookAhead(walk);
  }
  Settle(prefetch);  // d read too: dropped below, it goes at once
  EXPECT_EQ(prefetch.WayDown(), (std::deque<std::string>{Local("a"), Local("b"), Local("c"), Local("d")}));
  EXPECT_EQ(prefetch.PlannedUrls(),
            (std::vector<std::string>{Local("a"), Local("y"), Local("b"), Local("c"), Local("d")}));

  // The walk goes down into a: the way goes on from b.
  walk.frames[0].next = 2;
  {
    PrefetchUse use = prefetch.Take(NodeFor(Local("a")));
    EXPECT_TRUE(use.holds());
  }
  walk.examined.insert(Local("a"));
  walk.frames.push_back({{Local("top"), Local("a"), Local("b"), Local("x")}});
  prefetch.FramePushed(1);
  EXPECT_EQ(prefetch.WayDown(), (std::deque<std::string>{Local("b"), Local("c"), Local("d")}));

  // It goes into another page instead (b was made a twin meanwhile): what
  // was planned down the way not taken goes, and the new page starts one.
  {
    PrefetchUse use = prefetch.Take(NodeFor(Local("x")));
    EXPECT_FALSE(use.holds());
  }
  walk.frames.push_back({{Local("e")}});
  prefetch.FramePushed(2);
  EXPECT_TRUE(prefetch.WayDown().empty());
  prefetch.LookAhead(walk);
  EXPECT_EQ(prefetch.WayDown(), std::deque<std::string>{Local("e")});
  Settle(prefetch);
  // A worker lets go of what it prepared just after it is done: the drops
  // are waited for, a few seconds at most.
  auto dropped = [&record] {
    std::lock_guard<std::mutex> hold(record.mutex);
    std::vector<std::string> sorted = record.dropped;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  };
  // (The fetch of f was planned as b was followed and let go at once.)
  const std::vector<std::string> droppedDownTheWayNotTaken{Far("f"), Local("b"), Local("c"), Local("d")};
  for (int i = 0; i < 5000 && dropped() != droppedDownTheWayNotTaken; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(dropped(), droppedDownTheWayNotTaken);
  std::lock_guard<std::mutex> hold(record.mutex);
  EXPECT_EQ(record.offered, std::vector<std::string>{Local("a")});
}

TEST(ReportPrefetch, ReadingAheadPausesWhileTheWalkGetsThereFirst) {
  Record record;
  ReportPrefetch prefetch(1, 4, std::make_unique<FakePlanner>(record), nullptr);
  FakeWalk walk;
  std::vector<std::string> links;
  for (unsigned i = 0; i < ReportPrefetch::kDocumentsJudged; ++i) links.push_back(Local("late" + std::to_string(i)));
  links.push_back(Far("x"));
  links.push_back(Local("after"));
  // The one reader is kept at work on a page far ahead: each document is
  // reached before it is read, and read by the walk itself.
  record.paused = true;
  walk.frames.push_back({{Local("far-ahead")}});
  prefetch.FramePushed(0);
  prefetch.LookAhead(walk);
  while (record.started == 0) std::this_thread::sleep_for(1ms);
  walk.frames.push_back({links});
  prefetch.FramePushed(1);
  prefetch.LookAhead(walk);
  for (unsigned i = 0; i < ReportPrefetch::kDocumentsJudged; ++i) {
    EXPECT_FALSE(prefetch.Paused()) << i;
    walk.frames[1].next = i + 1;
    const DocumentFor document(links[i]);
    PrefetchUse use = prefetch.Take(document);
    EXPECT_FALSE(use.holds());
    prefetch.Examined(document);
  }
  record.paused = false;
  EXPECT_TRUE(prefetch.Paused());
  // Paused, the documents of a page just pushed are not planned; links to
  // other servers still are.
  prefetch.RecordPlannedUrls();
  walk.frames.push_back({{Local("inner"), Far("y")}});
  prefetch.FramePushed(2);
  prefetch.LookAhead(walk);
  EXPECT_EQ(prefetch.PlannedUrls(), std::vector<std::string>{Far("y")});
  EXPECT_TRUE(prefetch.WayDown().empty());
  // After that many documents it reads ahead again.
  for (unsigned i = 0; i < ReportPrefetch::kPauseFirst; ++i)
    prefetch.Examined(DocumentFor(Local("p" + std::to_string(i))));
  EXPECT_FALSE(prefetch.Paused());
  walk.frames.push_back({{Local("resumed")}});
  prefetch.FramePushed(3);
  prefetch.LookAhead(walk);
  EXPECT_EQ(prefetch.PlannedUrls(), (std::vector<std::string>{Far("y"), Local("resumed")}));
}

TEST(ReportPrefetch, SmallDocumentsAreLeftToTheWalkAndReadingAheadPauses) {
  Record record;
  record.smallest = 1000;
  record.documentBytes = 999;
  record.sizes[Local("a")] = 1000;
  record.sizes[Local("b")] = 5000;
  // The walk goes from a down into s, small, and only then to b.
  record.pages[Local("a")] = {Local("s"), Local("b")};
  ReportPrefetch prefetch(2, 4, std::make_unique<FakePlanner>(record), nullptr);
  prefetch.RecordPlannedUrls();
  FakeWalk walk;
  std::vector<std::string> links{Local("a")};
  for (unsigned i = 0; i < ReportPrefetch::kDocumentsJudged; ++i) links.push_back(Local("small" + std::to_string(i)));
  links.push_back(Far("x"));
  walk.frames.push_back({links});
  prefetch.FramePushed(0);
  prefetch.LookAhead(walk);
  Settle(prefetch);
  prefetch.LookAhead(walk);
  // Only a is read; the way down ends where the walk reads the next page itself.
  EXPECT_EQ(prefetch.PlannedUrls(), (std::vector<std::string>{Local("a"), Far("x")}));
  EXPECT_EQ(prefetch.WayDown(), std::deque<std::string>{Local("a")});
  walk.frames[0].next = 1;
  {
    const DocumentFor document(Local("a"));
    PrefetchUse use = prefetch.Take(document);
    EXPECT_TRUE(use.holds());
    prefetch.Examined(document);
  }
  // Each small document the walk reaches counts as one not read in time.
  for (unsigned i = 1; i < ReportPrefetch::kDocumentsJudged; ++i) {
    EXPECT_FALSE(prefetch.Paused()) << i;
    walk.frames[0].next = i + 1;
    const DocumentFor document(links[i]);
    PrefetchUse use = prefetch.Take(document);
    EXPECT_FALSE(use.holds());
    prefetch.Examined(document);
  }
  EXPECT_TRUE(prefetch.Paused());
  std::lock_guard<std::mutex> hold(record.mutex);
  std::sort(record.prepared.begin(), record.prepared.end());
  EXPECT_EQ(record.prepared, (std::vector<std::string>{Far("x"), Local("a")}));
}

TEST(ReportPrefetch, DocumentsLeftForWantOfRoomMakeMoreRoom) {
  Record record;
  // Four documents fill the room.
  record.documentBytes = ReportPrefetch::kBytesAhead / 4;
  record.heldBytes = record.documentBytes;
  ReportPrefetch prefetch(1, 4, std::make_unique<FakePlanner>(record), nullptr);
  prefetch.RecordPlannedUrls();
  FakeWalk walk;
  std::vector<std::string> links;
  for (int i = 0; i < 80; ++i) links.push_back(Local("page" + std::to_string(i)));
  walk.frames.push_back({links});
  prefetch.FramePushed(0);
  prefetch.LookAhead(walk);
  Settle(prefetch);
  EXPECT_EQ(prefetch.Waiting(), 4u);
  EXPECT_EQ(prefetch.BytesAllowed(), ReportPrefetch::kBytesAhead);
  // A document read in time changes nothing; one the walk reaches before
  // it was planned, while the room is full and the readers idle, makes an
  // eighth more room, up to four times as much.
  {
    const DocumentFor document(links[0]);
    PrefetchUse use = prefetch.Take(document);
    EXPECT_TRUE(use.holds());
    prefetch.Examined(document);
  }
  EXPECT_EQ(prefetch.BytesAllowed(), ReportPrefetch::kBytesAhead);
  prefetch.LookAhead(walk);
  Settle(prefetch);
  const DocumentFor unplanned(Local("elsewhere"));
  {
    PrefetchUse use = prefetch.Take(unplanned);
    EXPECT_FALSE(use.holds());
  }
  prefetch.Examined(unplanned);
  EXPECT_EQ(prefetch.BytesAllowed(), ReportPrefetch::kBytesAhead + ReportPrefetch::kBytesAhead / 8);
  // Not full, it does not grow; filled again, it does.
  prefetch.Examined(unplanned);
  EXPECT_EQ(prefetch.BytesAllowed(), ReportPrefetch::kBytesAhead + ReportPrefetch::kBytesAhead / 8);
  for (int i = 0; i < 40; ++i) {
    prefetch.LookAhead(walk);
    Settle(prefetch);
    PrefetchUse use = prefetch.Take(unplanned);
    prefetch.Examined(unplanned);
  }
  EXPECT_EQ(prefetch.BytesAllowed(), ReportPrefetch::kMostBytesAhead);
  // The room made is used.
  prefetch.LookAhead(walk);
  EXPECT_EQ(prefetch.Waiting(), 16u);
}

}  // namespace
}  // namespace corvane::browser
