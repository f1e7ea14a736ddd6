// For tests that use the shared counter block. Its name is fixed for the
// whole machine, so these tests take a lock file and run one at a time, and
// each starts and ends without a block.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "counters/block_publisher.h"
#include "platform/testsupport/test_support.h"

namespace corvane::counters::testing {

class BlockTest : public ::testing::Test {
 protected:
  BlockTest();
  ~BlockTest() override;

  // Creates the block with `size` bytes and stores both counts in it.
  void Publish(uint32_t count, uint32_t bytes, size_t size = 8);
  // Stores First Counter / First Help (none: left out) and EventLogLevel (none: no Perflib key).
  void Install(std::optional<uint32_t> firstCounter, std::optional<uint32_t> firstHelp,
               std::optional<uint32_t> eventLogLevel);
  // Deletes a key (without subkeys) of the store, if it is there.
  void ForgetKey(std::string_view key);
  // The lines written to the event file so far.
  std::vector<std::string> Events() const;

  PublishedBlock block_;
  corvane::testing::TempDir dir_;

 private:
  int lock_ = -1;
  corvane::testing::PrivateStore store_;
  corvane::testing::ScopedEnv eventFile_;
};

}  // namespace corvane::counters::testing
