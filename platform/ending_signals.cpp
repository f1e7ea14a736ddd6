/*
 * Sets what signals do to this program and to programs it starts; the stop handler only stores to
 * an atomic flag, leaving the tidying up to the loop that reads it.
 */
#include "platform/ending_signals.h"

namespace corvane {

namespace {

std::atomic<bool> g_stopRequested{false};

void RequestStop(int) { g_stopRequested = true; }

}  // namespace

void CatchSignals(std::span<const int> signalNumbers, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  // The mask is complete before the first handler goes in, so a SIGTERM arriving during SIGINT's
  // handler already waits.
  for (int signalNumber : signalNumbers) sigaddset(&action.sa_mask, signalNumber);
  for (int signalNumber : signalNumbers) sigaction(signalNumber, &action, nullptr);
}

void DefaultSignals(std::span<const int> signalNumbers) {
  for (int signalNumber : signalNumbers) ::signal(signalNumber, SIG_DFL);
}

void EndBySignal(int signalNumber) {
  ::signal(signalNumber, SIG_DFL);
  // Inside a handler the signal waits until it returns; here it ends the program at once.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  // The default action must be back by now: a pending signal is delivered on unblocking and would
  // otherwise run the old handler.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signalNumber);
}

void StartWithDefaultSignals(posix_spawnattr_t& attributes, std::span<const int> toDefault, short otherFlags) {
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signalNumber : toDefault) sigaddset(&defaults, signalNumber);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Exec resets caught signals by itself, but ignored ones stay ignored unless listed here.
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // This replaces all flags set on the attributes earlier, so further ones must come through
  // `otherFlags`.
  posix_spawnattr_setflags(&attributes,
                           static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | otherFlags));
}

const std::atomic<bool>& StopOnInterrupt() {
  CatchSignals(kInterruptSignals, RequestStop);
  return g_stopRequested;
}

}  // namespace corvane
