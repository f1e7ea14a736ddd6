// Runs a piece of code that reads a shared mapping another process may cut
// short at any moment: a read past the mapping's new end raises SIGBUS,
// which here ends only that piece of code instead of the program.
#pragma once

namespace corvane::counters {

// Calls `read(context)` and answers true, or answers false when that read
// raised SIGBUS on this thread (it is cut off there). A SIGBUS that arrives
// on a thread outside such a call keeps its usual effect. The code must hold
// no lock and own no allocation across the read that can fault: it is left
// without unwinding.
bool ReadGuardedAgainstBusError(void (*read)(void* context), void* context);

}  // namespace corvane::counters
