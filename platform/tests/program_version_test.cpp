// The conventions every installed program keeps on its command line.
#include "platform/program_version.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/testsupport/run_program.h"
#include "platform/testsupport/test_support.h"

namespace corvane {
namespace {

using testing::BuiltProgram;
using testing::ProgramResult;
using testing::RunProgram;

// Checks the version and help answers at two levels: first PrintVersion and IsVersionRequest
// inside the test process, then each program named in this list, run as a built binary. Both
// levels compare with CORVANE_TEST_VERSION. A name added here is run with --version, --help and
// -h.
constexpr const char* kPrograms[] = {"lumetra",     "sorvik",      "kestrin",       "horlo",
                                     "corvane-reg", "tallon-stat", "tallon-publish"};

TEST(ProgramVersion, IsTheBuildsVersionAndOnlyAnsweredAlone) {
  std::ostringstream out;
  EXPECT_EQ(PrintVersion("sorvik", out), 0);
  EXPECT_EQ(out.str(), std::string("sorvik ") + CORVANE_TEST_VERSION + "\n");
  EXPECT_TRUE(IsVersionRequest({"--version"}));
  // Only a lone, exactly spelled --version counts: no words, a second word, a single dash or a
  // capital V must all be refused.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--version", "x"}, {"-r", "--version"}, {"-version"}, {"--Version"}})
    EXPECT_FALSE(IsVersionRequest(args)) << (args.empty() ? "" : args[0]);
}

TEST(EveryProgram, SaysItsNameAndVersionAndTakesDashHForHelp) {
  testing::PrivateStore store;
  for (const char* name : kPrograms) {
    const ProgramResult version = RunProgram(BuiltProgram(name), {"--version"});
    EXPECT_EQ(version.exitStatus, 0) << name << version.err;
    EXPECT_EQ(version.out, std::string(name) + " " + CORVANE_TEST_VERSION + "\n") << name;
    EXPECT_EQ(version.err, "") << name;

    const ProgramResult help = RunProgram(BuiltProgram(name), {"--help"});
    const ProgramResult shortHelp = RunProgram(BuiltProgram(name), {"-h"});
    EXPECT_EQ(help.exitStatus, 0) << name;
    EXPECT_NE(help.out, "") << name;
    EXPECT_EQ(shortHelp.exitStatus, 0) << name << shortHelp.err;
    // Both spellings must print identical text; the check that help.out is not empty keeps two
    // silent answers from passing.
    EXPECT_EQ(shortHelp.out, help.out) << name;
  }
}

}  // namespace
}  // namespace corvane
