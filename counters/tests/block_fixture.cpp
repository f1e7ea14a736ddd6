/*
 * Gives each test sole use of the machine-wide counter block and helpers to fill the block and the
 * store. The constructor takes the file lock and then clears the block; the destructor clears it
 * again before letting the lock go. Publish and Install set up what a test needs, and Events reads
 * back what was logged.
 */
#include "counters/tests/block_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sstream>

#include "platform/registry.h"
#include "sitemodel/server_config.h"

namespace corvane::counters::testing {
namespace {

constexpr const char* kLockFile = "/dev/shm/corvane-tallon-tests.lock";

// A void function because ASSERT_TRUE returns from where it stands, which a constructor or
// destructor does not allow.
void RemoveBlock() {
  std::string error;
  ASSERT_TRUE(PublishedBlock::Remove(error)) << error;
}

}  // namespace

BlockTest::BlockTest() : eventFile_("TALLON_EVENT_LOG", (dir_ / "events.log").string()) {
  lock_ = ::open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Waits until the holder is done. It has to come before RemoveBlock, which would otherwise
  // delete the block of a test still running in another process.
  if (lock_ >= 0) ::flock(lock_, LOCK_EX);
  RemoveBlock();
}

BlockTest::~BlockTest() {
  // Done while the lock is held, so the next test cannot have created its block yet.
  RemoveBlock();
  if (lock_ >= 0) ::close(lock_);  // releases the lock
}

// A failed assertion leaves only this function; the calling test goes on unless it checks for the
// failure itself.
void BlockTest::Publish(uint32_t count, uint32_t bytes, size_t size) {
  std::string error;
  ASSERT_TRUE(block_.Create(error, size)) << error;
  ASSERT_EQ(block_.size(), size);
  block_.Set(count, bytes);
}

void BlockTest::Install(std::optional<uint32_t> firstCounter, std::optional<uint32_t> firstHelp,
                        std::optional<uint32_t> eventLogLevel) {
  const reg::RegKey root = reg::LocalMachine();
  reg::RegKey perf;
  ASSERT_EQ(reg::RegCreateKey(root, corvane::sitemodel::kPerformanceKey, perf), reg::kSuccess);
  // An absent option writes nothing, so a value stored earlier in the same test stays.
  if (firstCounter) {
    ASSERT_EQ(reg::SetDword(perf, "First Counter", *firstCounter), reg::kSuccess);
  }
  if (firstHelp) {
    ASSERT_EQ(reg::SetDword(perf, "First Help", *firstHelp), reg::kSuccess);
  }
  if (eventLogLevel) {
    reg::RegKey perflib;
    ASSERT_EQ(reg::RegCreateKey(root, corvane::sitemodel::kPerflibKey, perflib), reg::kSuccess);
    ASSERT_EQ(reg::SetDword(perflib, "EventLogLevel", *eventLogLevel), reg::kSuccess);
  }
}

void BlockTest::ForgetKey(std::string_view key) {
  const uint32_t status = reg::RegDeleteKey(reg::LocalMachine(), key);
  // A key that was never there counts as forgotten.
  ASSERT_TRUE(status == reg::kSuccess || status == reg::kFileNotFound) << status;
}

std::vector<std::string> BlockTest::Events() const {
  std::vector<std::string> lines;
  std::error_code ec;
  // No file means no events yet, which gives an empty list.
  if (!std::filesystem::exists(dir_ / "events.log", ec)) return lines;
  std::istringstream in(corvane::testing::ReadFile(dir_ / "events.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace corvane::counters::testing
