// What the action tests share: a private desktop for the whole program (its
// own applications and defaults, never the machine's), and the records of
// the recording program that stands in for every started program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::browser::testing {

// The recording program; RECORD_PROGRAM is set by the build.
inline const std::string kRecorder = RECORD_PROGRAM;

struct Record {
  int pid = 0;
  std::string cwd;
  std::string fds;  // descriptors above 2, blank separated
  std::vector<std::string> argv;
};

// The private desktop, made before the first GIO call of the program:
// "Test Editor" (text/html, text/plain) and "Test Browser" (http) both run
// the recorder; nothing is associated with image/png.
struct PrivateDesktop {
  std::filesystem::path home;
  std::filesystem::path records;  // $CORVANE_RECORD_DIR
};
const PrivateDesktop& Desktop();

// Removes every record so far.
void ClearRecords();
// Waits (up to `waitMs`) until `count` records are there; answers them, oldest first.
std::vector<Record> WaitForRecords(std::size_t count, int waitMs = 10000);
// For what must not start: the records after a short wait.
inline std::vector<Record> RecordsAfterAWhile() { return WaitForRecords(1, 300); }
// The records there now.
std::vector<Record> Records();

// True while the process `pid` exists (not collected).
bool ProcessExists(int pid);

// Stops and collects every recorded program that is still running as a child
// of this test (a lingering one would outlive the test and hold its output
// open); programs collected already are left alone, their ids may be reused.
void EndRecordedPrograms();

}  // namespace corvane::browser::testing
