#include "counters/bus_error_guard.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace corvane::counters {
namespace {

// A two-page shared mapping of a file that can be cut short under it, as a
// server restarting with a smaller block would.
class ShrinkableMapping {
 public:
  ShrinkableMapping() {
    char name[] = "/tmp/tallon-bus-XXXXXX";
    fd_ = mkstemp(name);
    unlink(name);
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(2 * page_)) != 0) return;
    void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p != MAP_FAILED) bytes_ = static_cast<volatile unsigned char*>(p);
  }
  ~ShrinkableMapping() {
    if (bytes_ != nullptr) munmap(const_cast<unsigned char*>(bytes_), 2 * page_);
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return bytes_ != nullptr; }
  void CutTo(size_t size) { ASSERT_EQ(ftruncate(fd_, static_cast<off_t>(size)), 0); }
  volatile unsigned char* at(size_t offset) { return bytes_ + offset; }
  size_t page() const { return page_; }

 private:
  int fd_ = -1;
  size_t page_ = 0;
  volatile unsigned char* bytes_ = nullptr;
};

struct Read {
  volatile unsigned char* where;
  int value = -1;
};

void ReadOneByte(void* context) {
  auto* read = static_cast<Read*>(context);
  read->value = *read->where;
}

TEST(BusErrorGuard, AReadPastACutMappingEndsOnlyTheGuardedCall) {
  ShrinkableMapping mapping;
  ASSERT_TRUE(mapping.ok());
  *mapping.at(mapping.page() + 1) = 42;

  Read whole{mapping.at(mapping.page() + 1)};
  EXPECT_TRUE(ReadGuardedAgainstBusError(ReadOneByte, &whole));
  EXPECT_EQ(whole.value, 42);

  mapping.CutTo(mapping.page());
  // Again and again: each faulting read is cut off, and the guard still
  // holds after the first.
  for (int i = 0; i < 3; ++i) {
    Read cut{mapping.at(mapping.page() + 1)};
    EXPECT_FALSE(ReadGuardedAgainstBusError(ReadOneByte, &cut)) << i;
    EXPECT_EQ(cut.value, -1) << i;
  }
  // What is still inside the mapping reads as before.
  *mapping.at(0) = 7;
  Read inside{mapping.at(0)};
  EXPECT_TRUE(ReadGuardedAgainstBusError(ReadOneByte, &inside));
  EXPECT_EQ(inside.value, 7);
}

TEST(BusErrorGuard, GuardsTheThreadItRunsOn) {
  ShrinkableMapping mapping;
  ASSERT_TRUE(mapping.ok());
  mapping.CutTo(0);
  bool finished = true;
  std::thread other([&] {
    Read cut{mapping.at(0)};
    finished = ReadGuardedAgainstBusError(ReadOneByte, &cut);
  });
  other.join();
  EXPECT_FALSE(finished);
}

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_UNDER_ASAN 1
#endif
#endif

// How an unguarded fault ends the program: by the signal itself, or under
// AddressSanitizer by its own handler, which reports the fault and aborts.
#ifdef CORVANE_UNDER_ASAN
bool EndedByTheFault(int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0); }
constexpr const char* kFaultReport = "AddressSanitizer: BUS";
#else
bool EndedByTheFault(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS; }
constexpr const char* kFaultReport = "";
#endif

TEST(BusErrorGuardDeathTest, AFaultOutsideAGuardedCallStillEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ShrinkableMapping mapping;
        if (!mapping.ok()) std::_Exit(3);
        Read first{mapping.at(0)};
        ReadGuardedAgainstBusError(ReadOneByte, &first);  // the handler is in place
        mapping.CutTo(0);
        Read unguarded{mapping.at(0)};
        ReadOneByte(&unguarded);
        std::_Exit(0);
      },
      EndedByTheFault, kFaultReport);
}

}  // namespace
}  // namespace corvane::counters
