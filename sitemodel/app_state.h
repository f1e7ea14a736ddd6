// Lumetra's program-wide state: one set for the whole run, main thread only
// (ShowStatus excepted, which ignores other threads).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sitemodel/server_config.h"

namespace corvane::sitemodel {

class CNode;
struct Session;  // sitemodel/session.h

inline constexpr std::string_view kIdleStatusText = "Corvane Lumetra";

// Answers of the network waits.
enum class WaitStatus : int32_t {
  Done = 0,
  Stopped = 1,
  TimedOut = 2,
  NetworkError = 3,
  CannotStart = 4,
};

// The network wait state: the main thread's is App().net, a worker thread's
// is in its network context; only one wait runs at a time on a thread.
struct NetworkWaitState {
  int socket = -1;              // current socket, -1 outside a read wait
  uintptr_t pendingLookup = 0;  // the lookup request being waited for, 0 when none
  uintptr_t timerId = 0;        // timer of the current wait, 0 when none
  bool done = false;            // lookup finished
  bool readable = false;        // socket has data
  bool timedOut = false;
  int32_t errorCode = 0;  // of the last notice
  bool waiting = false;   // a wait is under way (a second one must not begin)
};

struct AppState {
  // Set while a tree row is being expanded; tree windows refuse to close meanwhile.
  bool busy = false;
  NetworkWaitState net;
  // The server key (chosen machine) and the tool key (local machine), opened
  // at start and held for the run; every engine lookup goes through them.
  ServerRegistry registry;
  // The text after "-r" (empty: the local machine), for the tools started later.
  std::string machineName;
};

AppState& App();

// Sets the one stop request (Stop command, Escape, Ctrl-C in the report face).
// Safe to call from a signal handler.
void RequestStop();
// Clears a pending stop request without dispatching anything.
void ClearStopRequest();
// Dispatches every pending event (through the dispatcher below), then, when a
// stop was requested, clears the request and answers true.
bool PollStopRequest();

// What PollStopRequest runs to dispatch pending events: the window face hands
// in its event loop, the report face its poll loop. Returns the previous one.
using EventDispatcher = std::function<void()>;
EventDispatcher SetEventDispatcher(EventDispatcher dispatcher);

// Puts a status text through the session's sink (the window face's status
// bar, the report face's progress line). Calls from any thread but the main
// one do nothing.
void ShowStatus(const Session& session, std::string_view text);

// The thread ShowStatus accepts; the calling thread by default. Start-up
// remembers the thread that runs the user interface.
void RememberMainThread();
bool OnMainThread();

}  // namespace corvane::sitemodel
