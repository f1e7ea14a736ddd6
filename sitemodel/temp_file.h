// Temporary copies of documents fetched from other servers: "lm" + counter +
// extension in the temporary directory ($TMPDIR, else /tmp). The counter is
// program-wide, starts at 0 and grows by one for every name tried.
//
// The copies made and not yet removed are remembered, so that a program
// ended by a signal can still remove them (RemoveLiveTempFiles), and so that
// a copy removed early is never removed a second time under a name another
// process may have taken since.
#pragma once

#include <cstddef>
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

// Deletes a copy whose last holder went away. A copy already removed with
// DiscardTempFile is left alone: its name may be another process's file now.
void RemoveTempFile(std::string_view path);

// Deletes a copy now, while nodes still name it (the report is done with it).
void DiscardTempFile(std::string_view path);

// Deletes every copy made and not yet removed. Safe in a signal handler:
// no allocation, no locks, only unlink(2).
void RemoveLiveTempFiles();

// Copies made and not yet removed (tests).
std::size_t LiveTempFiles();

// Restarts the counter (program start; tests).
void ResetTempFileCounter();

}  // namespace corvane
