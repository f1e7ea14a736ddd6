// A chain of redirections under way: begun by the outermost fetch of a
// document, with the document's deadline; the count of redirections followed
// ends with it. The fetch in place keeps its chain in its session, a worker
// one of its own.
#pragma once

#include <chrono>
#include <optional>

namespace corvane::sitemodel {

using FetchClock = std::chrono::steady_clock;

struct FetchChain {
  int redirections = 0;                            // followed so far
  int depth = 0;                                   // fetches of the chain nested now
  std::optional<FetchClock::time_point> deadline;  // none when RemoteTimeLimit is 0
};

}  // namespace corvane::sitemodel
