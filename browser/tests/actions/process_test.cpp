/*
 * Starts a small recording program through StartProcess and checks what it received, how failed
 * starts are reported and how a ProcessRecord behaves until the child is gone. The recorder leaves
 * a file with its folder, descriptors and words, so a test waits for that file before it judges or
 * ends the child. Old records are cleared before a test runs, since a leftover one would satisfy
 * that wait too early.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>

#include "browser/process_launch.h"
#include "browser/tests/actions/actions_support.h"
#include "platform/testsupport/test_support.h"

namespace corvane::browser {
namespace {

using testing::ClearRecords;
using testing::kRecorder;
using testing::ProcessExists;
using testing::WaitForRecords;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearRecords(); }
  corvane::testing::TempDir dir_;
};

TEST_F(ProcessTest, ChildRunsInItsFolderWithItsWordsAndNoneOfOurDescriptors) {
  const std::string ourFolder = std::filesystem::current_path().string();
  // A descriptor a careless start would hand on: not close-on-exec.
  const int leaky = ::open("/dev/null", O_RDONLY);
  // The recorder lists only descriptors above 2, so one that landed on 0 to 2 could leak unseen
  // and the empty list expected below would prove nothing.
  ASSERT_GE(leaky, 3);
  ProcessRecord record;
  ASSERT_TRUE(
      StartProcess({kRecorder, {"any name", "two words", "\"quoted\"", "$(x);y"}, dir_.path().string()}, &record));
  const auto records = WaitForRecords(1);
  ::close(leaky);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].pid, record.pid());
  EXPECT_EQ(records[0].cwd, dir_.path().string());
  EXPECT_EQ(records[0].fds, "");
  EXPECT_EQ(records[0].argv, (std::vector<std::string>{"any name", "two words", "\"quoted\"", "$(x);y"}));
  EXPECT_EQ(std::filesystem::current_path().string(), ourFolder);
}

TEST_F(ProcessTest, StartFailuresAnswerFalseAndLeaveTheRecord) {
  ProcessRecord record;
  int error = 0;
  EXPECT_FALSE(StartProcess({(dir_ / "missing").string(), {"missing"}, ""}, &record, &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(StartProcess({"", {}, ""}, &record, &error));
  // A working folder that does not exist fails the start itself, even though the program is there.
  EXPECT_FALSE(StartProcess({kRecorder, {"r"}, (dir_ / "no-such-folder").string()}, &record, &error));
  EXPECT_TRUE(record.empty());
}

TEST_F(ProcessTest, EndStopsTheProgramAndCollectsIt) {
  // Without the linger the recorder would exit right after writing its record, and the checks
  // below could not tell End's work from a normal exit.
  corvane::testing::ScopedEnv linger("CORVANE_RECORD_LINGER", "30");
  ProcessRecord record;
  ASSERT_TRUE(StartProcess({kRecorder, {"r"}, ""}, &record));
  ASSERT_EQ(WaitForRecords(1).size(), 1u);
  const int pid = record.pid();
  EXPECT_TRUE(record.Running());
  record.End();
  EXPECT_TRUE(record.empty());
  EXPECT_FALSE(ProcessExists(pid));
  record.End();  // an empty record ends nothing
}

TEST_F(ProcessTest, EndedProgramsAreCollectedAndTheirRecordsEndNothing) {
  ProcessRecord record;
  ASSERT_TRUE(StartProcess({kRecorder, {"r"}, ""}, &record));
  ASSERT_EQ(WaitForRecords(1).size(), 1u);
  const int pid = record.pid();
  // No linger is set, so the recorder exits by itself; 200 rounds of 10 ms give it about two
  // seconds.
  for (int i = 0; i < 200 && record.Running(); ++i) ::usleep(10000);
  EXPECT_FALSE(record.Running());
  ReapEndedChildren();
  EXPECT_FALSE(ProcessExists(pid));
  // The id may belong to another program by now: the record's descriptor
  // still names the ended one, so End signals nothing.
  record.End();
  EXPECT_TRUE(record.empty());
}

TEST_F(ProcessTest, TheExitWatchHearsOfTheEndAndTheProgramIsCollected) {
  std::vector<int> watched;
  // The callback holds a reference to the local vector, so the earlier watch goes back straight
  // after the start; that one start must have reported exactly one descriptor.
  ExitWatch previous = SetExitWatch([&watched](int fd) { watched.push_back(fd); });
  ProcessRecord record;
  ASSERT_TRUE(StartProcess({kRecorder, {"r"}, ""}, &record));
  SetExitWatch(std::move(previous));
  ASSERT_EQ(watched.size(), 1u);
  pollfd p{watched[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);  // readable once the program has ended
  ReapEndedChildren();
  EXPECT_FALSE(ProcessExists(record.pid()));
  EXPECT_EQ(::close(watched[0]), 0);  // the watch's own descriptor
  EXPECT_FALSE(record.Running());
}

TEST_F(ProcessTest, ProgramsAreFoundOnPathByName) {
  const auto bin = dir_.Write("bin/mytool", "#!/bin/sh\n");
  std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
  dir_.Write("bin/notexec", "");
  // The list is a folder that was not created, an empty entry and then bin, so finding mytool
  // shows that the search goes on past the first two.
  corvane::testing::ScopedEnv path("PATH", (dir_ / "empty").string() + "::" + (dir_ / "bin").string());
  EXPECT_EQ(FindOnPath("mytool"), bin.string());
  EXPECT_EQ(FindOnPath("notexec"), std::nullopt);
  EXPECT_EQ(FindOnPath("bin/mytool"), std::nullopt);
  EXPECT_EQ(FindOnPath(""), std::nullopt);
}

}  // namespace
}  // namespace corvane::browser
