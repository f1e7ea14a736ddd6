// Ctrl-C and SIGTERM for the host programs: they only raise a flag, so a loop
// that watches it can end cleanly (close the library, leave the block whole).
#pragma once

#include <atomic>

namespace tallon {

// Installs the handlers once and answers the flag they set.
const std::atomic<bool>& StopOnInterrupt();

}  // namespace tallon
