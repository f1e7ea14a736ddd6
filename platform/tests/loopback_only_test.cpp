// The network every test runs in: a namespace of its own where loopback is
// the only interface, so nothing a test starts can reach beyond the machine.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace corvane {
namespace {

TEST(LoopbackOnly, TestsSeeNoInterfaceButLoopbackAndLoopbackIsUp) {
  const char* isolated = std::getenv("CORVANE_LOOPBACK_ONLY");
  if (isolated == nullptr || std::strcmp(isolated, "1") != 0) {
    GTEST_SKIP() << "this machine allows no network namespace of the tests' own (CMake said so when it configured)";
  }
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  std::set<std::string> names;
  bool loopbackUp = false;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    names.insert(entry->ifa_name);
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0 && (entry->ifa_flags & IFF_UP) != 0) loopbackUp = true;
  }
  freeifaddrs(list);
  EXPECT_EQ(names, std::set<std::string>{"lo"});
  EXPECT_TRUE(loopbackUp) << "the tests' own servers listen on loopback";
}

}  // namespace
}  // namespace corvane
