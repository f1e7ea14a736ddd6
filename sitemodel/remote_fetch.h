// Checking a link to another server on a worker thread, ahead of the walk,
// and handing the answer to the main thread whole. The worker fetches on its
// own network context into a copy in the workers' folder and records what
// the fetch does to the node; the main thread applies the record when the
// walk reaches the node, asking the questions and naming the copy where the
// fetch in place would have.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sitemodel/fetch_steps.h"
#include "sitemodel/network_context.h"
#include "sitemodel/temp_file.h"
#include "sitemodel/url.h"

namespace corvane::sitemodel {

class CNode;
struct Session;  // sitemodel/session.h

struct ExaminationSettings;

// What the request of a node is made from: its URL parts as parsed, and its
// method (absent: "GET").
struct RemoteTarget {
  Url url;
  std::optional<std::string> method;
  bool operator==(const RemoteTarget&) const = default;
};

// Main thread.
RemoteTarget TargetOf(const CNode& node);

// Another server's answer for a node, handed over whole.
struct PreparedFetch {
  RemoteTarget target;
  // What the fetch does to the node, in order; Copy where the copy is made.
  std::vector<FetchStep> steps;
  // False: stopped, or no copy could be kept; only the fetch in place can
  // tell what the node gets.
  bool complete = false;
  // What FetchRemote answers.
  bool answer = true;
  // A "Redirect:" line ended the exchange: the main thread goes on with
  // Locate, after this many redirections, with what was left of the
  // document's time when the worker stopped (none: no limit).
  bool continuesThroughLocate = false;
  int redirectionsFollowed = 0;
  std::optional<FetchClock::duration> timeLeft;
  // The body, in the workers' folder; removed with the answer unless applied.
  WorkerCopy copy;
};

// Fetches on the thread that calls Fetch, one fetch at a time, each in a
// network context of its own: never touches the store, never asks a
// question, never shows a status.
class RemoteFetcher {
 public:
  // Copies go to `copies`, which must outlive every answer. The waits also
  // end when `stopRequested` (may be null; any thread) says so. Secure
  // links use `sharedTls` when given (fetchers of one pool read the CA
  // store once), which must outlive the fetcher.
  explicit RemoteFetcher(WorkerCopyFolder& copies, bool (*stopRequested)() = nullptr, TlsContext* sharedTls = nullptr);
  RemoteFetcher(const RemoteFetcher&) = delete;
  RemoteFetcher& operator=(const RemoteFetcher&) = delete;

  // `cancelled` (may be null), set from any thread, also ends this fetch.
  PreparedFetch Fetch(const RemoteTarget& target, const ExaminationSettings& settings,
                      const std::atomic<bool>* cancelled = nullptr);

  // Any thread, also a signal handler: ends the fetch under way at its next
  // wait, and every later one, with an incomplete answer.
  void RequestStop() { context_.RequestStop(); }

 private:
  WorkerCopyFolder& copies_;
  NetworkContext context_;
};

// Main thread: leaves the node as FetchRemote would have, asking the "give
// up" questions where it would have and giving the copy the temporary name
// it would have had. Answers what FetchRemote would have. An incomplete
// answer is dropped and the node fetched in place.
bool ApplyPreparedFetch(Session& session, CNode& node, PreparedFetch&& fetch);

// FetchRemote's consultation of the slot: the answer prepared for this node,
// taken out of the slot, when it is complete and its target is still the
// node's. Otherwise none (an answer that does not fit is dropped).
std::optional<PreparedFetch> TakePreparedFetch(const CNode& node);

}  // namespace corvane::sitemodel
