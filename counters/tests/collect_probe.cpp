// Loads a counter library, opens it, then collects `count` times of each
// kind between two writes to descriptor -1 that mark the stretch in a
// system call trace. Prints the statuses; exit 0 when all went as expected.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "counters/tallon.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tallon_collect_probe LIBRARY COUNT\n");
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto open = reinterpret_cast<OpenWwwPerformanceDataFn>(dlsym(lib, "OpenWwwPerformanceData"));
  auto collect = reinterpret_cast<CollectWwwPerformanceDataFn>(dlsym(lib, "CollectWwwPerformanceData"));
  auto close = reinterpret_cast<CloseWwwPerformanceDataFn>(dlsym(lib, "CloseWwwPerformanceData"));
  if (open == nullptr || collect == nullptr || close == nullptr || open(nullptr) != 0) {
    std::fprintf(stderr, "cannot open the library\n");
    return 2;
  }
  const long count = std::atol(argv[2]);
  const wchar_t* names[] = {L"Global", L"Costly", nullptr, L"Foreign", L"238 240 242", L"2400"};
  unsigned char buffer[256];
  long objects = 0;
  long failures = 0;
  static const char kBegin[] = "tallon-probe-begin";
  static const char kEnd[] = "tallon-probe-end";
  if (write(-1, kBegin, sizeof kBegin - 1) != -1) return 2;
  for (long i = 0; i < count; ++i) {
    for (const wchar_t* name : names) {
      void* data = buffer;
      uint32_t bytes = sizeof buffer;
      uint32_t n = 0;
      if (collect(name, &data, &bytes, &n) != 0) ++failures;
      objects += n;
    }
    uint32_t small = 152;
    uint32_t n = 0;
    void* data = buffer;
    if (collect(L"Global", &data, &small, &n) != 234) ++failures;
  }
  if (write(-1, kEnd, sizeof kEnd - 1) != -1) return 2;
  close();
  std::printf("objects %ld failures %ld\n", objects, failures);
  return failures == 0 ? 0 : 1;
}
