/*
 * Keeps the state shared by the whole run: the AppState, the stop flag, the event dispatcher and
 * the main thread's id. A stop request only sets a flag; work in progress notices it when it calls
 * PollStopRequest.
 */
#include "sitemodel/app_state.h"

#include <atomic>
#include <thread>

#include "sitemodel/session.h"

namespace corvane::sitemodel {

namespace {

// Lock-free so RequestStop may be called from a signal handler.
std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

EventDispatcher& Dispatcher() {
  static EventDispatcher dispatcher;
  return dispatcher;
}

std::thread::id& MainThread() {
  static std::thread::id id = std::this_thread::get_id();
  return id;
}

// Taken while static objects are built, on the thread that starts the program.
[[maybe_unused]] const bool gMainThreadTaken = (MainThread(), true);

}  // namespace

AppState& App() {
  static AppState state;
  return state;
}

void RequestStop() { gStopRequested.store(true, std::memory_order_relaxed); }

void ClearStopRequest() { gStopRequested.store(false, std::memory_order_relaxed); }

bool PollStopRequest() {
  // Runs first, so a Stop command still waiting among the events counts in this very poll.
  if (Dispatcher()) Dispatcher()();
  // Reading and clearing are one step, so a request arriving in between is not lost.
  return gStopRequested.exchange(false, std::memory_order_relaxed);
}

EventDispatcher SetEventDispatcher(EventDispatcher dispatcher) {
  // The old dispatcher is handed back so that a caller can restore it later.
  EventDispatcher previous = std::move(Dispatcher());
  Dispatcher() = std::move(dispatcher);
  return previous;
}

void ShowStatus(const Session& session, std::string_view text) {
  if (!OnMainThread()) return;
  if (session.statusSink) session.statusSink(text);
}

void RememberMainThread() { MainThread() = std::this_thread::get_id(); }

bool OnMainThread() { return std::this_thread::get_id() == MainThread(); }

}  // namespace corvane::sitemodel
