// The Activity page offscreen: its rows from a log written here and from a
// log written by a real web server (Debian's nginx, started on 127.0.0.1 by
// the test), and the Days field carried from sheet to sheet.
#include "browser/windows/activity_page.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "browser/activity_log.h"
#include "browser/windows/node_properties_sheet.h"
#include "platform/registry.h"
#include "platform/testsupport/loopback.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/test_support.h"
#include "resources/lumetra_properties.h"
#include "sitemodel/node.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

namespace fs = std::filesystem;
namespace rl = resources::lumetra;
using corvane::testing::ScopedEnv;
using corvane::testing::TempDir;

// Formats a time in the process's local zone the way the log brackets it, for example
// "05/Mar/2024:14:07:09 +0000". The first 20 characters are the date and time without the zone,
// which is why the tests cut it with substr(0, 20) to get what a row shows.
std::string LogTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%d/%b/%Y:%H:%M:%S %z", &tm);
  return text;
}

// Gives each test a site folder with a server key that points at it: htdocs for "/", index.html as
// the index document and logs/access.log as the log. The members are built before SetUp runs, so
// TZ is already set and the folder exists when the keys are written.
class ActivityPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureQApplication();
    // localtime_r need not look at TZ by itself, so the zone set by tz_ is loaded here, before a
    // time is formatted.
    tzset();
    root_ = reg::LocalMachine();
    std::string s(kServerKeyName);
    Set(s, "ServerRoot", site_.path().string() + "/");
    Set(s + "\\DocMap", "/", (site_ / "htdocs").string() + "/");
    Set(s + "\\DirIndex", "IndexDoc", "index.html");
    Set(s + "\\Logs", "LogDir", "logs");
    Set(s + "\\Logs", "TransferLog", "access.log");
    fs::create_directories(site_ / "htdocs" / "dir");
    fs::create_directories(site_ / "logs");
    // ActivityDays() is shared state that outlives a sheet and a test. Tests that type another
    // number set it back to 1 at their end as well.
    ActivityDays() = 1;
  }
  // A failed ASSERT returns from this helper alone; the caller goes on, with the failure recorded.
  void Set(const std::string& sub, const std::string& name, const std::string& text) {
    reg::RegKey k;
    ASSERT_EQ(reg::RegCreateKey(root_, sub, k), reg::kSuccess);
    ASSERT_EQ(reg::SetString(k, name, text), reg::kSuccess);
  }
  // The Activity page of a sheet on the document, shown first and filled.
  struct Shown {
    // The page is taken from the sheet in run, so keep the whole Shown for as long as page is
    // used.
    PropertySheetRun run;
    CNodePropActivity* page;
  };
  // Waits up to ten seconds for the scan that fills the list, so callers can read rows at once. It
  // returns a value and so can use just EXPECT; when the active page is of another type, page is
  // null and the caller has to check it.
  Shown Open(CNode& node) {
    PropertySheetRun run = BuildPropertySheet(node, PropertyPage::Activity, root_);
    run.sheet->Create();
    auto* page = dynamic_cast<CNodePropActivity*>(run.sheet->GetActivePage());
    EXPECT_NE(page, nullptr);
    if (page != nullptr) {
      EXPECT_TRUE(page->WaitForScans(10000));
    }
    return {std::move(run), page};
  }
  // Copies the rows in list order, which the tests expect to be newest first.
  static std::vector<std::string> Rows(ui::CPropertyPage& page) {
    std::vector<std::string> rows;
    ui::DlgItem list = page.Item(rl::kIdActivityList);
    for (int i = 0; i < list.Count(); ++i) rows.push_back(list.GetText(i));
    return rows;
  }

  ScopedEnv tz_{"TZ", "UTC"};
  testing::PrivateStore store_;
  TempDir site_;
  reg::RegKey root_;
};

// The three requests are 30 hours, 2 hours and 1 minute old. One day covers 24 hours, so the first
// is left out. Of the other two, the request for /dir/ is expected and the one naming
// /dir/index.html is not, although the node's link is /dir/index.html.
TEST_F(ActivityPageTest, RowsFollowTheDaysFieldAndTheCountIsKept) {
  std::time_t now = std::time(nullptr);
  std::ofstream(site_ / "logs" / "access.log")
      << "10.0.0.1 - - [" << LogTime(now - 30 * 3600) << "] \"GET /dir/ HTTP/1.0\" 200 10\n"
      << "10.0.0.2 - - [" << LogTime(now - 2 * 3600) << "] \"GET /dir/ HTTP/1.0\" 304 0\n"
      << "10.0.0.3 - - [" << LogTime(now - 60) << "] \"GET /dir/index.html HTTP/1.0\" 200 10\n";
  CNode node;
  node.SetHyperlink("/dir/index.html", nullptr);
  node.SetLocalFile((site_ / "htdocs" / "dir" / "index.html").string());
  Shown shown = Open(node);
  ASSERT_NE(shown.page, nullptr);
  EXPECT_EQ(shown.page->Item(rl::kIdActivityDays).Text(), "1");
  // A row is the status, a tab, the 20 characters of date and time, a tab and the client.
  EXPECT_EQ(Rows(*shown.page),
            (std::vector<std::string>{"304\t" + LogTime(now - 2 * 3600).substr(0, 20) + "\t10.0.0.2"}));

  // Typing only picks other rows of the sheet's scan.
  for (const char* text : {"", "0", "2"}) shown.page->Item(rl::kIdActivityDays).SetText(text);
  // The field went through an empty text and 0 on its way to 2, and just the last value counts.
  // Two days are 48 hours, so the 30-hour-old request now joins, below the newer one.
  ASSERT_TRUE(shown.page->WaitForScans(10000));
  EXPECT_EQ(Rows(*shown.page).size(), 2u);
  EXPECT_EQ(Rows(*shown.page)[1], "200\t" + LogTime(now - 30 * 3600).substr(0, 20) + "\t10.0.0.1");
  // The typed number is written back to the shared value, which is how the next sheet comes to
  // open with it.
  EXPECT_EQ(ActivityDays(), 2);
  // A negative number of days selects no rows and must not fail. The field is then set to 2 again
  // so that the next sheet has a known value to take over.
  shown.page->Item(rl::kIdActivityDays).SetText("-4");
  ASSERT_TRUE(shown.page->WaitForScans(10000));
  EXPECT_TRUE(Rows(*shown.page).empty());
  shown.page->Item(rl::kIdActivityDays).SetText("2");
  ASSERT_TRUE(shown.page->WaitForScans(10000));

  Shown next = Open(node);
  EXPECT_EQ(next.page->Item(rl::kIdActivityDays).Text(), "2");
  EXPECT_EQ(Rows(*next.page).size(), 2u);
  ActivityDays() = 1;
}

// The log is read once for the sheet: each keystroke filters that scan, so
// rows stay even when the log has gone meanwhile; a new sheet reads afresh.
TEST_F(ActivityPageTest, TheLogIsScannedOncePerSheetAndTheDaysFilterIt) {
  std::time_t now = std::time(nullptr);
  std::ofstream log(site_ / "logs" / "access.log");
  // The longest client name goes on the oldest line, so the widest row is the last in the list and
  // the extent is right only once the measuring has got that far.
  const std::string farClient = "client-with-the-longest-name-of-all.example.org";
  // Four lines share each second, so 200000 lines span 50000 seconds, about 14 hours. They start
  // three days back and end about 58 hours back: outside one day, inside four. The line added
  // after the loop is the single one that one day shows.
  for (int i = 0; i < 200000; ++i)
    log << (i == 0 ? farClient : "10.0." + std::to_string(i % 250) + ".1") << " - - ["
        << LogTime(now - 3 * 86400 + i / 4) << "] \"GET /a.html HTTP/1.1\" 200 1\n";
  log << "10.9.9.9 - - [" << LogTime(now - 60) << "] \"GET /a.html HTTP/1.1\" 304 0\n";
  // Closing flushes the stream; without it the sheet could read a log that lacks its last lines.
  log.close();
  CNode node;
  node.SetHyperlink("/a.html", nullptr);
  node.SetLocalFile((site_ / "htdocs" / "a.html").string());
  Shown shown = Open(node);
  ASSERT_NE(shown.page, nullptr);
  ASSERT_EQ(Rows(*shown.page), (std::vector<std::string>{"304\t" + LogTime(now - 60).substr(0, 20) + "\t10.9.9.9"}));

  // With the file gone, a second read would lose the rows, so the full list below can come from
  // nothing but the first scan.
  fs::remove(site_ / "logs" / "access.log");
  shown.page->Item(rl::kIdActivityDays).SetText("4");
  // Checked straight after the edit, with no wait between, so that a scan just asked for would
  // still be counted.
  EXPECT_EQ(shown.page->PendingScans(), 0) << "no scan for a keystroke";
  ui::DlgItem list = shown.page->Item(rl::kIdActivityList);
  ASSERT_EQ(list.Count(), 200001);
  EXPECT_EQ(list.GetText(0).substr(0, 4), "304\t");
  // The four oldest lines carry the same second, and the first of them in the file comes last in
  // the list: equal times are shown in reverse file order.
  EXPECT_EQ(list.GetText(200000), "200\t" + LogTime(now - 3 * 86400).substr(0, 20) + "\t" + farClient) << "oldest last";
  EXPECT_EQ(list.AddString("x"), ui::kLbErr) << "the rows are the scan's";
  // The extent reaches the widest row, the last one, as the rows are measured.
  const int widest = list.TabbedTextWidth(list.GetText(200000));
  // The extent grows while Qt events are handled, so the loop has to run them. The deadline turns
  // an extent that never arrives into a failed check instead of a hang.
  QDeadlineTimer deadline(10000);
  while (list.HorizontalExtent() < widest && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(list.HorizontalExtent(), widest);

  Shown next = Open(node);
  EXPECT_EQ(Rows(*next.page).size(), 0u) << "the next sheet reads the log again, now missing";
  ActivityDays() = 1;
}

// A FIFO named as the log would block a reader until a writer came; it, a
// folder, or a missing file empties the list instead of keeping old rows.
TEST_F(ActivityPageTest, ALogThatCannotBeReadEmptiesTheList) {
  std::time_t now = std::time(nullptr);
  std::ofstream(site_ / "logs" / "access.log")
      << "10.0.0.2 - - [" << LogTime(now - 60) << "] \"GET /a.html HTTP/1.0\" 200 0\n";
  // Nothing opens the FIFO for writing, so a plain blocking open would not return and WaitForScans
  // would run into its limit.
  ASSERT_EQ(mkfifo((site_ / "logs" / "fifo.log").c_str(), 0600), 0);
  fs::create_directories(site_ / "logs" / "folder.log");
  CNode node;
  node.SetHyperlink("/a.html", nullptr);
  node.SetLocalFile((site_ / "htdocs" / "a.html").string());
  for (const char* name : {"fifo.log", "folder.log", "missing.log"}) {
    // The round before typed 2, and that value carries over to new sheets; without the reset,
    // typing 2 again would be no change.
    ActivityDays() = 1;
    Set(std::string(kServerKeyName) + "\\Logs", "TransferLog", "access.log");
    Shown shown = Open(node);
    ASSERT_NE(shown.page, nullptr);
    // One row has to be there first, or the empty list at the end of the round would prove
    // nothing.
    ASSERT_EQ(Rows(*shown.page).size(), 1u);
    Set(std::string(kServerKeyName) + "\\Logs", "TransferLog", name);
    // In the test above the log's name stayed the same and an edit just filtered. Here the key
    // names another log, so the edit has to drop the old scan's row and try the new file.
    shown.page->Item(rl::kIdActivityDays).SetText("2");
    ASSERT_TRUE(shown.page->WaitForScans(10000)) << name;
    EXPECT_TRUE(Rows(*shown.page).empty()) << name;
  }
  ActivityDays() = 1;
}

// A scan held at its first block: a newer one takes its place and the held
// one stops there; closing the sheet stops the scan it runs.
TEST_F(ActivityPageTest, OneScanRunsAtATimeAndClosingTheSheetStopsIt) {
  std::time_t now = std::time(nullptr);
  {
    std::ofstream log(site_ / "logs" / "access.log");
    for (int i = 0; i < 20000; ++i)
      log << "10.0.0.1 - - [" << LogTime(now - 60) << "] \"GET /a.html HTTP/1.0\" 200 0\n";
    std::ofstream(site_ / "logs" / "other.log")
        << "10.0.0.7 - - [" << LogTime(now - 60) << "] \"GET /a.html HTTP/1.0\" 200 0\n";
  }
  std::mutex mutex;
  std::condition_variable changed;
  // Both flags are guarded by mutex. The scan sets held when it reaches the callback; the test
  // sets release to let it go on.
  bool held = false, release = false;
  std::atomic<int> blocks{0}, mostRunning{0};
  CNodePropActivity* page = nullptr;
  ActivityScanControl control;
  // A line is about 70 bytes, so access.log is some 1.4 MB, or over 340 blocks of 4096. A count
  // below 5 therefore shows that a scan was stopped and did not run to its end.
  control.blockBytes = 4096;
  // Blocks the scan while the test goes on, so it must be called away from the test's thread. It
  // returns true each time, so a scan that ends early was stopped by the page and not by this
  // answer. Once release is set, later calls pass without waiting.
  control.keepGoing = [&] {
    ++blocks;
    mostRunning = std::max(mostRunning.load(), page->RunningScans());
    std::unique_lock<std::mutex> lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    return true;
  };
  CNode node;
  node.SetHyperlink("/a.html", nullptr);
  node.SetLocalFile((site_ / "htdocs" / "a.html").string());
  // False means that no scan reached the callback within ten seconds.
  auto waitHeld = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return held; });
  };
  auto letGo = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    changed.notify_all();
  };
  {
    CNodeProperties sheet("Properties");
    // Built by hand and not through Open, because the control is handed over in the constructor.
    CNodePropActivity activity(node, control);
    // The callback reads page through a reference, so it has to be set before Create can start a
    // scan.
    page = &activity;
    sheet.AddPage(&activity);
    sheet.Create();
    ASSERT_TRUE(waitHeld());
    // The first scan is still held in its first block here. The edit asks for a scan of the other
    // log, and letGo then lets the old one find out that it has been replaced.
    Set(std::string(kServerKeyName) + "\\Logs", "TransferLog", "other.log");
    activity.Item(rl::kIdActivityDays).SetText("2");
    letGo();
    ASSERT_TRUE(activity.WaitForScans(10000));
    EXPECT_EQ(Rows(activity), (std::vector<std::string>{"200\t" + LogTime(now - 60).substr(0, 20) + "\t10.0.0.7"}));
    EXPECT_LT(blocks.load(), 5) << "the first scan stopped at its next block";
    // The highest count seen from inside the callback: the newer scan waited until the older one
    // had ended.
    EXPECT_EQ(mostRunning.load(), 1);

    // Again on the long log, held, then the sheet is closed.
    Set(std::string(kServerKeyName) + "\\Logs", "TransferLog", "access.log");
    {
      // Reset before the edit that starts the next scan. With release still true that scan would
      // not be held, and with held still true waitHeld would return too early.
      std::lock_guard<std::mutex> lock(mutex);
      held = release = false;
    }
    blocks = 0;
    activity.Item(rl::kIdActivityDays).SetText("3");
    ASSERT_TRUE(waitHeld());
    // The sheet is closed while its scan is held, so the scan can notice the closing no sooner
    // than letGo.
    sheet.Button(IDCANCEL).Click();
    letGo();
    // The loop yields but handles no Qt events, so the scan has to end without help from the event
    // loop.
    QDeadlineTimer deadline(10000);
    while (activity.RunningScans() > 0 && !deadline.hasExpired()) std::this_thread::yield();
    EXPECT_EQ(activity.RunningScans(), 0);
    EXPECT_LT(blocks.load(), 5) << "the closed sheet's scan stopped";
  }
  ActivityDays() = 1;
}

// --- a real server's log ---------------------------------------------------

// One HTTP/1.0 request to 127.0.0.1; answers the status line, "" on failure.
std::string Request(uint16_t port, const std::string& method, const std::string& target) {
  const int s = testing::ConnectLoopback(port);
  std::string reply;
  if (s >= 0) {
    // A server that accepts but stays silent ends the read after five seconds instead of hanging
    // the test.
    timeval limit{5, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // HTTP/1.0 without keep-alive makes the server close the connection after its reply, and that
    // close ends the read loop below.
    std::string text = method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: activity-test\r\n\r\n";
    if (send(s, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
      char buffer[4096];
      for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    }
    close(s);
  }
  // With no line end in the reply, find gives npos and the whole text is returned, so an empty
  // reply stays "".
  return reply.substr(0, reply.find("\r\n"));
}

// Runs nginx on the given folder for as long as the object lives. A failed start does not throw;
// started() tells.
class Nginx {
 public:
  Nginx(const fs::path& dir, int port) {
    fs::path conf = dir / "nginx.conf";
    // Without a daemon or a master process, the program started is itself the server, so the
    // signal in the destructor reaches it. The access log is the file the fixture's keys name.
    std::ofstream(conf) << "daemon off;\nmaster_process off;\npid " << (dir / "nginx.pid").string() << ";\n"
                        << "error_log " << (dir / "error.log").string() << ";\nevents {}\nhttp {\n"
                        << "  access_log " << (dir / "logs" / "access.log").string() << ";\n"
                        << "  client_body_temp_path " << (dir / "tmp").string() << ";\n"
                        << "  server { listen 127.0.0.1:" << port << "; root " << (dir / "htdocs").string()
                        << "; }\n}\n";
    fs::create_directories(dir / "tmp");
    // The -e option sends messages from before the configuration is read to the same error log,
    // not to the built-in path.
    std::string prefix = dir.string() + "/", confText = conf.string(), errors = (dir / "error.log").string();
    testing::ProgramSetup setup;
    setup.output = testing::Output::Inherited;
    try {
      nginx_ = std::make_unique<testing::StartedProgram>(
          kProgram, std::vector<std::string>{"-p", prefix, "-e", errors, "-c", confText}, setup);
    } catch (const std::runtime_error&) {
      // Not started: the test says so.
    }
  }
  ~Nginx() {
    if (!nginx_) return;
    // SIGTERM asks nginx for a fast shutdown.
    nginx_->Signal(SIGTERM);
    nginx_->Wait(kStopLimit);  // killed after that
  }
  bool started() const { return nginx_ != nullptr; }
  static constexpr const char* kProgram = "/usr/sbin/nginx";
  static constexpr std::chrono::seconds kStopLimit{5};

 private:
  std::unique_ptr<testing::StartedProgram> nginx_;
};

TEST_F(ActivityPageTest, ReadsTheLogARealServerWrote) {
  if (!fs::exists(Nginx::kProgram)) GTEST_SKIP() << "nginx is not installed";
  std::ofstream(site_ / "htdocs" / "a.html") << "<html><body>a</body></html>\n";
  std::ofstream(site_ / "htdocs" / "b.html") << "<html><body>b</body></html>\n";
  // Replaces the folder's mode with 0711, so that a server running as another user can pass
  // through to the files below.
  fs::permissions(site_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const uint16_t port = testing::FreeLoopbackPort();
  std::time_t start = std::time(nullptr);
  {
    // The inner block ends the server before the log is read. nginx logs a request after answering
    // it, so the last line might otherwise be missing.
    Nginx server(site_.path(), port);
    ASSERT_TRUE(server.started());
    std::string first;
    // The server may not be listening yet: up to 100 tries 50 ms apart, ending with the first
    // answer.
    for (int i = 0; i < 100 && first.empty(); ++i) {
      first = Request(port, "GET", "/a.html");
      if (first.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(first.empty()) << "nginx did not answer on 127.0.0.1:" << port;
    EXPECT_EQ(Request(port, "GET", "/a.html?x=1").empty(), false);
    EXPECT_EQ(Request(port, "HEAD", "/a.html").empty(), false);
    EXPECT_EQ(Request(port, "GET", "/b.html").empty(), false);
    // In "HTTP/1.1 404 Not Found" the status begins at character 9.
    EXPECT_EQ(Request(port, "GET", "/missing.html").substr(9, 3), "404");
  }
  std::time_t end = std::time(nullptr);
  std::string log = testing::ReadFile(site_ / "logs" / "access.log");
  ASSERT_NE(log.find("\"HEAD /a.html HTTP/1.0\""), std::string::npos) << log;

  CNode node;
  node.SetHyperlink("/a.html", nullptr);
  node.SetLocalFile((site_ / "htdocs" / "a.html").string());
  Shown shown = Open(node);
  ASSERT_NE(shown.page, nullptr);
  std::vector<std::string> rows = Rows(*shown.page);
  ASSERT_EQ(rows.size(), 2u) << log;  // HEAD, then the first GET; the query and b.html are not listed
  // By position: status and tab in 0 to 3, date and time in 4 to 23, then a tab and the client
  // from 24.
  for (const std::string& row : rows) {
    ASSERT_EQ(row.substr(0, 4), "200\t") << row;
    EXPECT_EQ(row.substr(24), "\t127.0.0.1") << row;
    std::tm tm{};
    ASSERT_NE(strptime(row.substr(4, 20).c_str(), "%d/%b/%Y:%H:%M:%S", &tm), nullptr) << row;
    // strptime leaves this field alone; -1 lets mktime work out daylight time itself.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // The times are whole seconds from two programs, hence one second of margin at either end.
    EXPECT_GE(t, start - 1);
    EXPECT_LE(t, end + 1);
  }

  // A page that does not exist still gets its failed request listed, with status 404.
  CNode missing;
  missing.SetHyperlink("/missing.html", nullptr);
  missing.SetLocalFile((site_ / "htdocs" / "missing.html").string());
  Shown notFound = Open(missing);
  ASSERT_EQ(Rows(*notFound.page).size(), 1u);
  EXPECT_EQ(Rows(*notFound.page)[0].substr(0, 4), "404\t");
}

}  // namespace
}  // namespace corvane::browser
