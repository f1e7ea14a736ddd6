/*
 * Builds a throwaway desktop in the temp folder, points the environment of the test process at it,
 * and reads back what the recording program noted about each start. The desktop is made once,
 * through a global test environment, and the tests share its records folder, so they clear it
 * between starts. A test launches something, waits until enough record files are there, and
 * compares their fields. The process helpers work from the ids in those files.
 */
#include "browser/tests/actions/actions_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace corvane::browser::testing {

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

PrivateDesktop MakeDesktop() {
  PrivateDesktop desktop;
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and each test program gets a
  // folder of its own.
  std::string pattern = (fs::temp_directory_path() / "lumetra-desktop-XXXXXX").string();
  desktop.home = ::mkdtemp(pattern.data());
  desktop.records = desktop.home / "records";
  fs::create_directories(desktop.records);
  const fs::path data = desktop.home / "data";
  const fs::path config = desktop.home / "config";
  const fs::path system = desktop.home / "system";
  // %f asks for one local path and %u, in the browser's entry, for one address.
  WriteFile(data / "applications/corvane-test-editor.desktop",
            "[Desktop Entry]\nType=Application\nName=Test Editor\nExec=" + kRecorder +
                " %f\nMimeType=text/html;text/plain;\n");
  WriteFile(data / "applications/corvane-test-browser.desktop",
            "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + kRecorder +
                " %u\nMimeType=x-scheme-handler/http;\n");
  WriteFile(config / "mimeapps.list",
            "[Default Applications]\ntext/html=corvane-test-editor.desktop\ntext/plain=corvane-test-editor.desktop\n"
            "x-scheme-handler/http=corvane-test-browser.desktop\n");
  // The machine's type database, but none of its applications.
  fs::create_directories(system);
  fs::create_directory_symlink("/usr/share/mime", system / "mime");
  // Stays empty, so no system-wide mimeapps.list can add defaults through XDG_CONFIG_DIRS.
  fs::create_directories(desktop.home / "etc");
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("XDG_DATA_DIRS", system.c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (desktop.home / "etc").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", desktop.home.c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (desktop.home / "no-bus").string()).c_str(), 1);
  ::unsetenv("DISPLAY");
  ::setenv("CORVANE_RECORD_DIR", desktop.records.c_str(), 1);
  return desktop;
}

// Made before the first test, before any test could ask GIO anything, and
// removed after the last; listing the tests makes nothing.
class DesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Desktop(); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Desktop().home, ec);
  }
};

// Runs during static initialization, ahead of the test run; googletest owns and deletes the
// environment. Nothing reads the flag itself.
[[maybe_unused]] const bool kDesktopRegistered = [] {
  ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);
  return true;
}();

// A record is a run of fields that each end in a NUL: the folder, the descriptors, then the
// arguments. "/tmp\0" "\0" "prog\0" gives cwd "/tmp", no descriptors and argv {"prog"}. A last
// piece without its NUL is dropped.
Record ReadRecord(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t at; (at = bytes.find('\0', start)) != std::string::npos; start = at + 1)
    fields.push_back(bytes.substr(start, at - start));
  Record record;
  // The file is named after the process, so 4711.rec gives 4711; a name that is no number gives 0,
  // which EndRecordedPrograms skips.
  record.pid = std::atoi(path.stem().c_str());
  if (fields.size() >= 2) {
    record.cwd = fields[0];
    record.fds = fields[1];
    record.argv.assign(fields.begin() + 2, fields.end());
  }
  return record;
}

}  // namespace

const PrivateDesktop& Desktop() {
  static const PrivateDesktop desktop = MakeDesktop();
  return desktop;
}

void ClearRecords() {
  for (const auto& entry : fs::directory_iterator(Desktop().records)) fs::remove(entry.path());
}

std::vector<Record> Records() {
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  for (const auto& entry : fs::directory_iterator(Desktop().records))
    if (entry.path().extension() == ".rec") files.emplace_back(entry.last_write_time(), entry.path());
  // Sorts by write time, then by path where two times are equal.
  std::sort(files.begin(), files.end());
  std::vector<Record> records;
  for (const auto& file : files) records.push_back(ReadRecord(file.second));
  return records;
}

// Answers fewer than `count` records when the time runs out and more when more are there, so
// callers must check the size before indexing.
std::vector<Record> WaitForRecords(std::size_t count, int waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::vector<Record> records = Records();
  while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    records = Records();
  }
  return records;
}

// Signal 0 only asks whether the process exists, and EPERM means it does but is not ours. An ended
// child still counts until it is collected. Ids of 0 and below would address process groups.
bool ProcessExists(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

void EndRecordedPrograms() {
  for (const Record& record : Records()) {
    int status = 0;
    // 0: our child, still running and not collected, so the id is still its own.
    if (record.pid <= 0 || ::waitpid(record.pid, &status, WNOHANG) != 0) continue;
    ::kill(record.pid, SIGTERM);
    // Waits until the program is really gone, and starts over when a signal interrupts the wait.
    while (::waitpid(record.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace corvane::browser::testing
