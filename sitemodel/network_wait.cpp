#include "sitemodel/network_wait.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/event_loop.h"
#include "sitemodel/network_context.h"

namespace corvane::sitemodel {
namespace {

using sitemodel::CurrentNetworkContext;

// A lookup's answer, delivered by its completion before the notice is.
thread_local std::optional<HostEntry> g_lookupAnswer;

// The wait state of the calling thread: the program's on the main thread, a
// worker's own in its network context.
NetworkWaitState& WaitState() {
  sitemodel::NetworkContext* context = CurrentNetworkContext();
  return context != nullptr ? context->waitState() : App().net;
}

// The main thread's waits dispatch events and use the user's stop request
// up; a worker's only look at its own stop.
bool StopWanted() {
  sitemodel::NetworkContext* context = CurrentNetworkContext();
  return context != nullptr ? context->StopRequested() : PollStopRequest();
}

// A wait on the main thread starts afresh; a worker never clears the
// program's request, and its own stays until the fetch is over.
void ForgetEarlierStop() {
  if (CurrentNetworkContext() == nullptr) ClearStopRequest();
}

uintptr_t NoticeSecond(int32_t errorCode, uint32_t event) {
  return (static_cast<uintptr_t>(static_cast<uint32_t>(errorCode) & 0xFFFF) << 16) | (event & 0xFFFF);
}

int32_t ErrorOf(uintptr_t second) { return static_cast<int32_t>((second >> 16) & 0xFFFF); }

// Marks the wait under way for its whole length; a second wait while one runs
// cannot start.
class WaitScope {
 public:
  WaitScope() : started_(!WaitState().waiting) {
    if (started_) WaitState().waiting = true;
  }
  ~WaitScope() {
    if (started_) WaitState().waiting = false;
  }
  bool started() const { return started_; }

 private:
  bool started_;
};

// Starts the wait's timer; the identifier the loop answers is the one remembered.
void StartWaitTimer(std::chrono::milliseconds limit) {
  NetworkWaitState& net = WaitState();
  auto own = std::make_shared<uintptr_t>(0);
  net.timerId = NetworkEventLoop().StartTimer(limit, [own] { OnNetworkTimer(*own); });
  *own = net.timerId;
}

void KillWaitTimer() {
  NetworkWaitState& net = WaitState();
  if (net.timerId != 0) NetworkEventLoop().KillTimer(net.timerId);
  net.timerId = 0;
}

// Pumps until the condition holds or the user stops; true when stopped.
// An answer that came while the wait was being started (the hosts file)
// ends it without waiting on the loop.
template <typename Finished>
bool PumpUntil(Finished finished) {
  for (;;) {
    if (StopWanted()) return true;
    if (finished()) return false;
    NetworkEventLoop().Pump();
  }
}

WaitStatus StatusAfter(bool stopped) {
  const NetworkWaitState& net = WaitState();
  if (stopped) return WaitStatus::Stopped;
  if (net.timedOut) return WaitStatus::TimedOut;
  if (net.errorCode != 0) return WaitStatus::NetworkError;
  return WaitStatus::Done;
}

template <typename StartLookup>
HostAnswer WaitForHost(NameLookup& lookup, StartLookup start) {
  HostAnswer answer;
  WaitScope scope;
  if (!scope.started()) return answer;
  NetworkWaitState& net = WaitState();
  ForgetEarlierStop();
  // Cleared before the lookup starts: an answer from the hosts file can
  // arrive while it is being started.
  net.done = false;
  net.timedOut = false;
  net.errorCode = 0;
  g_lookupAnswer.reset();
  NameLookup::Completion completion = [](int errorCode, const HostEntry* entry) {
    if (entry != nullptr) g_lookupAnswer = *entry;
    OnNetworkMessage(kLookupDoneNotice, 0, NoticeSecond(errorCode, 0));
  };
  if (!start(lookup, std::move(completion))) return answer;
  net.pendingLookup = 1;
  StartWaitTimer(kLookupTimeout);
  bool stopped = PumpUntil([&net] { return net.done || net.timedOut; });
  KillWaitTimer();
  if (!net.done) lookup.Cancel();
  net.pendingLookup = 0;
  answer.status = StatusAfter(stopped);
  answer.errorCode = net.errorCode;
  if (answer.status == WaitStatus::Done && g_lookupAnswer) answer.entry = std::move(g_lookupAnswer);
  if (answer.status == WaitStatus::Done && !answer.entry) answer.status = WaitStatus::NetworkError;
  g_lookupAnswer.reset();
  return answer;
}

int SocketError(int socket) {
  int code = 0;
  socklen_t length = sizeof code;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &length) != 0) code = errno;
  return code;
}

}  // namespace

HostAnswer WaitForHostByName(NameLookup& lookup, const std::string& name) {
  return WaitForHost(
      lookup, [&name](NameLookup& l, NameLookup::Completion done) { return l.LookupName(name, std::move(done)); });
}

HostAnswer WaitForHostByAddr(NameLookup& lookup, uint32_t address) {
  return WaitForHost(lookup, [address](NameLookup& l, NameLookup::Completion done) {
    return l.LookupAddress(address, std::move(done));
  });
}

WaitStatus WaitUntilReadable(int socket, std::chrono::milliseconds limit) {
  WaitScope scope;
  if (!scope.started() || socket < 0) return WaitStatus::CannotStart;
  NetworkWaitState& net = WaitState();
  net.errorCode = 0;
  NetworkEventLoop().WatchSocket(socket, true, false, [](int fd, bool readable, bool) {
    int code = readable ? SocketError(fd) : 0;
    OnNetworkMessage(kSocketNotice, static_cast<uintptr_t>(fd), NoticeSecond(code, kReadEvent));
  });
  net.socket = socket;
  StartWaitTimer(std::min(limit, kReadTimeout));
  net.readable = false;
  net.timedOut = false;
  ForgetEarlierStop();
  bool stopped = PumpUntil([&net] { return net.readable || net.timedOut; });
  KillWaitTimer();
  NetworkEventLoop().UnwatchSocket(socket);
  net.socket = -1;
  return StatusAfter(stopped);
}

std::size_t ReceiveWithTimeout(int socket, char* buffer, std::size_t size, WaitStatus& status,
                               std::chrono::milliseconds limit) {
  status = WaitUntilReadable(socket, limit);
  std::size_t got = 0;
  if (status == WaitStatus::Done) {
    ssize_t read = ::recv(socket, buffer, size, 0);
    if (read > 0) got = static_cast<std::size_t>(read);
  }
  return got;
}

WaitStatus WaitUntilWritable(int socket) {
  WaitScope scope;
  if (!scope.started()) return WaitStatus::CannotStart;
  NetworkWaitState& net = WaitState();
  bool connected = false;
  net.errorCode = 0;
  net.timedOut = false;
  NetworkEventLoop().WatchSocket(socket, false, true, [&connected, &net](int fd, bool, bool) {
    net.errorCode = SocketError(fd);
    connected = true;
  });
  ForgetEarlierStop();
  bool stopped = PumpUntil([&connected] { return connected; });
  NetworkEventLoop().UnwatchSocket(socket);
  return StatusAfter(stopped);
}

int LastWaitError() { return WaitState().errorCode; }

WaitStatus WaitUntilAnyWritable(const std::vector<int>& sockets, std::chrono::milliseconds limit, std::size_t& ready) {
  WaitScope scope;
  if (!scope.started() || sockets.empty()) return WaitStatus::CannotStart;
  NetworkWaitState& net = WaitState();
  net.errorCode = 0;
  net.timedOut = false;
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    NetworkEventLoop().WatchSocket(sockets[i], false, true, [&first, i](int, bool, bool) {
      if (!first) first = i;
    });
  }
  ForgetEarlierStop();
  StartWaitTimer(std::max(limit, std::chrono::milliseconds(0)));
  bool stopped = PumpUntil([&first, &net] { return first.has_value() || net.timedOut; });
  KillWaitTimer();
  for (int socket : sockets) NetworkEventLoop().UnwatchSocket(socket);
  if (stopped) return WaitStatus::Stopped;
  if (!first) return WaitStatus::TimedOut;
  ready = *first;
  return WaitStatus::Done;
}

WaitStatus PauseFor(std::chrono::milliseconds time) {
  WaitScope scope;
  if (!scope.started()) return WaitStatus::CannotStart;
  NetworkWaitState& net = WaitState();
  net.timedOut = false;
  net.errorCode = 0;
  ForgetEarlierStop();
  StartWaitTimer(std::max(time, std::chrono::milliseconds(0)));
  bool stopped = PumpUntil([&net] { return net.timedOut; });
  KillWaitTimer();
  net.timedOut = false;
  return stopped ? WaitStatus::Stopped : WaitStatus::Done;
}

void OnNetworkMessage(uint32_t message, uintptr_t first, uintptr_t second) {
  NetworkWaitState& net = WaitState();
  if (message == kLookupDoneNotice) {
    net.done = true;
    net.errorCode = ErrorOf(second);
  } else if (message == kSocketNotice) {
    net.errorCode = ErrorOf(second);
    if ((second & 0xFFFF) == kReadEvent && net.socket >= 0 && first == static_cast<uintptr_t>(net.socket)) {
      net.readable = true;
    }
  }
}

void OnNetworkTimer(uintptr_t id) {
  NetworkWaitState& net = WaitState();
  if (id != 0 && id == net.timerId) net.timedOut = true;
}

}  // namespace corvane::sitemodel
