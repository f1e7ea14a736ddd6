// A library with only one of the three entry points.
#include "counters/tallon.h"

extern "C" __attribute__((visibility("default"))) uint32_t OpenWwwPerformanceData(const wchar_t*) { return 0; }
