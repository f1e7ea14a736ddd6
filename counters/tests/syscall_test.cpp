// A collection makes no system call: watched from outside with strace.
#include <gtest/gtest.h>

#include <sstream>

#include "counters/tests/block_fixture.h"
#include "counters/tests/library_process.h"
#include "platform/testsupport/run_program.h"

namespace corvane::counters::testing {
namespace {

using corvane::testing::ProgramResult;
using corvane::testing::RunProgram;

class CollectionSyscallTest : public BlockTest {};

TEST_F(CollectionSyscallTest, NoSystemCallBetweenTheMarkers) {
  const std::filesystem::path strace = "/usr/bin/strace";
  if (!std::filesystem::exists(strace)) GTEST_SKIP() << "strace is not installed (scripts/packages.txt)";
  Publish(1, 1);
  Install(240, 241, 1);
  const auto trace = dir_ / "trace";
  // With -o the trace goes to a file, which leaves stdout to the probe, and strace passes on the
  // probe's exit status.
  const ProgramResult run = RunProgram(
      strace,
      {"-qq", "-o", trace.string(), BuiltProgram("tallon_collect_probe").string(), BuiltLibrary().string(), "1000"});
  // Where tracing is forbidden, as in some containers, the test is skipped and not failed.
  if (run.exitStatus != 0 && run.err.find("ptrace") != std::string::npos) GTEST_SKIP() << run.err;
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // 1000 rounds with four value names each make the 4000 objects.
  EXPECT_EQ(run.out, "objects 4000 failures 0\n");  // Global, Costly, none and the item list name the object

  std::istringstream lines(corvane::testing::ReadFile(trace));
  bool inside = false;
  bool sawBegin = false;
  bool sawEnd = false;
  std::vector<std::string> between;
  for (std::string line; std::getline(lines, line);) {
    // A marker line only switches the state and is not itself collected, so the calls that carry
    // the markers do not count against the collection.
    if (line.find("tallon-probe-begin") != std::string::npos) {
      inside = sawBegin = true;
    } else if (line.find("tallon-probe-end") != std::string::npos) {
      inside = false;
      sawEnd = true;
    } else if (inside) {
      between.push_back(line);
    }
  }
  // Without this check a trace lacking the markers would pass, since nothing would have been
  // collected between them.
  EXPECT_TRUE(sawBegin && sawEnd) << "the markers are not in the trace";
  EXPECT_TRUE(between.empty()) << between.size() << " calls, the first: " << (between.empty() ? "" : between.front());
}

}  // namespace
}  // namespace corvane::counters::testing
