// Counts the heap allocations of this process: the test program replaces
// malloc and its kin, so allocations made inside a loaded library count too
// (not in a sanitizer build, whose allocator stays in place: there it is 0).
#pragma once

#include <cstdint>

namespace corvane::counters::testing {

uint64_t AllocationsSoFar();

}  // namespace corvane::counters::testing
