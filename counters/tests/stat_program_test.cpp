// tallon-stat, run as the user runs it, over the built library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "counters/counter_block.h"
#include "counters/tests/block_fixture.h"
#include "counters/tests/library_process.h"
#include "platform/testsupport/run_program.h"

namespace corvane::counters::testing {
namespace {

using corvane::testing::ProgramResult;
using corvane::testing::RunProgram;

// The bare program name becomes its path in the build tree, so these tests run the programs just
// built and not installed ones.
std::filesystem::path Program(const char* name) { return BuiltProgram(name); }

class TallonStatTest : public BlockTest {};

TEST_F(TallonStatTest, PrintsTheCountersOfEachInterval) {
  // The report further down expects 2 for counter 244: 1536 bytes are 1.5 units of 1024, so the
  // raw value is the byte count in those units with the half rounded up, not cut off.
  Publish(7, 1536);
  Install(240, 241, 1);
  const ProgramResult text = RunProgram(Program("tallon-stat"), {"--interval", "0.05", "--count", "2"});
  ASSERT_EQ(text.exitStatus, 0) << text.err;
  // The header is matched only up to the word "over", because the measured seconds that follow
  // differ from run to run.
  const std::string report = "object 240 (help 241), 2 counters, rates over ";
  const std::string rows =
      "     counter            raw value         rate/s\n"
      "         242                    7           0.00\n"
      "         244                    2           0.00\n";
  // Two reports, each with the rate between its two collections (the counts stood still).
  const size_t first = text.out.find(report);
  // This has to stop the test on a miss: npos + 1 wraps to 0, and the second search would then
  // start over from the beginning.
  ASSERT_NE(first, std::string::npos) << text.out;
  const size_t second = text.out.find(report, first + 1);
  ASSERT_NE(second, std::string::npos) << text.out;
  EXPECT_NE(text.out.find(rows, first), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(rows, second), std::string::npos) << text.out;

  // No --count is passed here: in this format the program is expected to finish by itself with
  // status 0.
  const ProgramResult prom = RunProgram(Program("tallon-stat"), {"--format", "prometheus", "--interval", "0.05"});
  ASSERT_EQ(prom.exitStatus, 0) << prom.err;
  EXPECT_NE(prom.out.find("# TYPE tallon_counter_total counter\n"
                          "tallon_counter_total{object=\"240\",counter=\"242\"} 7\n"
                          "tallon_counter_total{object=\"240\",counter=\"244\"} 2\n"),
            std::string::npos)
      << prom.out;
  // The rate is a bare 0 in this format, where the text table pads the same value to 0.00.
  EXPECT_NE(prom.out.find("tallon_counter_rate_per_second{object=\"240\",counter=\"244\"} 0\n"), std::string::npos);
}

TEST_F(TallonStatTest, ValueNamesAndTheLibraryOption) {
  Publish(1, 0);
  Install(240, 241, 1);
  // Getting no object back is an answer and not a failure, so the exit status stays 0 and the
  // message goes to stdout.
  const ProgramResult foreign =
      RunProgram(Program("tallon-stat"), {"--value", "Foreign", "--interval", "0.01", "--count", "1"});
  ASSERT_EQ(foreign.exitStatus, 0) << foreign.err;
  EXPECT_EQ(foreign.out, "no data: the library returned no object\n");

  // The three numbers travel as one argument, so the spaces stay inside the item list; the object
  // is returned because 240, its installed title index, is among them. The library path is given
  // outright here, while the runs above leave it to the program.
  const ProgramResult items = RunProgram(
      Program("tallon-stat"),
      {"--value", "238 240 242", "--interval", "0.01", "--count", "1", "--library", BuiltLibrary().string()});
  ASSERT_EQ(items.exitStatus, 0) << items.err;
  EXPECT_NE(items.out.find("object 240 (help 241)"), std::string::npos) << items.out;
}

TEST_F(TallonStatTest, FailuresPrintTheStatusAndExitWithOne) {
  // Nothing is published before the first run, which makes the missing block the cause of status
  // 2.
  Install(240, 241, 0);
  const ProgramResult noBlock = RunProgram(Program("tallon-stat"), {"--count", "1"});
  EXPECT_EQ(noBlock.exitStatus, 1);
  EXPECT_EQ(noBlock.err,
            "tallon-stat: OpenWwwPerformanceData failed with status 2 (The system cannot find the file specified.)\n");
  EXPECT_EQ(noBlock.out, "");

  // The third argument makes the block 4 bytes long, half of the 8 that the two counts take. The
  // status changes from 2 to 13, so a missing block and a short one stay distinguishable.
  Publish(1, 1, 4);
  const ProgramResult shortBlock = RunProgram(Program("tallon-stat"), {"--count", "1"});
  EXPECT_EQ(shortBlock.exitStatus, 1);
  EXPECT_EQ(shortBlock.err, "tallon-stat: OpenWwwPerformanceData failed with status 13 (The data is invalid.)\n");

  // No such file is made in the test's folder. Only the start of the message is compared, which
  // leaves the wording after the path open.
  const ProgramResult noLibrary = RunProgram(Program("tallon-stat"), {"--library", (dir_ / "none.so").string()});
  EXPECT_EQ(noLibrary.exitStatus, 1);
  EXPECT_NE(noLibrary.err.find("tallon-stat: cannot load " + (dir_ / "none.so").string()), std::string::npos)
      << noLibrary.err;

  const ProgramResult badOption = RunProgram(Program("tallon-stat"), {"--count", "zero"});
  EXPECT_EQ(badOption.exitStatus, 1);
  EXPECT_NE(badOption.err.find("--count must be a whole number"), std::string::npos) << badOption.err;

  const ProgramResult help = RunProgram(Program("tallon-stat"), {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  // Searching backwards from position 0 can match only at position 0, so this checks that the
  // output begins with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: tallon-stat", 0), 0u) << help.out;
}

TEST_F(TallonStatTest, RatesFollowAPublishingServer) {
  Install(240, 241, 1);
  // Set and add are separate processes, so the counts have to outlive the program that wrote them.
  // The sums are 100 + 5 = 105 and 10240 + 1024 = 11264 bytes, and 11264 / 1024 gives the 11
  // expected for counter 244.
  const ProgramResult set = RunProgram(Program("tallon-publish"), {"set", "100", "10240"});
  ASSERT_EQ(set.exitStatus, 0) << set.err;
  const ProgramResult add = RunProgram(Program("tallon-publish"), {"add", "5", "1024"});
  ASSERT_EQ(add.exitStatus, 0) << add.err;
  const ProgramResult show = RunProgram(Program("tallon-publish"), {"show"});
  EXPECT_EQ(show.out, "count 105\nbytes 11264\n");
  const ProgramResult stat = RunProgram(Program("tallon-stat"), {"--format", "prometheus", "--interval", "0.01"});
  EXPECT_NE(stat.out.find("counter=\"242\"} 105\n"), std::string::npos) << stat.out;
  EXPECT_NE(stat.out.find("counter=\"244\"} 11\n"), std::string::npos) << stat.out;
  // After the removal, show has no block to read and must exit with 1.
  EXPECT_EQ(RunProgram(Program("tallon-publish"), {"remove"}).exitStatus, 0);
  EXPECT_EQ(RunProgram(Program("tallon-publish"), {"show"}).exitStatus, 1);
}

// While tallon-stat runs, the server starts again: its block is a new
// object under the same name, which tallon-stat opens again.
TEST_F(TallonStatTest, ABlockReplacedBetweenCollectionsIsOpenedAgain) {
  Install(240, 241, 1);
  Publish(7, 1024);
  // The watcher thread writes this result, so it may be read only after join().
  ProgramResult run;
  // Thirty intervals of 0.05 s last about 1.5 s, so the change made after 300 ms falls in the
  // middle of the run.
  std::thread watcher([&] { run = RunProgram(Program("tallon-stat"), {"--interval", "0.05", "--count", "30"}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string error;
  // The checks up to join() are EXPECT and not ASSERT: an early return would destroy a thread that
  // is still joinable, which ends the whole test program. Remove and Create stay back to back,
  // because a collection falling between them would find no block at all.
  EXPECT_TRUE(PublishedBlock::Remove(error)) << error;
  PublishedBlock restarted;
  EXPECT_TRUE(restarted.Create(error)) << error;
  restarted.Set(1000, 2048);
  watcher.join();
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // Comparing the whole of stderr also shows that the replacement is announced once and not again
  // at later collections.
  EXPECT_EQ(run.err, "tallon-stat: the counter block was replaced (the server has started again); opening it again\n");
  // The last report is the one to look at: by then both collections behind it come from the new
  // block, so the rate is 0.00 again and the jump from 7 to 1000 does not show. The 2048 bytes
  // read as 2.
  const std::string last = run.out.substr(run.out.rfind("object 240"));
  EXPECT_NE(last.find("         242                 1000           0.00\n"), std::string::npos) << run.out;
  EXPECT_NE(last.find("         244                    2           0.00\n"), std::string::npos) << run.out;
}

// A block removed or cut short under a running tallon-stat is never read
// again through the old mapping (a page past a block's end is a SIGBUS).
TEST_F(TallonStatTest, ABlockGoneOrShrunkBetweenCollectionsIsNotReadAgain) {
  Install(240, 241, 1);
  // The lambdas below capture nothing, which is what lets them convert to the plain function
  // pointer in this struct.
  struct Case {
    const char* name;
    void (*change)();
    const char* message;
  } cases[] = {
      {"removed",
       [] {
         // The result is dropped here, since the message tallon-stat prints shows whether the
         // block went away.
         std::string error;
         PublishedBlock::Remove(error);
       },
       "tallon-stat: the counter block is gone (the server has stopped)\n"},
      {"shrunk",
       [] {
         // Without O_CREAT this opens the existing block. Cutting it to 0 bytes keeps the same
         // object under the same name, so only its size can give the change away.
         const int fd = ::shm_open(kCounterBlockName, O_RDWR, 0);
         if (fd >= 0) (void)!::ftruncate(fd, 0);
         if (fd >= 0) ::close(fd);
       },
       "tallon-stat: the counter block is now shorter than 8 bytes\n"},
  };
  for (const Case& c : cases) {
    // Both changes leave the block unusable, so each case starts by publishing a new one.
    Publish(7, 1024);
    ProgramResult run;
    std::thread watcher([&] { run = RunProgram(Program("tallon-stat"), {"--interval", "0.05", "--count", "30"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c.change();
    watcher.join();
    EXPECT_EQ(run.exitStatus, 1) << c.name << ": " << run.err;
    EXPECT_EQ(run.err, c.message) << c.name;
    // A report in stdout proves that the program had read a good block first, so status 1 comes
    // from the change and not from a failed start.
    EXPECT_NE(run.out.find("object 240"), std::string::npos) << c.name << ": reports came before the change";
    std::string error;
    // Clears away the shrunk block before the next pass; after the "removed" case there is nothing
    // left to remove, and the result is not looked at.
    PublishedBlock::Remove(error);
  }
}

// A block another program made too short holds no byte count: every command
// that reads or writes both counts refuses it rather than show or store half.
TEST_F(TallonStatTest, PublishRefusesABlockShorterThanBothCounts) {
  Publish(1, 1, 4);
  const std::string refusal = "tallon-publish: the existing counter block is shorter than 8 bytes; remove it first\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"show"}, {"set", "1", "2"}, {"add", "1", "2"}}) {
    const ProgramResult run = RunProgram(Program("tallon-publish"), args);
    EXPECT_EQ(run.exitStatus, 1) << args[0];
    EXPECT_EQ(run.err, refusal) << args[0];
    // Show must not print the count, which would fit in the 4 bytes, before it finds that the byte
    // count is missing.
    EXPECT_EQ(run.out, "") << args[0];
  }
  // The count was published as 1, so an add that stored just its first half would have left 2
  // here.
  EXPECT_EQ(block_.Count(), 1u);
}

TEST_F(TallonStatTest, PublishSaysWhatIsWrongWithItsArguments) {
  // The number cases sit just outside the range at both ends: 4294967296 is 2^32, one more than 32
  // bits hold, and -1 must be refused instead of wrapping to a large unsigned value. The rest
  // cover too few arguments, too many, and an unknown command.
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"set", "x", "1"}, "COUNT must be a whole number from 0 to 4294967295, not 'x'"},
      {{"add", "1", "4294967296"}, "BYTES must be a whole number from 0 to 4294967295, not '4294967296'"},
      {{"run", "-1", "0"}, "COUNT must be a whole number from 0 to 4294967295, not '-1'"},
      {{"set", "1"}, "set takes two numbers, COUNT and BYTES"},
      {{"show", "now"}, "show takes no arguments"},
      {{"publish", "1", "2"}, "unknown command 'publish'"},
  };
  for (const auto& c : cases) {
    const ProgramResult run = RunProgram(Program("tallon-publish"), c.args);
    EXPECT_EQ(run.exitStatus, 1) << c.problem;
    EXPECT_EQ(run.err, "tallon-publish: " + c.problem + "\nTry 'tallon-publish --help'.\n");
  }
  // Nothing was created on the way.
  EXPECT_EQ(RunProgram(Program("tallon-publish"), {"show"}).exitStatus, 1);
}

}  // namespace
}  // namespace corvane::counters::testing

namespace corvane::counters::testing {
namespace {

std::filesystem::path Fake(const char* name) { return BuildTree() / "lib" / "tests" / name; }

// The fake library stands in for the counter block, but tallon-stat still
// looks at the machine's block between collections: these hold the block
// tests' lock, so no other test publishes or removes one meanwhile.
class TallonStatHostTest : public BlockTest {};

TEST_F(TallonStatHostTest, HandlesWhatALibraryReturns) {
  struct Case {
    const char* mode;
    int exitStatus;
    std::string expected;  // in stdout for 0, stderr otherwise
  };
  // The mode selects what the fake library does. In "overrun" it claims 1025 bytes for a buffer of
  // 1024, one too many, and the program must report that as an error instead of parsing the data.
  const Case cases[] = {
      {"", 0, "object 900 (help 901)"},
      {"large", 0, "         902                   42           0.00\n"},  // after growing the buffer past 5000
      {"overrun", 1, "tallon-stat: the library reported 1025 bytes in a buffer of 1024\n"},
      {"garbage", 1, "tallon-stat: the library returned unreadable data: object 1: inconsistent header"},
      {"openfail", 1, "tallon-stat: OpenWwwPerformanceData failed with status 5 (Access is denied.)\n"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that the variable lasts for one run; the child process takes the
    // mode from its environment.
    corvane::testing::ScopedEnv mode("FAKE_COUNTERS_MODE", c.mode);
    const ProgramResult r =
        RunProgram(BuiltProgram("tallon-stat"),
                   {"--library", Fake("libtallon_fake_counters.so").string(), "--interval", "0.01", "--count", "1"});
    EXPECT_EQ(r.exitStatus, c.exitStatus) << c.mode << ": " << r.err;
    // Successful runs are judged by their report and failed ones by their error message, so the
    // expected text is looked for in the matching stream.
    const std::string& where = c.exitStatus == 0 ? r.out : r.err;
    EXPECT_NE(where.find(c.expected), std::string::npos) << c.mode << ": " << where;
  }
  // This library is there but lacks the three entry points, a different failure from the path
  // above that cannot be loaded.
  const ProgramResult missing =
      RunProgram(BuiltProgram("tallon-stat"), {"--library", Fake("libtallon_fake_no_exports.so").string()});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.err.find("does not export OpenWwwPerformanceData, CollectWwwPerformanceData and "
                             "CloseWwwPerformanceData"),
            std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace corvane::counters::testing
