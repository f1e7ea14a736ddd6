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
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "browser/prefetch_pool.h"
#include "sitemodel/shared_text.h"
#include "sitemodel/url.h"

namespace corvane::sitemodel {
class CNode;
struct Session;  // sitemodel/session.h
class LinkActions;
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

// A link the walk will meet, as the look ahead plans it: its URL resolved
// against its page, its URL text ("" when the link cannot be interpreted),
// and what else of the link decides what it needs.
struct UpcomingLink {
  sitemodel::Url url;
  std::string text;
  sitemodel::SharedText hyperlink;
  uint32_t flags = 0;
  sitemodel::SharedText method;

  // The link as a node of the page at `page` would read it.
  static UpcomingLink Resolve(std::string_view hyperlink, const sitemodel::Url& page, uint32_t flags = 0,
                              sitemodel::SharedText method = {});
  // What a node holds of its link.
  static UpcomingLink Of(const CNode& node);
};

// The links the walk has still to visit, as the walk holds them: one frame
// per page on the walk path, the deepest last.
class LinksAhead {
 public:
  virtual ~LinksAhead() = default;
  virtual std::size_t FrameCount() const = 0;
  // The next link of the frame after `cursor`, as its node will be made,
  // advancing the cursor; none after the last link. A fresh cursor starts
  // at the first link the walk has not taken yet.
  virtual std::optional<UpcomingLink> LinkAhead(std::size_t frame, LinkCursor& cursor) const = 0;
  // A node of this URL has been examined: a later link to it is its twin.
  virtual bool Examined(std::string_view url) const = 0;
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
  // The links of a document read, in document order, once Prepare has
  // returned and until the answer is offered; null for anything else.
  virtual const sitemodel::LinkActions* links() const { return nullptr; }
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
  // Null when nothing of the link is worth doing ahead. `link` is the look
  // ahead's own, which the planner may change (map it to its file, as the
  // walk's node will be). `documents`: false when only links to other
  // servers are wanted.
  virtual std::unique_ptr<PreparedLink> Plan(UpcomingLink& link, bool documents) = 0;
  // False once links to other servers are no longer checked.
  virtual bool RemoteChecking() const = 0;
  // Documents smaller than this are left for the walk to read: handing one
  // over costs the walk more than reading it itself.
  virtual uint64_t SmallestDocumentAhead() const { return 0; }
};

// Parsing a page of a few kilobytes takes the walk less time than handing it
// to a reader and taking the answer back (a reader woken, the answer's memory
// cold on the walk's processor): generated pages of 1.4 KB with 20 links each
// were walked faster alone. The pages of real manuals are mostly far larger.
inline constexpr uint64_t kSmallestDocumentAhead = 8 * 1024;

// The planner of the program: the engine's mapping decides, the engine's
// preparations run on the workers; links to other servers are planned while
// the walk's session checks them. `anchors`: documents keep their anchors;
// `stopped` (any thread) also ends the fetches under way. Documents smaller
// than kSmallestDocumentAhead are left to the walk.
std::unique_ptr<LinkPlanner> MakeEnginePlanner(const sitemodel::Session& session, bool anchors, bool (*stopped)());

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
  // The walk reaching a document not read in time while the answers fill
  // their room shows that they are read too far ahead for what they may
  // hold: the room grows by an eighth each time, up to four times.
  static constexpr uint64_t kBytesAhead = 4 * 1024 * 1024;
  static constexpr uint64_t kMostBytesAhead = 4 * kBytesAhead;
  // Of this many documents the walk reaches, when fewer than a quarter were
  // read in time, reading ahead pauses for kPauseFirst documents, twice as
  // long each time it is still of no use after.
  static constexpr unsigned kDocumentsJudged = 64;
  static constexpr unsigned kPauseFirst = 256;
  static constexpr unsigned kPauseLongest = 16384;
  // Threads of the fetch lane per job: they wait on the network, and a page
  // linking 40 servers keeps 160 busy at 4 connections to a server.
  static constexpr unsigned kFetchThreadsPerJob = 16;
  // How many documents, one inside the other, are read ahead of the walk's
  // way down (see chain_), beyond the budget.
  static constexpr std::size_t kDocumentsDown = 6;

  ReportPrefetch(unsigned jobs, unsigned connectionsPerServer, std::unique_ptr<LinkPlanner> planner, bool (*stopped)());
  ~ReportPrefetch();

  // The walk is about to make the node current: its URL's answer, waited
  // for (unless the walk is stopped meanwhile), or nothing.
  PrefetchUse Take(const CNode& node);
  // The node was made current (its URL, final after a BASE or a
  // redirection, is one the walk examined itself).
  void Examined(const CNode& node);
  // A frame was pushed at this position (the deepest), for the links of the
  // node taken last (`empty`: it has none).
  void FramePushed(std::size_t frame, bool empty = false);
  // Plans work for links ahead until as many answers wait as allowed.
  void LookAhead(const LinksAhead& walk);

  // What the answers may hold together now (tests).
  uint64_t BytesAllowed() const { return bytesAhead_; }
  // Reading documents ahead is paused (tests).
  bool Paused() const { return pausedFor_ > 0; }
  // Answers waiting or under way, and those of them ready (tests).
  std::size_t Waiting() const { return entries_.size(); }
  std::size_t Ready() const;
  // What the answers waiting count against kBytesAhead (tests).
  uint64_t BytesAhead() const { return charged_.load(std::memory_order_acquire); }
  const PrefetchPool& pool() const { return *pool_; }
  // Keeps the URLs planned from now on, in the order planned (tests).
  void RecordPlannedUrls() { recordPlans_ = true; }
  const std::vector<std::string>& PlannedUrls() const { return planned_; }
  // The documents the walk is expected to go down into next (tests).
  const std::deque<std::string>& WayDown() const { return chain_; }

 private:
  struct Entry {
    std::shared_ptr<PreparedLink> link;  // the worker holds it too while it works
    std::shared_ptr<PrefetchTicket> ticket;
    bool remote = false;
    // What the entry counts against the budget: its document's size, then,
    // once a worker has prepared it, what the answer holds.
    std::shared_ptr<std::atomic<uint64_t>> charge;
    // A document's URL as planned: its children resolve against it.
    std::optional<sitemodel::Url> page;
    bool followed = false;  // its first document has been looked for
    bool guessed = false;   // planned from a page the walk has not reached
    bool onTheWay = false;  // planned as soon as the way down was known
  };
  struct Frame {
    LinkCursor cursor;
  };

  // Hands the work planned for the link (its URL met for the first time) to
  // the workers, that of the way down before any other; the entry made.
  Entry* Submit(std::shared_ptr<PreparedLink> prepared, UpcomingLink link, bool guessed, bool onTheWay);
  // Reads ahead down the way the walk will go: see chain_.
  void FollowWayDown();
  // The first link of the read page that the walk will go into, planned if
  // it is not yet: its URL, or empty when there is none.
  std::string FirstDocumentOf(Entry& page);
  // The walk went another way: what was guessed of this one goes.
  void LeaveWayDown();
  // How a document the walk reached was read ahead: not planned, planned
  // but not read in time, read in time.
  enum class Reading : uint8_t { NotPlanned, Late, InTime };
  // Judges the use of reading ahead (see pausedFor_) and the room for it.
  void CountDocument(Reading reading);
  bool Full() const;
  // A document the walk will read itself (see LinkPlanner::SmallestDocumentAhead).
  bool TooSmall(const PreparedLink& prepared) const;
  void Drop(std::unordered_map<std::string, Entry>::iterator entry);
  // The entry's work is over (done or never to run): its charge goes.
  void Release(const Entry& entry);
  void DropRemote();
  void SweepDropped();

  std::unique_ptr<LinkPlanner> planner_;
  bool (*stopped_)();
  std::size_t budget_;
  std::unordered_map<std::string, Entry> entries_;  // by URL text
  std::vector<Entry> dropped_;                      // cancelled while a worker still had them
  std::unordered_set<std::string> seen_;            // URLs looked at ahead (the walk knows those examined)
  // Documents planned and left to the walk as too small: each takes room as
  // an answer would, and counts as not read in time when the walk gets there.
  std::unordered_set<std::string> small_;
  const LinksAhead* walk_ = nullptr;  // the walk looked ahead of
  std::vector<Frame> frames_;
  std::set<std::size_t> open_;  // frames with links not looked at yet
  // The way down: walked depth first, a page's links wait while the walk is
  // inside the first of them that it had not examined, and that one's page
  // is read only when the walk gets there, too late to be read ahead. So the
  // look ahead also follows that way itself: the document the walk will go
  // into next, the first document of that one's links once a worker has read
  // it, and so on, kDocumentsDown deep. Front: the walk's next page.
  std::deque<std::string> chain_;
  bool chainToStart_ = false;                  // a page's frame was pushed off the way
  std::string lastTaken_;                      // the URL of the node taken last
  Reading lastReading_ = Reading::NotPlanned;  // how that node's document was read ahead
  uint64_t bytesAhead_ = kBytesAhead;          // what the answers may hold now
  // Depth first, the walk mostly goes down into the page it has just read,
  // whose links nobody knew before: a site of such ways (each page linking
  // the next) gains nothing from reading ahead and pays for the hand-over.
  // The walk's use of what was read is judged, and reading ahead pauses
  // while it is of no use.
  unsigned judged_ = 0;     // documents reached in this round
  unsigned inTime_ = 0;     // of them, read ahead in time
  unsigned pausedFor_ = 0;  // documents still to reach before reading ahead again
  unsigned nextPause_ = kPauseFirst;
  std::atomic<uint64_t> charged_{0};  // the entries' charges together
  unsigned readsMissed_ = 0;          // since a reader was last let in
  bool remoteDropped_ = false;
  bool recordPlans_ = false;
  std::vector<std::string> planned_;
  // Last, so that it goes first: its threads end before what they work on.
  std::unique_ptr<PrefetchPool> pool_;
};

}  // namespace corvane::browser
