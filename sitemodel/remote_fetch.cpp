#include "sitemodel/remote_fetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/file_io.h"
#include "sitemodel/fetch_steps.h"
#include "sitemodel/http_fetch.h"
#include "sitemodel/locate.h"
#include "sitemodel/node.h"
#include "sitemodel/prepared.h"
#include "sitemodel/session.h"

namespace corvane::sitemodel {
namespace {

std::optional<std::string> PartOf(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

SharedText TextOf(const std::optional<std::string>& part) { return part ? SharedText(*part) : SharedText(); }

// The worker's stand-in for the node: its address and method alone, which
// the request and the address steps read and change. A node of no tree, so
// nothing of the program's is touched.
std::unique_ptr<CNode> AddressNodeOf(const RemoteTarget& target) {
  auto node = std::make_unique<CNode>();
  node->SetUrlParts(target.url);
  node->SetMethod(TextOf(target.method));
  return node;
}

// A worker's fetch: the steps recorded for the main thread, the address
// steps also applied to the stand-in, the settings read once beforehand.
class RecordingRun : public FetchRun {
 public:
  RecordingRun(CNode& address, const ExaminationSettings& settings, WorkerCopyFolder& copies, PreparedFetch& out,
               FetchChain& chain)
      : address_(address), settings_(settings), copies_(copies), out_(out), chain_(chain) {}

  CNode& node() override { return address_; }
  void Take(FetchStep step) override {
    ApplyAddressStep(address_, step);
    out_.steps.push_back(std::move(step));
  }
  int OpenCopy() override {
    TempFile copy;
    if (!copies_.Create(copy)) {
      copyFailed_ = true;
      return -1;
    }
    out_.copy = WorkerCopy(copy.path);
    FetchStep step;
    step.kind = FetchStep::Kind::Copy;
    out_.steps.push_back(std::move(step));
    return copy.fd;
  }
  bool secureLinksChecked() override { return settings_.checkSecureLinks; }
  int64_t storedBodyLimit() override { return settings_.storedBodyLimit; }
  const RemoteSettings& remote() override { return settings_.remote; }
  FetchChain& chain() override { return chain_; }

  bool copyFailed() const { return copyFailed_; }

 private:
  CNode& address_;
  const ExaminationSettings& settings_;
  WorkerCopyFolder& copies_;
  PreparedFetch& out_;
  FetchChain& chain_;
  bool copyFailed_ = false;
};

// Copies the worker's file into the one the walk named, when a rename cannot
// take its place (another file system).
void CopyInto(const std::string& from, int to) {
  int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return;
  char piece[1 << 16];
  for (;;) {
    ssize_t got = ::read(source, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (WriteAll(to, std::string_view(piece, static_cast<std::size_t>(got))) != 0) break;
  }
  ::close(source);
}

// The Copy step on the main thread: the node gets its copy under the name
// the fetch in place would have given it, holding the worker's bytes.
void ApplyCopy(CNode& node, WorkerCopy& copy) {
  TempFile named = OpenNodeCopy(node);
  if (named.fd < 0) return;  // no name free: the fetch in place would have no copy either
  if (copy.present()) {
    if (::rename(copy.path().c_str(), named.path.c_str()) == 0) {
      copy.Release();
    } else {
      CopyInto(copy.path(), named.fd);
      copy = WorkerCopy();  // removed now, not when the answer goes
    }
  }
  ::close(named.fd);
}

}  // namespace

RemoteTarget TargetOf(const CNode& node) {
  RemoteTarget target;
  target.url = node.urlParts();
  target.method = PartOf(node.method());
  return target;
}

RemoteFetcher::RemoteFetcher(WorkerCopyFolder& copies, bool (*stopRequested)(), TlsContext* sharedTls)
    : copies_(copies), context_(stopRequested, sharedTls) {}

PreparedFetch RemoteFetcher::Fetch(const RemoteTarget& target, const ExaminationSettings& settings,
                                   const std::atomic<bool>* cancelled) {
  PreparedFetch out;
  out.target = target;
  NetworkContextScope scope(context_);
  context_.Watch(cancelled);
  std::unique_ptr<CNode> address = AddressNodeOf(target);
  // The chain of redirections as FetchRemote follows it, one exchange after
  // another; only a "Redirect:" line leads back to Locate, which needs the
  // server's maps: the main thread goes on from there.
  FetchChain chain;
  chain.deadline = DeadlineAfter(settings.remoteTimeLimitSeconds);
  const std::optional<FetchClock::time_point> deadline = chain.deadline;
  RecordingRun run(*address, settings, copies_, out, chain);
  int redirections = 0;
  bool stopped = false;
  for (;;) {
    ExchangeOutcome outcome = ExchangeOnce(run);
    if (outcome.stopped) {
      stopped = true;
      break;
    }
    if (outcome.next == FetchNext::Answer) {
      out.answer = outcome.answer;
      break;
    }
    if (redirections >= kMaxRedirections) {
      FetchStep broken;
      broken.kind = FetchStep::Kind::Diagnosed;
      broken.bits = kFlagBroken;
      broken.why = TooManyRedirectionsOutcome();
      broken.text = OutcomeText(broken.why);
      out.steps.push_back(std::move(broken));
      break;
    }
    ++redirections;
    if (outcome.next == FetchNext::FollowRedirect) {
      out.continuesThroughLocate = true;
      out.redirectionsFollowed = redirections;
      if (deadline) out.timeLeft = std::max(FetchClock::duration::zero(), *deadline - FetchClock::now());
      break;
    }
  }
  // A stop seen at any wait (a body cut short by it included) leaves an answer
  // that the fetch in place, not stopped, would not have given.
  out.complete = !stopped && !run.copyFailed() && !context_.StopRequested();
  context_.Watch(nullptr);
  return out;
}

bool ApplyPreparedFetch(Session& session, CNode& node, PreparedFetch&& fetch) {
  if (!fetch.complete) {
    PreparedFetch dropped = std::move(fetch);
    return FetchRemote(session, node);
  }
  FetchChainScope chain(session.fetchChain);
  for (const FetchStep& step : fetch.steps) {
    if (step.kind == FetchStep::Kind::Copy) {
      ApplyCopy(node, fetch.copy);
    } else {
      ApplyFetchStep(session, node, step);
    }
  }
  if (fetch.continuesThroughLocate) {
    // The rest of the chain gets the time the chain in place would have had left.
    std::optional<FetchClock::time_point> deadline;
    if (fetch.timeLeft) deadline = FetchClock::now() + *fetch.timeLeft;
    ContinueFetchChain(session.fetchChain, fetch.redirectionsFollowed, deadline);
    return Locate(session, node);
  }
  return fetch.answer;
}

std::optional<PreparedFetch> TakePreparedFetch(const CNode& node) {
  PreparedAnswer* slot = CurrentPreparedAnswer();
  if (slot == nullptr || slot->node != &node || !slot->fetch) return std::nullopt;
  // Taken out whatever follows: a node checked again fetches afresh.
  PreparedFetch fetch = std::move(*slot->fetch);
  slot->fetch.reset();
  // The fragment is never sent: an answer asked for the URL with another
  // fragment is this node's too (else the URL would be asked twice).
  RemoteTarget wanted = TargetOf(node);
  wanted.url.SetFragment(fetch.target.url.fragmentText());
  if (!fetch.complete || !(fetch.target == wanted)) return std::nullopt;
  return fetch;
}

}  // namespace corvane::sitemodel
