// tallon-publish as a function, so tests can run it without a process: it
// stands in for the web server's side of the shared counter block, for
// trying tallon-stat and monitoring set-ups without a server.
#pragma once

#include <atomic>
#include <iosfwd>

namespace corvane::counters {

// Asked when `run` starts: the flag that ends it.
using StopFlag = const std::atomic<bool>& (*)();

// Runs the command argv names (set, add, run, show, remove, --help) and
// answers the exit status: 0, or 1 after a mistake or a failure (said on `err`).
int RunTallonPublish(int argc, const char* const* argv, std::ostream& out, std::ostream& err, StopFlag stopFlag);

}  // namespace corvane::counters
