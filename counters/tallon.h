/* The counter library's exports, called by the performance library (or by
   tallon-stat in its place).

   Threads: the library keeps its state process-wide and takes no lock, so
   that a collection is only a 144-byte copy and two reads of the shared
   block: no allocation, no lock and no system call. Collections may run on
   several threads at once. An open or a close must not overlap any other
   call of the three: make them from one thread, or serialise them yourself,
   as the performance library does.

   The block: the library maps the block it found at the first open and
   reads it there until the last close. It does not look whether the name
   now stands for a new block (the server started again) or whether the
   block shrank (reading a page past its end raises SIGBUS): a monitor that
   lives across server restarts checks the block's identity and size
   between collections, and closes and opens again when it changed, as
   tallon-stat does. */
#pragma once

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0, or the status of the failing step. `deviceNames` is not used. */
uint32_t OpenWwwPerformanceData(const wchar_t* deviceNames);

/* Copies the object (156 bytes) to *data and advances *data past it.
   0, or 234 with both counts 0 when *byteCount is too small. */
uint32_t CollectWwwPerformanceData(const wchar_t* valueName, void** data, uint32_t* byteCount, uint32_t* objectCount);

/* Always 0. */
uint32_t CloseWwwPerformanceData(void);

typedef uint32_t (*OpenWwwPerformanceDataFn)(const wchar_t*);
typedef uint32_t (*CollectWwwPerformanceDataFn)(const wchar_t*, void**, uint32_t*, uint32_t*);
typedef uint32_t (*CloseWwwPerformanceDataFn)(void);

#ifdef __cplusplus
}
#endif
