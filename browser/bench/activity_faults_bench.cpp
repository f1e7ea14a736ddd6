// The Activity page's log scan on the logs that once broke it, each scan in a
// child process of its own so that a crash or a hang is an outcome, not the
// end of the run: a 624 MB log truncated mid-scan (10 trials), single lines
// of 400 KB and 10 MB, an 80 MB log of 8 KB user agents (and a plain one of
// the same size), a FIFO, and sparse logs of 1 GB and 5 GB. Prints the wall
// time, the child's peak memory and how it ended. The logs are made in
// $CORVANE_BENCH_DIR (else the temporary folder) and deleted at the end.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "browser/activity_log.h"

namespace {

using namespace corvane::browser;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPath = "/a.html";
constexpr int kAllDays = 100000;
constexpr std::chrono::seconds kLimit{60};

std::string LogTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%d/%b/%Y:%H:%M:%S %z", &tm);
  return text;
}

std::string PlainLine(long i, const std::string& when) {
  return "10." + std::to_string(i % 250) + ".0.1 - - [" + when + "] \"GET " + (i % 20 == 0 ? kPath : "/other.html") +
         " HTTP/1.1\" 200 512 \"http://example.org/\" \"Mozilla/5.0 (X11; Linux x86_64)\"\n";
}

// A combined-format line whose user agent repeats the page's path as a word.
std::string HostileLine(std::size_t bytes, const std::string& when) {
  std::string line = "10.6.6.6 - - [" + when + "] \"GET " + kPath + " HTTP/1.1\" 200 512 \"-\" \"";
  const std::string word = std::string(" ") + kPath + " ";
  while (line.size() + word.size() + 2 < bytes) line += word;
  return line + "\"\n";
}

void WriteLog(const fs::path& file, std::uintmax_t bytes, bool hostile, std::size_t lineBytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const std::string when = LogTime(std::time(nullptr) - 3600);
  std::uintmax_t written = 0;
  for (long i = 0; written < bytes; ++i) {
    std::string line = hostile ? HostileLine(lineBytes, when) : PlainLine(i, when);
    out << line;
    written += line.size();
  }
}

struct Outcome {
  double seconds = 0;
  long peakKb = 0;
  std::string how;
};

// Scans `log` in a child; `during` runs in this process while the child scans.
template <typename During>
Outcome ScanInChild(const fs::path& log, During during) {
  const auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    std::size_t n = ScanTransferLogFile(log.string(), kPath, kAllDays, std::time(nullptr)).size();
    std::printf("    (child: %zu entries)\n", n);
    std::fflush(stdout);
    _exit(0);
  }
  during();
  int status = 0;
  rusage usage{};
  bool killed = false;
  for (;;) {
    pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    if (Clock::now() - start > kLimit && !killed) {
      kill(child, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Outcome out;
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out.peakKb = usage.ru_maxrss;
  if (killed) out.how = "did not end within " + std::to_string(kLimit.count()) + " s (killed)";
  else if (WIFSIGNALED(status)) out.how = "killed by signal " + std::to_string(WTERMSIG(status));
  else out.how = "rc " + std::to_string(WEXITSTATUS(status));
  return out;
}

Outcome ScanInChild(const fs::path& log) {
  return ScanInChild(log, [] {});
}

void Print(const std::string& what, const Outcome& o) {
  std::printf("%-44s %9.3f s %9ld KB  %s\n", what.c_str(), o.seconds, o.peakKb, o.how.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  const char* base = std::getenv("CORVANE_BENCH_DIR");
  fs::path dir = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                 ("corvane-activity-faults-" + std::to_string(getpid()));
  fs::create_directories(dir);

  // Truncated mid-scan, as logrotate's copytruncate does: each trial copies
  // the master log and truncates the copy at a random moment of the scan.
  const fs::path master = dir / "master.log", log = dir / "access.log";
  WriteLog(master, 624ull << 20, false, 0);
  fs::copy_file(master, log, fs::copy_options::overwrite_existing);
  Outcome whole = ScanInChild(log);
  Print("624 MB log, not truncated", whole);
  std::mt19937 random(2027);
  for (int trial = 1; trial <= 10; ++trial) {
    fs::copy_file(master, log, fs::copy_options::overwrite_existing);
    ScanInChild(log);  // warm, as the untruncated run was
    const double at = std::uniform_real_distribution<double>(0.1, 0.8)(random) * whole.seconds;
    Outcome o = ScanInChild(log, [&] {
      std::this_thread::sleep_for(std::chrono::duration<double>(at));
      fs::resize_file(log, 0);
    });
    char what[80];
    std::snprintf(what, sizeof what, "624 MB log truncated after %.3f s (%d)", at, trial);
    Print(what, o);
  }
  fs::remove(master);
  fs::remove(log);

  for (auto [bytes, name] : {std::pair{400u << 10, "400 KB"}, std::pair{10u << 20, "10 MB"}}) {
    WriteLog(log, 1, true, bytes);
    Print(std::string("one line of ") + name, ScanInChild(log));
  }
  WriteLog(log, 80u << 20, true, 8192);
  Print("80 MB log of 8 KB user agents", ScanInChild(log));
  WriteLog(log, 80u << 20, false, 0);
  Print("80 MB plain log", ScanInChild(log));
  fs::remove(log);

  const fs::path fifo = dir / "fifo.log";
  mkfifo(fifo.c_str(), 0600);
  Print("a FIFO", ScanInChild(fifo));
  fs::remove(fifo);

  for (auto [bytes, name] : {std::pair{1ull << 30, "1 GB"}, std::pair{5ull << 30, "5 GB"}}) {
    WriteLog(log, 1 << 20, false, 0);  // 1 MB of lines, then the hole
    fs::resize_file(log, bytes);
    Print(std::string(name) + " sparse log, lines then a hole", ScanInChild(log));
    fs::resize_file(log, 0);
    fs::resize_file(log, bytes);
    {
      std::ofstream out(log, std::ios::binary | std::ios::app);
      const std::string when = LogTime(std::time(nullptr) - 3600);
      out << '\n';
      for (long i = 0; i < 5000; ++i) out << PlainLine(i, when);
    }
    Print(std::string(name) + " sparse log, a hole then lines", ScanInChild(log));
    fs::remove(log);
  }
  fs::remove_all(dir);
  return 0;
}
