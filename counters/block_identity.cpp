/*
 * Looks up the counter block by name and reports its identity and size without mapping it; a block
 * that cannot be opened or examined is reported as not present.
 */
#include "counters/block_identity.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "counters/counter_block.h"

namespace corvane::counters {

CounterBlockIdentity LookAtCounterBlock() {
  CounterBlockIdentity identity;
  const int fd = ::shm_open(kCounterBlockName, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return identity;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    identity.present = true;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    identity.size = static_cast<int64_t>(st.st_size);
  }
  ::close(fd);
  return identity;
}

}  // namespace corvane::counters
