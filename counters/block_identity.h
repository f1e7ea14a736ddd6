// Which shared object the counter block's name stands for, and how long it
// is: a monitor compares two looks to see a block replaced (the server
// started again) or shrunk before it collects from a mapping of the old one.
#pragma once

#include <cstdint>

namespace corvane::counters {

struct CounterBlockIdentity {
  bool present = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  bool SameObject(const CounterBlockIdentity& other) const {
    return present && other.present && device == other.device && inode == other.inode;
  }
};

// Opens the block by name for a look at its status, and closes it again.
CounterBlockIdentity LookAtCounterBlock();

}  // namespace corvane::counters
