// Counts the heap allocations of this process: the test program replaces
// malloc and its kin, so allocations made inside a loaded library count too.
#pragma once

#include <cstdint>

namespace tallon::testing {

uint64_t AllocationsSoFar();

}  // namespace tallon::testing
