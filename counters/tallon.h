/* The counter library's exports, called by the performance library (or by
   tallon-stat in its place). */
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
uint32_t CollectWwwPerformanceData(const wchar_t* valueName, void** data, uint32_t* byteCount,
                                   uint32_t* objectCount);

/* Always 0. */
uint32_t CloseWwwPerformanceData(void);

typedef uint32_t (*OpenWwwPerformanceDataFn)(const wchar_t*);
typedef uint32_t (*CollectWwwPerformanceDataFn)(const wchar_t*, void**, uint32_t*, uint32_t*);
typedef uint32_t (*CloseWwwPerformanceDataFn)(void);

#ifdef __cplusplus
}
#endif
