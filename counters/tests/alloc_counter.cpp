// Deliberately includes no C library header: the definitions below replace
// the C library's own allocation functions for the whole process.
#include "counters/tests/alloc_counter.h"

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

uint64_t g_allocations = 0;

[[maybe_unused]] void Count() { __atomic_add_fetch(&g_allocations, 1, __ATOMIC_RELAXED); }

}  // namespace

namespace corvane::counters::testing {

uint64_t AllocationsSoFar() { return __atomic_load_n(&g_allocations, __ATOMIC_RELAXED); }

}  // namespace corvane::counters::testing

// A sanitizer build brings its own allocator, which these would bypass: there
// nothing is counted, and the allocation checks hold only in ordinary builds.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {

void* malloc(size_t size) noexcept {
  Count();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
  Count();
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) noexcept {
  Count();
  return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
  Count();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  Count();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  Count();
  *out = __libc_memalign(alignment, size);
  return *out == nullptr ? 12 /* ENOMEM */ : 0;
}

}  // extern "C"
#endif
