// One exchange with another server as a list of steps on its node. The main
// thread's fetch applies each step to the node as it comes; a worker thread's
// fetch records them, and the main thread applies the record later, through
// the same ApplyFetchStep, so the node ends up as the sequential fetch leaves it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "sitemodel/check_outcome.h"
#include "sitemodel/fetch_chain.h"
#include "sitemodel/remote_settings.h"
#include "sitemodel/temp_file.h"

namespace corvane::sitemodel {

class CNode;
struct Session;  // sitemodel/session.h

struct FetchStep {
  enum class Kind : uint8_t {
    Status,            // text: the status line shown
    AddFlags,          // bits, and why (the reason of a problem)
    AskGiveUpLibrary,  // no network library: ask whether to give up checking
    AskGiveUpLookup,   // no host entry: ask whether to give up checking
    Canceled,          // text: the host whose lookup the user stopped
    NotTrusted,        // text: why the certificate failed verification (also in why)
    Diagnosed,         // bits and why, and text: the node's one diagnostic, which says why
    MimeType,          // text
    Modified,          // number: seconds since 1970
    Length,            // number: the announced size
    Redirect,          // text: the node's new address; the exchange ends, Locate follows
    Location,          // text: the node's new address
    Copy,              // a 2xx answer: Broken cleared, kind classified, copy made
    Warning,           // text: a diagnostic about the answer that is no problem (a certificate near its end)
  };
  Kind kind = Kind::Status;
  uint32_t bits = 0;
  int64_t number = 0;
  std::string text;
  CheckOutcome why;

  bool operator==(const FetchStep&) const = default;
};

// Where one exchange sends its steps and reads the settings it needs.
class FetchRun {
 public:
  virtual ~FetchRun() = default;
  // The node whose address the request is built from and the steps change.
  virtual CNode& node() = 0;
  // Every step but Copy.
  virtual void Take(FetchStep step) = 0;
  // Copy: the descriptor the body is stored through, or -1 for none.
  virtual int OpenCopy() = 0;
  virtual bool secureLinksChecked() = 0;
  virtual int64_t storedBodyLimit() = 0;
  virtual const RemoteSettings& remote() = 0;
  // The chain of redirections this exchange belongs to.
  virtual FetchChain& chain() = 0;
};

enum class FetchNext { Answer, FollowLocation, FollowRedirect };

struct ExchangeOutcome {
  FetchNext next = FetchNext::Answer;
  bool answer = true;
  bool stopped = false;  // the user's Stop ended it (answer false)
};

// One connection and one request, on the calling thread's network context.
// Leaves the following of redirections to the caller.
ExchangeOutcome ExchangeOnce(FetchRun& run);

// Main thread: what the step does to the node (Copy excepted).
void ApplyFetchStep(Session& session, CNode& node, const FetchStep& step);
// Any thread: the address changes of Redirect and Location, alone.
void ApplyAddressStep(CNode& node, const FetchStep& step);
// Main thread: Copy. Broken cleared, the node classified, its copy created
// under the next temporary name and made its local file. fd -1: no copy.
TempFile OpenNodeCopy(CNode& node);

// The deadline of a document's chain of redirections.
std::optional<FetchClock::time_point> DeadlineAfter(uint32_t seconds);

// One fetch of the chain, nested in the ones under way: the chain's count of
// redirections followed ends with the outermost.
class FetchChainScope {
 public:
  explicit FetchChainScope(FetchChain& chain);
  ~FetchChainScope();
  FetchChainScope(const FetchChainScope&) = delete;
  FetchChainScope& operator=(const FetchChainScope&) = delete;

 private:
  FetchChain& chain_;
};
// Takes up a chain another thread began: so many redirections followed
// already, the document's deadline as it was set then.
void ContinueFetchChain(FetchChain& chain, int redirectionsFollowed, std::optional<FetchClock::time_point> deadline);

}  // namespace corvane::sitemodel
