// The network waits of remote checking: a name lookup or a single socket read
// waits in a loop that keeps dispatching events (PollStopRequest), ends on
// the user's Stop, and gives up after a fixed time. The wait state is the
// program-wide one in App().net on the main thread, a worker's own in its
// network context (network_context.h); only one wait runs at a time on a thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sitemodel/app_state.h"
#include "sitemodel/name_lookup.h"

namespace corvane::sitemodel {

// The notices a wait is told about, with their window-message numbers.
inline constexpr uint32_t kLookupDoneNotice = 1025;  // second: error code << 16
inline constexpr uint32_t kSocketNotice = 1026;      // first: socket; second: error << 16 | event
inline constexpr uint32_t kReadEvent = 1;
inline constexpr uintptr_t kWaitTimerRequest = 1;  // the timer identifier a wait asks for

inline constexpr std::chrono::milliseconds kLookupTimeout{15000};
inline constexpr std::chrono::milliseconds kReadTimeout{10000};

struct HostAnswer {
  std::optional<HostEntry> entry;  // only with status Done
  WaitStatus status = WaitStatus::CannotStart;
  int errorCode = 0;  // the lookup library's, when it answered with an error
};

HostAnswer WaitForHostByName(NameLookup& lookup, const std::string& name);
HostAnswer WaitForHostByAddr(NameLookup& lookup, uint32_t address);  // network byte order

// Waits until the socket has data (or Stop, or the read limit) and reads up to
// size bytes. Answers the bytes read: 0 when nothing was read or the wait did
// not end with Done. A shorter limit serves a document's own deadline.
std::size_t ReceiveWithTimeout(int socket, char* buffer, std::size_t size, WaitStatus& status,
                               std::chrono::milliseconds limit = kReadTimeout);

// The wait of ReceiveWithTimeout without its read: until the socket has data
// (Done), Stop, or the limit. For readers of their own (the TLS layer).
WaitStatus WaitUntilReadable(int socket, std::chrono::milliseconds limit = kReadTimeout);

// Waits until the socket can be written: a non-blocking connect has finished
// (Done when connected; NetworkError when it failed, the errno-style code in
// the errorCode of the thread's wait state), or a full send buffer has room
// again. There is no limit of our own: a connect waits as long as the system does.
WaitStatus WaitUntilWritable(int socket);
// The system's error code that ended the calling thread's last wait with
// NetworkError (a refused connection's ECONNREFUSED), 0 for none.
int LastWaitError();

// Waits until one of the sockets can be written (its connect has finished,
// well or not: `ready` is its place), Stop, or the limit (TimedOut).
WaitStatus WaitUntilAnyWritable(const std::vector<int>& sockets, std::chrono::milliseconds limit, std::size_t& ready);

// Waits for the time to pass, dispatching events as the other waits do:
// Done when it has, Stopped when the user stopped first.
WaitStatus PauseFor(std::chrono::milliseconds time);

// What the event loop's callbacks deliver, shaped like the notices they stand for.
void OnNetworkMessage(uint32_t message, uintptr_t first, uintptr_t second);
void OnNetworkTimer(uintptr_t id);

}  // namespace corvane::sitemodel
