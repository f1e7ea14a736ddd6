/*
 * Turns SIGINT and SIGTERM into one process-wide flag, which nothing here clears again, so a stop
 * request stays in force.
 */
#include "counters/stop_signal.h"

#include <signal.h>

namespace tallon {
namespace {

std::atomic<bool> g_stop{false};

void RequestStop(int) { g_stop = true; }

}  // namespace

const std::atomic<bool>& StopOnInterrupt() {
  // The zeroed flags leave out SA_RESTART, so an interrupted blocking read returns with EINTR.
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return g_stop;
}

}  // namespace tallon
