// The access log reader: line parts, the day window, newest first, the URL
// path of a document and the log's place, and the fast scan against the
// line-by-line one.
#include "browser/activity_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "browser/activity_scan.h"
#include "platform/registry.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"

namespace corvane::browser {
namespace {

using corvane::testing::ScopedEnv;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

// A log time `secondsAgo` before `now`, as the server writes it in local time.
std::string LogTime(std::time_t now, long secondsAgo) {
  std::time_t t = now - secondsAgo;
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64];
  // The date and time take 2+1+3+1+4+1+8 = 20 characters before the space and the zone offset,
  // which is why expected entries are cut with substr(0, 20).
  std::strftime(text, sizeof text, "%d/%b/%Y:%H:%M:%S %z", &tm);
  return text;
}

// The optional tail puts a referrer and a user agent after the byte count, so one helper makes
// both the common and the combined form. The newline is part of the result, because a scan takes a
// line without one as unfinished.
std::string Line(const std::string& client, const std::string& time, const std::string& request,
                 const std::string& status = "200", bool combined = false) {
  std::string line = client + " - - [" + time + "] \"" + request + "\" " + status + " 512";
  if (combined) line += " \"http://example.org/\" \"Mozilla/5.0 (X11; Linux)\"";
  return line + "\n";
}

class ActivityLogTest : public ::testing::Test {
 protected:
  // tz_ has set TZ by the time SetUp runs, but localtime_r need not notice a changed TZ by itself;
  // tzset makes the C library read it again.
  void SetUp() override { tzset(); }
  ScopedEnv tz_{"TZ", "Europe/Berlin"};
  // A fixed moment, handed to the scans as the current time, keeps the day window the same
  // whenever the tests run.
  std::time_t now_ = 1766300000;  // a December afternoon
};

TEST_F(ActivityLogTest, ListsThePathNewestFirstWithinTheDays) {
  std::string log = Line("10.0.0.1", LogTime(now_, 30 * 3600), "GET /a.html HTTP/1.0") +
                    Line("10.0.0.2", LogTime(now_, 2 * 3600), "GET /a.html HTTP/1.1", "304", true) +
                    Line("host.example", LogTime(now_, 3600), "HEAD /a.html HTTP/1.0", "200") +
                    Line("10.0.0.4", LogTime(now_, 60), "GET /a.html?x=1 HTTP/1.0") +
                    Line("10.0.0.5", LogTime(now_, 50), "POST /b.html HTTP/1.0") +
                    Line("10.0.0.6", LogTime(now_, 10), "GET /a.html HTTP/1.0", "404");
  for (auto scan : {ScanTransferLog, ScanTransferLogLineByLine}) {
    std::vector<ActivityEntry> one = scan(log, "/a.html", 1, now_);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0], (ActivityEntry{"10.0.0.6", LogTime(now_, 10).substr(0, 20), "404"}));
    EXPECT_EQ(one[1].client, "host.example");
    EXPECT_EQ(one[2], (ActivityEntry{"10.0.0.2", LogTime(now_, 2 * 3600).substr(0, 20), "304"}));
    EXPECT_EQ(scan(log, "/a.html", 2, now_).size(), 4u);
    EXPECT_TRUE(scan(log, "/a.html", 0, now_).empty()) << "0 days lists nothing";
    EXPECT_TRUE(scan(log, "/a", 5, now_).empty()) << "the path must be the whole URL";
  }
}

TEST_F(ActivityLogTest, LinesItCannotReadAreSkippedAndTheScanGoesOn) {
  std::string good = Line("1.1.1.1", LogTime(now_, 100), "GET /p HTTP/1.0");
  // The entries cover different reasons to skip a line: missing brackets, a method that is not
  // counted, an unknown month, a time that is too short, and a status, protocol word, client or
  // whole line that is too long. In the third, replace(3, 3, "Dez") overwrites just the month, as
  // the day and a slash fill positions 0 to 2.
  const std::string unreadable[] = {
      "no brackets at all GET /p HTTP/1.0 200 1\n",
      "1.1.1.2 - - [" + LogTime(now_, 90) + "] \"PUT /p HTTP/1.0\" 200 1\n",
      "1.1.1.3 - - [" + LogTime(now_, 80).replace(3, 3, "Dez") + "] \"GET /p HTTP/1.0\" 200 1\n",
      "1.1.1.4 - - [short] \"GET /p HTTP/1.0\" 200 1\n",
      "1.1.1.5 - - [" + LogTime(now_, 70) + "] \"GET /p HTTP/1.0\" 2000000000 1\n",
      "1.1.1.6 - - [" + LogTime(now_, 60) + "] \"GET /p " + std::string(40, 'H') + "\" 200 1\n",
      Line(std::string(300, 'c'), LogTime(now_, 50), "GET /p HTTP/1.0"),
      "1.1.1.7 - - [" + LogTime(now_, 40) + "] \"GET /p HTTP/1.0\" 200 1 " + std::string(1100, 'x') + "\n",
  };
  std::string log = good;
  for (const std::string& bad : unreadable) log += bad;
  log += Line("1.1.1.9", LogTime(now_, 5), "GET /p HTTP/1.0") + Line("1.1.1.10", LogTime(now_, 1), "GET /p HTTP/1.0");
  log.pop_back();  // the last line, still being written, has no newline yet
  for (auto scan : {ScanTransferLog, ScanTransferLogLineByLine}) {
    std::vector<ActivityEntry> entries = scan(log, "/p", 1, now_);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].client, "1.1.1.9");
    EXPECT_EQ(entries[1].client, "1.1.1.1");
    EXPECT_TRUE(scan("1.1.1.1 - - [" + LogTime(now_, 1) + "] \"GET /p HTTP/1.0\" 200 1", "/p", 1, now_).empty());
  }
}

TEST_F(ActivityLogTest, TheFastScanAgreesWithTheLineByLineOne) {
  // A fixed seed gives the same log on each run, so a disagreement between the two scans can be
  // reproduced.
  std::mt19937 random(12345);
  // The paths are near misses of one another: "/a.html" begins "/a.html.bak", "/" begins them all,
  // and "/GET" looks like a method. The methods below add a missing space, a doubled space and one
  // that is not counted, so finding the path in the text is not enough to accept a line.
  const char* paths[] = {"/", "/a.html", "/dir/", "/cgi/x", "/a.html.bak", "/GET"};
  const char* methods[] = {"GET ", "HEAD ", "POST ", "GET", "PUT ", "GET  "};
  std::string log;
  for (int i = 0; i < 20000; ++i) {
    std::string request = std::string(methods[random() % 6]) + paths[random() % 6];
    if (random() % 5 == 0) request += "?q=1";
    if (random() % 3 != 0) request += " HTTP/1.1";
    long ago = static_cast<long>(random() % (4 * 86400));
    std::string line = Line("10.1." + std::to_string(i % 250), LogTime(now_, ago), request, "200", random() % 2);
    // The erased stretch can include the newline at the end, and then the line runs together with
    // the next one. Both scans have to treat such a joined line alike.
    if (random() % 50 == 0) line.erase(random() % line.size(), 3);  // a damaged line
    log += line;
  }
  // The lines spread over four days, so the day counts cover an empty window, two that cut through
  // the log and one that takes it whole.
  for (const char* path : paths)
    for (int days : {0, 1, 3, 10}) {
      std::vector<ActivityEntry> fast = ScanTransferLog(log, path, days, now_);
      EXPECT_EQ(fast, ScanTransferLogLineByLine(log, path, days, now_)) << path << " " << days;
    }
  // Two scans that found nothing would also agree, so at least one row is required.
  EXPECT_FALSE(ScanTransferLog(log, "/a.html", 3, now_).empty());
}

// A log of ordinary lines for /p and others, with lines of every length
// around the longest a log line may be, user agents that repeat the path,
// and NUL bytes.
std::string MixedLog(std::time_t now, int lines) {
  // The seed is fixed, so the text is the same for the same time and line count, and a test can
  // build its expected rows from it.
  std::mt19937 random(2027);
  std::string log;
  for (int i = 0; i < lines; ++i) {
    std::string request = random() % 3 == 0 ? "GET /p HTTP/1.1" : "GET /q HTTP/1.1";
    std::string line = Line("10.2." + std::to_string(i % 200), LogTime(now, random() % (3 * 86400)), request);
    switch (random() % 8) {
      // size() - 1 is the position of the newline, so the long agent goes inside the line and the
      // line still ends properly.
      case 0: line.insert(line.size() - 1, " \"" + std::string(1000 + random() % 40, 'u') + "\""); break;
      case 1: {
        std::string agent = " \"";
        // The limit is drawn again on each round, so the loop ends at the first draw that is not
        // above n. That gives at most 149 repeats and usually far fewer.
        for (int n = 0; n < static_cast<int>(random() % 150); ++n) agent += " /p ";
        line.insert(line.size() - 1, agent + "\"");
        break;
      }
      // The position is below size(), so the NUL bytes land at the latest just before the newline
      // and no line end is displaced.
      case 2: line.insert(random() % line.size(), std::string(1 + random() % 3, '\0')); break;
      default: break;
    }
    log += line;
  }
  // The text asks for /p but has no newline, so it must not become a row. Tests that put more text
  // or a hole behind the log cut it off first.
  return log + "10.9.9.9 - - [" + LogTime(now, 1) + "] \"GET /p";  // still being written
}

// Reads the file with the given block size and turns the records of the last three days into rows.
// EXPECT is used because ASSERT needs a function that returns nothing; an absent result therefore
// counts as a failure and yields an empty list instead of being dereferenced.
std::vector<ActivityEntry> FileEntries(const std::string& path, std::size_t blockBytes, std::time_t now) {
  ActivityScanControl control;
  control.blockBytes = blockBytes;
  std::optional<ActivityRecords> records = ReadActivityRecords(path, "/p", control);
  EXPECT_TRUE(records.has_value());
  return records ? records->Entries(records->Within(3, now)) : std::vector<ActivityEntry>{};
}

// Lines cut anywhere between reads give the records of the whole text.
TEST_F(ActivityLogTest, ReadsInBlocksOfAnySizeGiveTheAnswerOfTheWholeText) {
  TempDir dir;
  std::string log = MixedLog(now_, 3000);
  std::string path = dir.Write("access.log", log).string();
  std::vector<ActivityEntry> expected = ScanTransferLogLineByLine(log, "/p", 3, now_);
  // About a third of the 3000 lines ask for /p. Demanding more than 500 rows keeps the comparisons
  // below from passing on a nearly empty answer.
  ASSERT_GT(expected.size(), 500u);
  // A block of one byte cuts the text at each possible place, while 1023, 1024 and 1025 shift the
  // cuts by one byte around a round size.
  for (std::size_t block : {1, 7, 1023, 1024, 1025, 4096, 1 << 20})
    EXPECT_EQ(FileEntries(path, block, now_), expected) << block;
}

// A client controls its user agent: lines that repeat the path as a word
// many times over, far past the longest log line, are each read once.
TEST_F(ActivityLogTest, HostileLinesAreReadOnceAndLinesAroundThemStillCount) {
  std::string flood;
  for (int i = 0; i < 1'200'000; ++i) flood += " /p ";  // about 5 MB in one line
  std::string shortFlood;
  for (int i = 0; i < 200; ++i) shortFlood += " /p";
  std::string log =
      Line("1.1.1.1", LogTime(now_, 30), "GET /p HTTP/1.0") + Line("6.6.6.6", LogTime(now_, 20), "GET /p HTTP/1.0");
  log.insert(log.size() - 1, " \"" + flood + "\"");
  // The request reads "GET /p /p ... HTTP/1.0" with 200 repeats, about 600 characters. It is still
  // short enough to count, and must give one row rather than one per repeat.
  log += Line("2.2.2.2", LogTime(now_, 10), "GET" + shortFlood + " HTTP/1.0");
  log += Line("3.3.3.3", LogTime(now_, 5), "GET /p HTTP/1.0");
  log.insert(log.size() - 1, " \"" + shortFlood + "\"");
  // These lines put 8000 characters of repeated path in front of the client, some 16 million in
  // total, but their request is for /q. A scan must pass over them without adding a row.
  for (int i = 0; i < 2000; ++i)
    log += Line("4.4.4.4", LogTime(now_, 4), "GET /q HTTP/1.0").insert(0, flood.substr(0, 8000));
  std::vector<ActivityEntry> entries = ScanTransferLog(log, "/p", 1, now_);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].client, "3.3.3.3") << "a short line whose user agent repeats the path counts once";
  EXPECT_EQ(entries[1].client, "2.2.2.2");
  EXPECT_EQ(entries[2].client, "1.1.1.1") << "the line before a 5 MB line";
}

// A long log's newest part is read first and handed on before the rest:
// its records are the newest rows of the whole answer.
TEST_F(ActivityLogTest, TheNewestPartOfALongLogComesFirst) {
  TempDir dir;
  std::string log;
  // The log is a quarter longer than the part read first, so about a fifth of it is left for
  // later. Four lines share a second and the times run forward from 86000 seconds ago, which keeps
  // even the oldest line inside the one-day window of 86400 seconds.
  for (int i = 0; log.size() < kNewestLogBytes * 5 / 4; ++i)
    log += Line("10.3." + std::to_string(i % 250), LogTime(now_, 86000 - i / 4),
                i % 7 == 0 ? "GET /p HTTP/1.1" : "GET /q HTTP/1.1");
  const std::string path = dir.Write("access.log", log).string();
  std::vector<ActivityEntry> expected = ScanTransferLogLineByLine(log, "/p", 1, now_);
  std::vector<ActivityEntry> newest;
  ActivityScanControl control;
  control.newest = [&](const ActivityRecords& records) {
    // The list is still empty on the first call, so a second call after rows have arrived would
    // fail here.
    EXPECT_TRUE(newest.empty()) << "once";
    newest = records.Entries(records.Within(1, now_));
  };
  std::optional<ActivityRecords> records = ReadActivityRecords(path, "/p", control);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(records->Entries(records->Within(1, now_)), expected);
  // The newest part is about four fifths of the log, so its rows must be more than half of the
  // answer but not the whole of it. As rows run from newest to oldest, they also have to be the
  // beginning of the full list.
  ASSERT_GT(newest.size(), expected.size() / 2);
  ASSERT_LT(newest.size(), expected.size());
  EXPECT_TRUE(std::equal(newest.begin(), newest.end(), expected.begin()));
}

// On a long log the worker answers twice: the newest part's records while
// it reads on (held here right after that answer), then all of them.
TEST_F(ActivityLogTest, TheWorkerAnswersTheNewestRowsBeforeTheRest) {
  TempDir dir;
  std::string log;
  for (int i = 0; log.size() < kNewestLogBytes * 3 / 2; ++i)
    log += Line("10.4." + std::to_string(i % 250), LogTime(now_, 80000 - i / 8), "GET /p HTTP/1.1");
  const std::string path = dir.Write("access.log", log).string();
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<bool, std::size_t>> answers;  // complete, records
  bool release = false;
  ActivityScanControl control;
  // Lets the reading run freely until the first answer is recorded, then holds the worker until
  // release is set. Without this the rest could be finished before the test has looked at the
  // first answer.
  control.keepGoing = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return answers.empty() || release; });
    return true;
  };
  // Declared after the mutex, the condition, the answers and the flag, so it is destroyed before
  // them; its callbacks refer to all of these from the worker's thread.
  ActivityScanWorker worker(
      [&](int request, std::shared_ptr<const ActivityRecords> records, bool complete) {
        EXPECT_EQ(request, 1);
        std::lock_guard<std::mutex> lock(mutex);
        answers.emplace_back(complete, records->size());
        changed.notify_all();
      },
      control);
  worker.Request(path, "/p");
  // Waits for a number of answers for at most 20 seconds, so a worker that does not answer fails
  // the test instead of hanging it.
  auto answered = [&](std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return answers.size() >= count; });
  };
  ASSERT_TRUE(answered(1));
  // An answer reports its number of records with no day window applied. The two counts can be
  // compared because the lines start 80000 seconds ago, inside one day, and all of them ask for
  // /p.
  const std::size_t all = ScanTransferLogLineByLine(log, "/p", 1, now_).size();
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(answers[0].first);
    EXPECT_GT(answers[0].second, all / 2);
    EXPECT_LT(answers[0].second, all);
    // The second answer cannot have come yet, because keepGoing holds the worker until release is
    // set below. Running still names request 1 meanwhile.
    EXPECT_EQ(worker.Running(), 1) << "the rest is still to read";
    release = true;
    changed.notify_all();
  }
  ASSERT_TRUE(answered(2));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(answers[1], std::make_pair(true, all));
}

// The log is read, never mapped: cut, grown or replaced while it is read,
// it gives the rows of what could be read.
TEST_F(ActivityLogTest, ALogChangedDuringTheScanGivesTheRowsOfWhatWasRead) {
  TempDir dir;
  std::string log = MixedLog(now_, 4000);
  // Ends the log at a complete line. Otherwise the text appended in the "grown" case would
  // continue the unfinished one, and the old log would no longer end where the expected rows
  // assume.
  log.resize(log.rfind('\n') + 1);
  constexpr std::size_t kBlock = 64 * 1024;
  const fs::path path = dir / "access.log";
  struct Case {
    const char* what;
    std::function<void()> change;
    std::size_t readable;  // the bytes of the old log the scan can see
  };
  // Cutting the file to nothing leaves just the 64 KB block already read, and cutting it to half
  // leaves that half. Growth adds nothing to the answer, so bytes beyond the length at the start
  // are not read. The rename gives the name to a new file while the one already open keeps its
  // content, so the whole old log still counts.
  const Case cases[] = {
      {"truncated to nothing", [&] { fs::resize_file(path, 0); }, kBlock},
      {"truncated to half", [&] { fs::resize_file(path, log.size() / 2); }, log.size() / 2},
      {"grown", [&] { std::ofstream(path, std::ios::app) << log; }, log.size()},
      {"replaced", [&] { fs::rename(dir.Write("new.log", "1.1.1.1 - - [x] \"GET /p\" 200 1\n"), path); }, log.size()},
  };
  for (const Case& c : cases) {
    // Puts the full log back, since the case before may have cut, grown or replaced it.
    dir.Write("access.log", log);
    int reads = 0;
    ActivityScanControl control;
    control.blockBytes = kBlock;
    control.keepGoing = [&] {
      if (++reads == 2) c.change();  // after the first block
      return true;
    };
    std::optional<ActivityRecords> records = ReadActivityRecords(path.string(), "/p", control);
    ASSERT_TRUE(records.has_value()) << c.what;
    // The cut may fall inside a line. The reference scan drops that unfinished piece, and the file
    // reader has to do the same.
    EXPECT_EQ(records->Entries(records->Within(3, now_)),
              ScanTransferLogLineByLine(std::string_view(log).substr(0, c.readable), "/p", 3, now_))
        << c.what;
  }
}

// A writer that truncates and rewrites the log over and over, as a rotation
// every few milliseconds would, beside scans of it.
TEST_F(ActivityLogTest, ScansBesideATruncatingWriterEndWithRowsOfTheLog) {
  TempDir dir;
  std::string log;
  while (log.size() < (8u << 20)) log += Line("5.5.5.5", LogTime(now_, 60), "GET /p HTTP/1.0");
  const fs::path path = dir.Write("access.log", log);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      // The file is emptied and then filled with the first half of the log, about 4 MB, which may
      // stop in the middle of a line. A scan can therefore meet an empty file, a partly written
      // one or a broken last line.
      fs::resize_file(path, 0);
      std::ofstream(path, std::ios::app | std::ios::binary)
          .write(log.data(), static_cast<std::streamsize>(log.size() / 2));
    }
  });
  // The number of rows depends on timing and may be zero, so it is not checked. The lines are
  // identical, which means that a row with another client or status could only come from badly
  // joined pieces.
  for (int scan = 0; scan < 40; ++scan)
    for (const ActivityEntry& entry : ScanTransferLogFile(path.string(), "/p", 1, now_)) {
      ASSERT_EQ(entry.client, "5.5.5.5");
      ASSERT_EQ(entry.status, "200");
    }
  // The writer loops until it sees this flag, so it must be set before the join or the join would
  // not return.
  done = true;
  writer.join();
}

// A FIFO would block its reader until a writer came; other kinds of file are
// never opened either.
TEST_F(ActivityLogTest, AnythingButARegularFileGivesNoRecords) {
  TempDir dir;
  const fs::path fifo = dir / "fifo.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& path : {fifo, dir.path(), fs::path("/dev/null"), dir / "missing.log"}) {
    std::optional<ActivityRecords> records = ReadActivityRecords(path.string(), "/p");
    // Such a path gives an answer that is present but holds no records; it is not reported as an
    // absent result.
    ASSERT_TRUE(records.has_value()) << path;
    EXPECT_EQ(records->size(), 0u) << path;
  }
}

// Holes read as NUL bytes, as they always did, but are never read: a hole
// longer than a line ends the line it falls in, and a log of 64 GB that is
// mostly hole costs what its lines cost.
TEST_F(ActivityLogTest, SparseLogsGiveTheRowsOfTheirLines) {
  TempDir dir;
  std::string lines = MixedLog(now_, 300);
  lines.resize(lines.rfind('\n') + 1);
  // The small hole can be written out in memory for comparison. The huge one is 64 times 2^30
  // bytes, far too much for that, and needs a shorter equivalent below.
  constexpr uint64_t kSmallHole = 64 * 1024, kHugeHole = uint64_t{64} << 30;
  struct Case {
    const char* what;
    uint64_t holeBefore, holeAfter;
    bool middleHole;
  };
  const Case cases[] = {{"a hole first", kSmallHole, 0, false},
                        {"a hole last", 0, kSmallHole, false},
                        {"a hole between lines", 0, 0, true},
                        {"a 64 GB hole first", kHugeHole, 0, false},
                        {"a 64 GB hole last", 0, kHugeHole, false}};
  for (const Case& c : cases) {
    const fs::path path = dir / "sparse.log";
    fs::remove(path);
    // The cut is at half the bytes, wherever that falls, so the hole may land inside a line and
    // separate its two parts.
    std::string text = c.middleHole ? lines.substr(0, lines.size() / 2) : lines;
    std::string tail = c.middleHole ? lines.substr(lines.size() / 2) : "";
    {
      std::ofstream out(path, std::ios::binary);
      out.seekp(static_cast<std::streamoff>(c.holeBefore));
      out << text;
      if (c.middleHole) {
        // Moving the write position past the end and writing there leaves a gap that reads as NUL
        // bytes, without those bytes being written.
        out.seekp(static_cast<std::streamoff>(kSmallHole), std::ios::cur);
        out << tail;
      }
    }
    // The block above has closed the stream by now, so file_size sees the whole text. Extending
    // the file adds the hole at its end without writing data.
    if (c.holeAfter > 0) fs::resize_file(path, fs::file_size(path) + c.holeAfter);
    // The same bytes with the holes written out, where that is small enough.
    std::string whole;
    // For the huge hole in front, 1024 NUL bytes are enough to make the first line too long, and a
    // longer run changes nothing more. A huge hole at the end follows a newline and has none of
    // its own, so it is an unfinished line without a row and the plain text stands for it.
    if (c.holeBefore == kHugeHole) whole = std::string(1024, '\0') + text;
    else if (c.holeAfter == kHugeHole) whole = text;
    else
      whole = std::string(c.holeBefore, '\0') + text + (c.middleHole ? std::string(kSmallHole, '\0') + tail : "") +
              std::string(c.holeAfter, '\0');
    std::optional<ActivityRecords> records = ReadActivityRecords(path.string(), "/p");
    ASSERT_TRUE(records.has_value()) << c.what;
    std::vector<ActivityEntry> expected = ScanTransferLogLineByLine(whole, "/p", 3, now_);
    EXPECT_FALSE(expected.empty()) << c.what;
    EXPECT_EQ(records->Entries(records->Within(3, now_)), expected) << c.what;
  }
}

// Leading blanks are skipped and reading stops at the first character that is not a digit, so "
// 7x" gives 7. Only the first 15 characters count: with 14 zeros the 5 is still read, with 15
// zeros it is cut off and the result is 0.
TEST(ActivityDaysField, AtoiRulesWithNegativesAsZero) {
  const std::pair<const char*, int> cases[] = {{"1", 1},
                                               {"12", 12},
                                               {"", 0},
                                               {"abc", 0},
                                               {"-3", 0},
                                               {" 7x", 7},
                                               {"0000000000000005", 0},
                                               {"000000000000005", 5}};
  for (auto [text, days] : cases) EXPECT_EQ(DaysFromText(text), days) << text;
  // The row puts the status first and the client last, the reverse of the order in the entry, with
  // tabs between them.
  EXPECT_EQ(ActivityRow({"10.0.0.1", "21/Dec/2026:12:00:00", "200"}), "200\t21/Dec/2026:12:00:00\t10.0.0.1");
}

// Holds the server settings that the path lookups read. Set takes a full key path, so it can also
// write outside the server's key, while Roots fills the three values needed for mapping files to
// URLs.
class ActivityConfig : public ::testing::Test {
 protected:
  // A text value at a key's full path below the local machine.
  void Set(const std::string& key, const std::string& name, const std::string& text) {
    testing::SetStoreText(key, name, text);
  }
  void Roots(const std::string& serverRoot, const std::string& docRoot, const std::string& index) {
    store_.SetText("", "ServerRoot", serverRoot);
    store_.SetText("DocMap", "/", docRoot);
    store_.SetText("DirIndex", "IndexDoc", index);
  }
  testing::ServerStore store_{kServerKeyName};
  reg::RegKey root_ = reg::LocalMachine();
};

TEST_F(ActivityConfig, FilesMapBackToTheirUrlPaths) {
  EXPECT_EQ(MapFileToUrlPath(root_, "C:/Srv/htdocs/dir/a.html"), std::nullopt) << "nothing configured";
  // Roots are written with backslashes and a trailing one, yet files match with either separator.
  // "C:\Srv\htdocs\dir\index.html" loses the document root, and its last part is in the index
  // list, so "/dir/" remains. A file outside the documents but below the server root, such as
  // cgi-bin/x, is mapped from that root instead.
  Roots("C:\\Srv\\", "C:\\Srv\\htdocs\\", "index.html default.htm");
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"C:/Srv/htdocs/dir/a.html", "/dir/a.html"}, {"C:\\Srv\\htdocs\\dir\\index.html", "/dir/"},
      {"C:/Srv/htdocs/index.html", "/"},           {"C:/Srv/cgi-bin/x", "/cgi-bin/x"},
      {"D:/elsewhere/a.html", std::nullopt},
  };
  for (const auto& [file, path] : cases) EXPECT_EQ(MapFileToUrlPath(root_, file), path) << file;

  // The documents in a folder of their own, beside the server's folder.
  Roots("/srv/www/server/", "/srv/www/site/", "index.html");
  const std::pair<const char*, std::optional<std::string>> apart[] = {
      {"/srv/www/site/docs/a.html", "/docs/a.html"},
      {"/srv/www/site/index.html", "/"},
      {"/srv/www/server/logs/access.log", "/logs/access.log"},
      {"/srv/www/other/a.html", std::nullopt},
  };
  for (const auto& [file, path] : apart) EXPECT_EQ(MapFileToUrlPath(root_, file), path) << file;
}

TEST_F(ActivityConfig, LookupsFollowTheBaseKeyRule) {
  // At first no value leads to OTHER, so the lookup finds nothing. Once SOFTWARE holds a
  // ServerRoot of its own, its text names the next base, and the same key path is tried below
  // OTHER.
  Set("OTHER\\Tobrin\\WebServer\\CurrentVersion", "ServerRoot", "/srv/ www");
  EXPECT_EQ(LookupServerValue(root_, kServerKeyName, "ServerRoot"), std::nullopt);
  Set("SOFTWARE", "ServerRoot", "OTHER");
  EXPECT_EQ(LookupServerValue(root_, kServerKeyName, "ServerRoot"), "/srv/") << "cut at its first space";
  // SOFTWARE leads to LOOP and LOOP back to SOFTWARE, so a lookup that did not remember the bases
  // it had tried would go round forever.
  Set("SOFTWARE", "IndexDoc", "LOOP");
  Set("LOOP", "IndexDoc", "SOFTWARE");
  EXPECT_EQ(LookupServerValue(root_, std::string(kServerKeyName) + "\\DirIndex", "IndexDoc"), std::nullopt)
      << "a base seen before ends the lookup";
  // The value now exists at the server's own key but has 300 characters. It is treated as missing,
  // not cut, so the lookup goes on to the value below OTHER.
  Set(std::string(kServerKeyName), "ServerRoot", std::string(300, 'r'));
  EXPECT_EQ(LookupServerValue(root_, kServerKeyName, "ServerRoot"), "/srv/") << "too long to read here";
}

TEST_F(ActivityConfig, TheLogsPlaceIsAbsoluteOrBelowTheServerRoot) {
  std::string s(kServerKeyName);
  Set(s, "ServerRoot", "C:/Srv");
  Set(s + "\\Logs", "TransferLog", "access.log");
  const std::pair<const char*, const char*> cases[] = {{"logs", "C:/Srv/logs/access.log"},
                                                       {"D:/logs", "D:/logs/access.log"},
                                                       {"/var/log/www/", "/var/log/www/access.log"},
                                                       {"", "C:/Srv/access.log"}};
  // A folder that starts with a drive letter or a slash is used as it stands, others go below the
  // server root, and an empty one means the root itself. A trailing slash is not doubled when the
  // file name is added.
  for (auto [dir, path] : cases) {
    Set(s + "\\Logs", "LogDir", dir);
    EXPECT_EQ(TransferLogPath(root_), path) << dir;
  }
  Set(s, "ServerRoot", "/srv/");
  Set(s + "\\Logs", "LogDir", "logs");
  EXPECT_EQ(TransferLogPath(root_), "/srv/logs/access.log");
  Set(s + "\\Logs", "LogDir", "/" + std::string(300, 'l'));
  EXPECT_EQ(TransferLogPath(root_), "/srv/access.log") << "a LogDir too long to read counts as empty";
  // The folder has 201 characters and can be read, unlike the 301 before it, but with a slash and
  // the 100-character name the path reaches 302. That is over the limit, so the answer is an empty
  // path.
  Set(s + "\\Logs", "LogDir", "/" + std::string(200, 'l'));
  Set(s + "\\Logs", "TransferLog", std::string(100, 'a'));
  EXPECT_EQ(TransferLogPath(root_), "") << "a name longer than 259 characters is not opened cut";
}

TEST_F(ActivityConfig, ReadTransferLogReadsTheConfiguredFile) {
  ScopedEnv tz("TZ", "UTC");
  tzset();
  TempDir dir;
  std::string s(kServerKeyName);
  Set(s, "ServerRoot", dir.path().string());
  Set(s + "\\Logs", "LogDir", "logs");
  Set(s + "\\Logs", "TransferLog", "access.log");
  std::filesystem::create_directories(dir / "logs");
  // ReadTransferLog is given no current time, so the lines have to be dated from the real clock to
  // fall within its one-day window.
  std::time_t now = std::time(nullptr);
  dir.Write("logs/access.log", Line("127.0.0.1", LogTime(now, 5), "GET /x.html HTTP/1.1") +
                                   Line("127.0.0.2", LogTime(now, 2), "GET /x.html HTTP/1.1"));
  std::vector<ActivityEntry> entries = ReadTransferLog("/x.html", 1);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].client, "127.0.0.2");
  // A log that is missing gives an empty list, just like one that exists with no content.
  EXPECT_TRUE(ScanTransferLogFile((dir / "missing.log").string(), "/x.html", 1, now).empty());
  dir.Write("empty.log", "");
  EXPECT_TRUE(ScanTransferLogFile((dir / "empty.log").string(), "/x.html", 1, now).empty());
}

}  // namespace
}  // namespace corvane::browser
