// Checking ahead of the report's walk: the links the walk has still to visit
// are looked at in its order, the first one of each URL gets its slow step
// (reading and parsing its document, or fetching it from another server)
// done on a worker thread, and the walk takes the answer when it reaches a
// node of that URL. The walk itself stays what it is, one node at a time on
// the main thread; an answer the walk does not take is dropped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "browser/prefetch_pool.h"

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::browser {

using sitemodel::CNode;

// Where a look ahead has got to in one frame of the walk (a page whose links
// are being walked). Its meaning is the walk's own.
struct LinkCursor {
  std::size_t next = 0;
  const CNode* child = nullptr;
  bool begun = false;
};

// The links the walk has still to visit, as the walk holds them: one frame
// per page on the walk path, the deepest last.
class LinksAhead {
 public:
  virtual ~LinksAhead() = default;
  virtual std::size_t FrameCount() const = 0;
  // A node as the next link of the frame after `cursor` will be made (a
  // copy, not in the tree), advancing the cursor; null after the last link.
  // A fresh cursor starts at the first link the walk has not taken yet.
  virtual std::unique_ptr<CNode> LinkAhead(std::size_t frame, LinkCursor& cursor) const = 0;
};

// The work ahead for one link, and what the walk takes of it.
class PreparedLink {
 public:
  // An answer never taken is dropped here (a fetched copy is removed).
  virtual ~PreparedLink() = default;
  virtual PrefetchLane lane() const = 0;
  virtual std::string server() const = 0;  // "host:port" of a fetch
  virtual uint64_t bytes() const = 0;      // of the document to read, when known
  // What the answer holds once Prepare has returned (read only after that).
  virtual uint64_t heldBytes() const { return 0; }
  // On a worker thread; touches no program-wide state.
  virtual PrefetchStep Prepare(const std::atomic<bool>& cancelled) = 0;
  // Main thread, once the work is done: the answer is offered to the engine
  // while the node is made current, and withdrawn after.
  virtual void Offer(const CNode& node) = 0;
  virtual void Withdraw() = 0;
};

// Decides, on the main thread, what a link needs done ahead.
class LinkPlanner {
 public:
  virtual ~LinkPlanner() = default;
  // Null when nothing of the link is worth doing ahead. `link` is a copy
  // that the planner may change (map it to its file).
  virtual std::unique_ptr<PreparedLink> Plan(CNode& link) = 0;
  // False once links to other servers are no longer checked.
  virtual bool RemoteChecking() const = 0;
};

// The planner of the program: the engine's mapping decides, the engine's
// preparations run on the workers. `anchors`: documents keep their anchors;
// `stopped` (any thread) also ends the fetches under way.
std::unique_ptr<LinkPlanner> MakeEnginePlanner(bool anchors, bool (*stopped)());

// The answer in use while one node is made current (RAII).
class PrefetchUse {
 public:
  PrefetchUse() = default;
  PrefetchUse(std::shared_ptr<PreparedLink> link, const CNode& node);
  ~PrefetchUse();
  PrefetchUse(PrefetchUse&&) = default;
  PrefetchUse& operator=(PrefetchUse&&) = delete;
  bool holds() const { return link_ != nullptr; }

 private:
  std::shared_ptr<PreparedLink> link_;
};

class ReportPrefetch {
 public:
  // How many answers may wait for the walk (at least kFetchThreadsPerJob per
  // job, to keep the fetch threads busy), and how much they may hold
  // together: an answer ready counts what it holds (a page of thousands of
  // links holds more than its file), one not ready yet its document's size.
  // The walk reaches a page long after its link was first met: the look
  // ahead must reach far.
  static constexpr std::size_t kAnswersAhead = 256;
  static constexpr uint64_t kBytesAhead = 4 * 1024 * 1024;
  // Threads of the fetch lane per job: they wait on the network.
  static constexpr unsigned kFetchThreadsPerJob = 4;

  ReportPrefetch(unsigned jobs, unsigned connectionsPerServer, std::unique_ptr<LinkPlanner> planner,
                 bool (*stopped)());
  ~ReportPrefetch();

  // The walk is about to make the node current: its URL's answer, waited
  // for (unless the walk is stopped meanwhile), or nothing.
  PrefetchUse Take(const CNode& node);
  // The node was made current: its URL (final, after a BASE or a
  // redirection) is one the walk examined itself.
  void Examined(const CNode& node);
  // A frame was pushed at this position (the deepest).
  void FramePushed(std::size_t frame);
  // Plans work for links ahead until as many answers wait as allowed.
  void LookAhead(const LinksAhead& walk);

  // Answers waiting or under way, and those of them ready (tests).
  std::size_t Waiting() const { return entries_.size(); }
  std::size_t Ready() const;
  // What the answers waiting count against kBytesAhead (tests).
  uint64_t BytesAhead() const { return charged_.load(std::memory_order_acquire); }
  const PrefetchPool& pool() const { return *pool_; }
  // Keeps the URLs planned from now on, in the order planned (tests).
  void RecordPlannedUrls() { recordPlans_ = true; }
  const std::vector<std::string>& PlannedUrls() const { return planned_; }

 private:
  struct Entry {
    std::shared_ptr<PreparedLink> link;  // the worker holds it too while it works
    std::shared_ptr<PrefetchTicket> ticket;
    bool remote = false;
    // What the entry counts against the budget: its document's size, then,
    // once a worker has prepared it, what the answer holds.
    std::shared_ptr<std::atomic<uint64_t>> charge;
  };
  struct Frame {
    LinkCursor cursor;
    bool finished = false;
  };

  void Drop(std::unordered_map<std::string, Entry>::iterator entry);
  // The entry's work is over (done or never to run): its charge goes.
  void Release(const Entry& entry);
  void DropRemote();
  void SweepDropped();

  std::unique_ptr<LinkPlanner> planner_;
  bool (*stopped_)();
  std::size_t budget_;
  std::unordered_map<std::string, Entry> entries_;  // by URL text
  std::vector<Entry> dropped_;  // cancelled while a worker still had them
  std::unordered_set<std::string> seen_;            // URLs planned or examined
  std::vector<Frame> frames_;
  std::set<std::size_t> open_;  // frames with links not looked at yet
  std::atomic<uint64_t> charged_{0};  // the entries' charges together
  unsigned readsMissed_ = 0;  // since a reader was last let in
  bool remoteDropped_ = false;
  bool recordPlans_ = false;
  std::vector<std::string> planned_;
  // Last, so that it goes first: its threads end before what they work on.
  std::unique_ptr<PrefetchPool> pool_;
};

}  // namespace corvane::browser
