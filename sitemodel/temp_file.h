// Temporary copies of documents fetched from other servers: "lm" + counter +
// extension in the temporary directory ($TMPDIR, else /tmp). The counter is
// program-wide, starts at 0 and grows by one for every name tried.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Tries at most this many names for one copy.
inline constexpr int kMaxTempNameTries = 10000;

std::string TempDirectory();

// A created temporary file: its name and a descriptor open for writing.
struct TempFile {
  std::string path;
  int fd = -1;
};

// Creates the next free name exclusively (never through an existing name or
// link, mode 0600). False when no file can be created; nothing is left behind.
// An extension that could lead out of the directory is dropped.
bool CreateTempFile(std::string_view extension, TempFile& out);

// Restarts the counter (program start; tests).
void ResetTempFileCounter();

}  // namespace corvane
