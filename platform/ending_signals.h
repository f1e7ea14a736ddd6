// The signals that ask a program to end, caught so that it ends cleanly (its
// temporary files removed, its window closed, its shared block left whole).
// A handler given here may only do async-signal-safe work.
#pragma once

#include <signal.h>
#include <spawn.h>

#include <array>
#include <atomic>
#include <span>

namespace corvane {

// Ctrl-C and the polite request to end that `kill` sends.
inline constexpr std::array<int, 2> kInterruptSignals = {SIGINT, SIGTERM};

// Installs `handler` for each of `signalNumbers`; while it runs, all of them wait,
// so that it never runs inside itself. `flags` as sigaction's (SA_RESTART).
void CatchSignals(std::span<const int> signalNumbers, void (*handler)(int), int flags = 0);

// Gives each of `signalNumbers` its default action again.
void DefaultSignals(std::span<const int> signalNumbers);

// Ends the program by `signalNumber`, as its default action does, so that
// whoever sent it sees the program end by it; for when the program is done
// tidying up. Returns only if the signal's default is not to end.
void EndBySignal(int signalNumber);

// A program started with `attributes` begins with no signal blocked and each
// of `toDefault` at its default action, whatever this program set for
// itself; `otherFlags` are the attributes' further POSIX_SPAWN_ flags.
void StartWithDefaultSignals(posix_spawnattr_t& attributes, std::span<const int> toDefault, short otherFlags);

// For a program whose loop watches a flag: catches kInterruptSignals (once
// for the program) and answers the flag they raise.
const std::atomic<bool>& StopOnInterrupt();

}  // namespace corvane
