/*
 * Turns a SIGBUS during a guarded read into a false result. The guarded call leaves its jump
 * buffer in a thread-local pointer, and the handler jumps back through it; with no pointer set,
 * the signal goes to the handling that was in place before.
 */
#include "counters/bus_error_guard.h"

#include <csetjmp>
#include <csignal>
#include <mutex>

namespace corvane::counters {
namespace {

thread_local sigjmp_buf* t_guardedRead = nullptr;
struct sigaction g_previous {};

void OnBusError(int signal, siginfo_t* info, void* ucontext) {
  if (sigjmp_buf* resume = t_guardedRead; resume != nullptr) {
    t_guardedRead = nullptr;
    siglongjmp(*resume, 1);
  }
  // Not ours: what the program had before (by default, the end of it).
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction != nullptr) return g_previous.sa_sigaction(signal, info, ucontext);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    return g_previous.sa_handler(signal);
  }
  // The former handling is restored first, so that the raised signal meets it and not this handler
  // again.
  sigaction(SIGBUS, &g_previous, nullptr);
  raise(SIGBUS);
}

void InstallHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous);
  });
}

}  // namespace

bool ReadGuardedAgainstBusError(void (*read)(void* context), void* context) {
  InstallHandlerOnce();
  sigjmp_buf resume;
  if (sigsetjmp(resume, 1) != 0) return false;  // the read faulted
  // Set only after sigsetjmp has filled the buffer, because the handler may jump to it from here
  // on.
  t_guardedRead = &resume;
  read(context);
  t_guardedRead = nullptr;
  return true;
}

}  // namespace corvane::counters
