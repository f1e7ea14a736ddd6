// The report's options for links to other servers and for leaving links out,
// read from the command line and run by the program against servers the
// tests start on 127.0.0.1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/report.h"
#include "platform/registry.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/link_selection.h"
#include "sitemodel/server_config.h"
#include "sitemodel/tests/test_http_server.h"

namespace corvane::browser {
namespace {

using sitemodel::kLumetraToolKey;
using sitemodel::kServerKey;
using sitemodel::testing::HttpAnswer;
using sitemodel::testing::TestConnection;
using sitemodel::testing::TestHttpServer;

// Runs a table of single options first, then one command line with repeated options, to check both
// what is refused and what ends up in which field.
TEST(RemoteReportOptions, EachIsReadAndABadValueIsRefused) {
  struct Case {
    // The option as the command line would give it, either as one word with '=' or as two words.
    std::vector<std::string> words;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{"--accept", "200..=299,403"}, true},
      {{"--accept=200"}, true},
      {{"--accept", "ok"}, false},
      {{"--accept"}, false},
      {{"--header", "Accept-Language: de"}, true},
      {{"--header", "no colon"}, false},
      {{"--user-agent", "Checker/1"}, true},
      {{"--user-agent", ""}, false},
      {{"--host-interval", "250"}, true},
      {{"--host-interval", "-5"}, false},
      {{"--host-interval", "600001"}, false},
      {{"--exclude", "^https?://archive\\."}, true},
      {{"--exclude", "(unclosed"}, false},
      {{"--include", "[a-"}, false},
      {{"--cache"}, true},
      {{"--max-cache-age", "2d"}, true},
      {{"--max-cache-age", "soon"}, false},
      {{"--max-cache-age-problems=30m"}, true},
      {{"--max-cache-age-problems"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front() + " " + (c.words.size() > 1 ? c.words[1] : ""));
    // The option stands between the program's name and a URL, so an option that lacks its value
    // has the URL right behind it, as "--accept" and "--max-cache-age-problems" do here.
    std::vector<std::string> words = {"lumetra"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back("http://a/");
    ReportOptions options;
    std::string problem;
    EXPECT_EQ(ParseReportOptions(words, options, problem), c.ok) << problem;
    if (c.ok) {
      // Parsing takes the options and their values out of the list it is given, so what remains is
      // the program's name and the URL.
      EXPECT_EQ(words, (std::vector<std::string>{"lumetra", "http://a/"}));
    } else {
      // The message has to begin with the option's name, cut at '=' if there is one, so "--accept"
      // with "ok" gives "--accept takes ...". When there is no '=', find returns npos and substr
      // keeps the whole word.
      EXPECT_EQ(problem.rfind(c.words.front().substr(0, c.words.front().find('=')) + " takes ", 0), 0u) << problem;
    }
  }
  // There is no URL in this list, and parsing still succeeds. Repeated --header and --exclude
  // words must add up in the order given instead of the last one winning.
  std::vector<std::string> words = {"lumetra", "--header",     "A: 1",    "--header",        "B: 2", "--exclude",
                                    "x",       "--exclude",    "y",       "--include",       "z",    "--accept",
                                    "404",     "--user-agent", "Agent/3", "--host-interval", "10"};
  ReportOptions options;
  std::string problem;
  ASSERT_TRUE(ParseReportOptions(words, options, problem)) << problem;
  EXPECT_EQ(options.remote.headers, (std::vector<std::string>{"A: 1", "B: 2"}));
  EXPECT_EQ(options.links.exclude, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(options.links.include, (std::vector<std::string>{"z"}));
  // A single status is kept as a range with equal ends, so "404" becomes {404, 404}.
  EXPECT_EQ(options.remote.accept, (sitemodel::StatusSet{{404, 404}}));
  EXPECT_EQ(options.remote.userAgent, "Agent/3");
  EXPECT_EQ(options.remote.hostIntervalMs, 10u);
}

using corvane::testing::Lines;

// A site whose pages link one another and pages of a server on loopback.
class RemoteReport : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = corvane::testing::CreateStoreKey(kLumetraToolKey);
    config_.SetNumber("", "TCP Port", 80);
    config_.SetText("DocMap", "/", (site_ / "docs").string() + "/");
    config_.SetText("TypeMap", ".html", "text/html");
    // The order of these four links sets the order of the rows the tests index. old/b.html is
    // linked from here and from a.html, while old/c.html can be reached only through old/b.html,
    // so its absence shows that b was not walked.
    site_.Write("docs/index.html", "<a href='a.html'>A</a><a href='old/b.html'>B</a><a href='" +
                                       server_.Url("/far.html") + "'>far</a><a href='" + server_.Url("/old/near.html") +
                                       "'>near</a>");
    site_.Write("docs/a.html", "<a href='old/b.html'>B</a>");
    site_.Write("docs/old/b.html", "<a href='c.html'>C</a>");
    site_.Write("docs/old/c.html", "");
  }

  // Puts --report ahead of the caller's options and the start URL behind them. The environment
  // points the program at this fixture's registry file and temporary folder, so a run sees the
  // settings made in SetUp.
  corvane::testing::ProgramResult Report(std::vector<std::string> args) {
    args.insert(args.begin(), "--report");
    args.push_back("http://localhost/index.html");
    corvane::testing::ProgramSetup setup;
    setup.env = {"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string()};
    return corvane::testing::RunProgram(LUMETRA_PROGRAM, args, setup, std::chrono::seconds(120));
  }

  corvane::testing::ServerStore config_{kServerKey};
  // A reference into config_, which therefore has to be declared first: members are initialised in
  // the order of their declaration.
  const std::filesystem::path& store_ = config_.file();
  // Kept open after SetUp so that a test can store values under the tool's key before it starts
  // the program.
  reg::RegKey tool_;
  corvane::testing::TempDir site_;
  corvane::testing::TempDir temp_;
  // Gives the same 200 page for whatever path is asked, so the tests tell requests apart by the
  // recorded request lines and not by the answers.
  TestHttpServer server_{[](TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-Type: text/html"}, "<p>far</p>"));
  }};
};

// A listener on loopback that takes connections, notes that bytes came (a
// TLS client's first message) and answers nothing until it goes.
class SilentListener {
 public:
  // If any step of the set-up fails, the constructor returns with port_ still 0 and no thread
  // started. A test has to check port() before it relies on the listener.
  SilentListener() {
    // Close-on-exec keeps the listening socket out of the programs that the test starts.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address leaves its port at 0, so the system picks a free one, and getsockname reads back
    // which one it was.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      // Connections stay open here until the thread ends. Closing one early would give the client
      // an end of stream, and it would no longer be waiting for an answer.
      std::vector<int> held;
      while (!stop_) {
        // Waiting in steps of 20 ms lets the loop notice stop_ even when no client connects.
        pollfd wait[1] = {{fd_, POLLIN, 0}};
        if (::poll(wait, 1, 20) <= 0) continue;
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) continue;
        held.push_back(connection);
        pollfd bytes[1] = {{connection, POLLIN, 0}};
        // Waits for the first bytes for at most 250 steps of 20 ms, about 5 seconds. Meanwhile
        // further clients wait in the listen queue, since this one thread both accepts and
        // watches.
        for (int tries = 0; tries < 250 && !stop_ && ::poll(bytes, 1, 20) == 0; ++tries) {
        }
        if (bytes[0].revents & POLLIN) spoken_ = true;
      }
      for (int connection : held) ::close(connection);
    });
  }
  // The order matters: the flag ends the loop, the join waits until the thread is done with fd_,
  // and only then is the descriptor closed. The join is skipped when the constructor gave up
  // before starting the thread.
  ~SilentListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  uint16_t port() const { return port_; }
  bool spoken() const { return spoken_; }
  // Clears the note between runs, so that a handshake of an earlier program does not count for the
  // next one.
  void Forget() { spoken_ = false; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  // Both flags are shared between the test's thread and the listener's: the test sets stop_ and
  // reads spoken_, the listener does the reverse, and Forget() clears spoken_ from the test's
  // side.
  std::atomic<bool> stop_{false};
  std::atomic<bool> spoken_{false};
  std::thread thread_;
};

// SSL_CERT_FILE naming a FIFO held the TLS set-up (and with it the walk and
// every ending signal) for ever. The file is refused without waiting, so the
// handshakes begin, and the first SIGTERM or SIGINT ends the walk by itself,
// with jobs and without.
TEST_F(RemoteReport, ACertificateFifoNeitherHoldsTheWalkNorTheEndingSignals) {
  SilentListener secure;
  ASSERT_NE(secure.port(), 0);
  std::string page;
  // Four different https links to the silent listener, so that a run with two jobs has remote work
  // for both.
  for (int i = 0; i < 4; ++i)
    page += "<a href='https://127.0.0.1:" + std::to_string(secure.port()) + "/p" + std::to_string(i) + ".html'>s</a>";
  site_.Write("docs/index.html", page);
  const std::filesystem::path fifo = temp_ / "ca.pem";
  // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would wait
  // without end.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const char* jobs : {"1", "2"}) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string("--jobs ") + jobs + ", " + strsignal(signalNumber));
      secure.Forget();
      corvane::testing::ProgramSetup setup;
      // SSL_CERT_DIR names a folder that does not exist, which leaves the FIFO as the one
      // certificate source that the environment offers.
      setup.env = {"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string(),
                   "SSL_CERT_FILE=" + fifo.string(), "SSL_CERT_DIR=" + (temp_ / "no-such-folder").string()};
      corvane::testing::StartedProgram lumetra(LUMETRA_PROGRAM,
                                               {"--report", "--jobs", jobs, "http://localhost/index.html"}, setup);
      // Waits until the listener has seen bytes, for 10 seconds at most. The signal is sent after
      // that, so it normally arrives while the program is waiting for a handshake that gets no
      // reply.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!secure.spoken() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_TRUE(secure.spoken()) << "no handshake began: the TLS set-up is held";
      lumetra.Signal(signalNumber);
      const corvane::testing::ProgramResult run = lumetra.Wait(std::chrono::milliseconds(10000));
      // The status follows the shell's rule of 128 plus the signal's number: 130 for SIGINT (2)
      // and 143 for SIGTERM (15).
      EXPECT_EQ(run.exitStatus, signalNumber == SIGINT ? 130 : 128 + signalNumber) << run.err;
    }
  }
}

TEST_F(RemoteReport, AnExcludedLinkIsNeitherWalkedNorFetchedAndIsNoProblem) {
  const std::string far = server_.Url("/far.html");
  const std::string near = server_.Url("/old/near.html");
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    // The server lives through both rounds of the loop and keeps its list of requests, so each
    // round counts from where the last one ended.
    const std::size_t asked = server_.Requests().size();
    // "/old/" matches the local old/b.html as well as the remote near.html, and "far" matches
    // far.html. The include pattern "near" takes near.html back out, which makes it the one remote
    // link still fetched.
    auto run = Report({"--jobs", jobs, "--exclude", "/old/", "--exclude", "far", "--include", "near"});
    EXPECT_EQ(run.exitStatus, kReportClean) << run.err;
    const std::vector<std::string> expected = {
        "http://localhost/index.html [HTML]", "  a.html [HTML]",
        "    old/b.html [HTML] Excluded",  // not walked: c.html never shows
        "  old/b.html [HTML] Excluded",       "  " + far + " [HTML] External Excluded",
        "  " + near + " [HTML] External",  // included: inclusion wins
    };
    EXPECT_EQ(Lines(run.out), expected);
    const std::vector<std::string> requests = server_.Requests();
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(requests.back().rfind("GET /old/near.html ", 0), 0u);
  }
}

TEST_F(RemoteReport, TheStoredSelectionHoldsUnlessAnOptionReplacesIt) {
  // A REG_MULTI_SZ value: each string ends in a NUL and one more NUL ends the list. That makes 7 +
  // 1 + 3 + 1 + 1 = 13 bytes. The length is given explicitly because the string would otherwise
  // stop at the first NUL.
  const std::string patterns("b\\.html\0far\0\0", 13);
  ASSERT_EQ(reg::RegSetValue(tool_, sitemodel::kExcludeLinksValue, reg::REG_MULTI_SZ,
                             reinterpret_cast<const uint8_t*>(patterns.data()), static_cast<uint32_t>(patterns.size())),
            reg::kSuccess);
  auto stored = Report({"--format", "json", "--no-remote"});
  EXPECT_EQ(stored.exitStatus, kReportClean) << stored.err;
  const std::vector<std::string> rows = Lines(stored.out);
  // One row per line: the start page, a.html, old/b.html below a.html, old/b.html again, the far
  // link and the near link.
  ASSERT_EQ(rows.size(), 6u) << stored.out;
  EXPECT_NE(rows[2].find("\"hyperlink\":\"old/b.html\""), std::string::npos);
  EXPECT_NE(rows[2].find("\"flags\":512,\"size\":0,\"modified\":0,\"twin\":false,\"repeat\":false,\"excluded\":true,"),
            std::string::npos)
      << rows[2];
  // --no-remote leaves the far link External as it always did; excluded, it says so.
  EXPECT_NE(rows[4].find("\"excluded\":true"), std::string::npos) << rows[4];
  // A link that is not excluded has no "excluded" key at all, so the search is for the bare word
  // and not for a false value.
  EXPECT_EQ(rows[5].find("excluded"), std::string::npos) << rows[5];
  EXPECT_EQ(rows[0].find("excluded"), std::string::npos) << rows[0];

  // The option's patterns in place of the stored ones.
  auto replaced = Report({"--no-remote", "--exclude", "a\\.html$"});
  // With a.html excluded its own links are not walked, so the row after it is the start page's
  // old/b.html. That row carries no "Excluded", which shows that the stored pattern for b.html no
  // longer applies. Using at() makes a report that is too short throw instead of reading past the
  // end.
  EXPECT_EQ(Lines(replaced.out).at(1), "  a.html [HTML] Excluded") << replaced.out;
  EXPECT_EQ(Lines(replaced.out).at(2), "  old/b.html [HTML]") << replaced.out;
}

TEST_F(RemoteReport, HeadersAndTheAgentGoWithEveryRequestOfTheRun) {
  auto run = Report({"--header", "Accept-Language: de", "--header", "X-Run: 1", "--user-agent", "Site Check/2"});
  EXPECT_EQ(run.exitStatus, kReportClean) << run.err;
  const std::vector<std::string> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string& request : requests) {
    // The searched text fixes the order too: User-Agent, Host, then the added headers as given on
    // the command line. The closing blank line shows that no other header follows them.
    EXPECT_NE(request.find("\r\nUser-Agent: Site Check/2\r\nHost: 127.0.0.1:" + std::to_string(server_.port()) +
                           "\r\nAccept-Language: de\r\nX-Run: 1\r\n\r\n"),
              std::string::npos)
        << request;
  }
}

// A site of many links to a server on loopback that answers each path as
// its name says, with the cache of a folder of the test's own.
class CachedReport : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane::testing::CreateStoreKey(kLumetraToolKey);
    config_.SetNumber("", "TCP Port", 80);
    config_.SetText("DocMap", "/", (site_ / "docs").string() + "/");
    config_.SetText("TypeMap", ".html", "text/html");
  }
  // Writes the start page with one link per target, in the order given, so target i appears in row
  // i + 1 of the report. It has to run before the program is started.
  void Links(const std::vector<std::string>& targets) {
    std::string page;
    for (const std::string& target : targets) page += "<a href='" + server_.Url(target) + "'>x</a>";
    site_.Write("docs/index.html", page);
  }
  // Shared by Report() and the test that starts the program itself, so both use the same cache.
  // The cache folder is a subfolder that SetUp does not create, which lets a test delete it to
  // begin with an empty cache.
  std::vector<std::string> Env() const {
    return {"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string(),
            "XDG_CACHE_HOME=" + (cacheHome_.path() / "cache").string()};
  }
  corvane::testing::ProgramResult Report(std::vector<std::string> args) {
    args.insert(args.begin(), "--report");
    args.push_back("http://localhost/index.html");
    corvane::testing::ProgramSetup setup;
    setup.env = Env();
    return corvane::testing::RunProgram(LUMETRA_PROGRAM, args, setup, std::chrono::seconds(120));
  }
  // Counts since the server started, so the tests take the difference between two calls to get the
  // requests of one run.
  std::size_t Asked() const { return server_.Requests().size(); }
  std::string CacheFile() const { return (cacheHome_.path() / "cache" / "corvane" / "lumetra-remote.db").string(); }

  corvane::testing::ServerStore config_{kServerKey};
  const std::filesystem::path& store_ = config_.file();
  corvane::testing::TempDir site_;
  corvane::testing::TempDir temp_;
  corvane::testing::TempDir cacheHome_;
  TestHttpServer server_{[](TestConnection& connection) {
    const std::string target = connection.target();
    if (target.starts_with("/moved")) {
      connection.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: /page.html"}));
    } else if (target.starts_with("/gone")) {
      connection.Send(HttpAnswer("HTTP/1.0 404 Not Found", {}));
    } else {
      // The title repeats the path asked for, so a row's title tells which page the answer came
      // from. The date is in the older RFC 850 form with a two-digit year.
      connection.Send(HttpAnswer("HTTP/1.0 200 OK",
                                 {"Content-Type: text/html", "Last-Modified: Sunday, 06-Nov-94 08:49:37 GMT"},
                                 "<title>Page " + target + "</title><p>x</p>"));
    }
  }};
};

TEST_F(CachedReport, ALinkRedirectedOnceIsATwinOfWhereItLedEveryOtherTime) {
  // The third link differs by its fragment alone, which is not sent to a server, so all four come
  // down to the same request.
  Links({"/moved", "/moved", "/moved#part", "/moved"});
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const std::size_t before = Asked();
    auto run = Report({"--jobs", jobs, "--view", "url", "--format", "text"});
    EXPECT_EQ(run.exitStatus, kReportClean) << run.err;
    // /moved and where it led, once each.
    EXPECT_EQ(Asked() - before, 2u);
    const std::vector<std::string> rows = Lines(run.out);
    ASSERT_EQ(rows.size(), 5u) << run.out;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // Every link shows the address it was led to and not /moved, and the link with "#part" looks
      // the same as the others.
      EXPECT_EQ(rows[i], "  " + server_.Url("/page.html") + " [HTML] External") << i;
    }
  }
}

TEST_F(CachedReport, AUrlLinkedWithAndWithoutAFragmentIsAskedOnce) {
  // Read ahead, the link with the fragment is met first; walked, the one without.
  site_.Write("docs/index.html", "<a href='b.html'>b</a><a href='" + server_.Url("/far.html#part") + "'>far</a>");
  site_.Write("docs/b.html", "<a href='" + server_.Url("/far.html") + "'>far</a>");
  for (const char* jobs : {"1", "4", "16"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const std::size_t before = Asked();
    auto run = Report({"--jobs", jobs});
    EXPECT_EQ(run.exitStatus, kReportClean) << run.err;
    // Four rows: the start page, b.html, the far link below b.html, and the start page's own far
    // link.
    EXPECT_EQ(Lines(run.out).size(), 4u) << run.out;
    EXPECT_EQ(Asked() - before, 1u);
  }
}

// The temporary copy's name is the one thing a cached answer has not.
std::string WithoutLocalFile(const std::string& rows) {
  // Replaces the value, whether null or a quoted string, with a fixed mark so that rows of two
  // runs can be compared. Text rows do not contain the key and pass through unchanged.
  return std::regex_replace(rows, std::regex("\"local_file\":(null|\"[^\"]*\")"), "\"local_file\":_");
}

TEST_F(CachedReport, ASecondRunAsksOnlyWhatIsProblemOrTooOldAndPrintsTheSameRows) {
  Links({"/page.html", "/moved", "/gone.html", "/other.html"});
  std::vector<std::string> rows[2];
  for (const char* format : {"json", "text"}) {
    SCOPED_TRACE(format);
    // Each format starts with an empty cache. Otherwise the second format's first run would be
    // answered from what the first format's runs had stored.
    std::filesystem::remove_all(cacheHome_.path() / "cache");
    const std::vector<std::string> args = {"--cache", "--format", format, "--view", "url"};
    const std::size_t before = Asked();
    auto first = Report(args);
    EXPECT_EQ(first.exitStatus, kReportFoundBroken) << first.err;
    // The five are /page.html, /moved, /page.html again as the redirect's target, /gone.html and
    // /other.html.
    EXPECT_EQ(Asked() - before, 5u);  // the redirection is two requests
    auto second = Report(args);
    EXPECT_EQ(second.exitStatus, kReportFoundBroken) << second.err;
    EXPECT_EQ(Asked() - before, 6u);  // the 404 alone is asked again
    EXPECT_EQ(WithoutLocalFile(second.out), WithoutLocalFile(first.out));
    // Keeps the first run's rows, JSON at index 0 and text at index 1. The comparison above has
    // already tied them to the second run's rows.
    rows[std::string(format) == "json" ? 0 : 1] = Lines(first.out);
  }
  // The redirected link shows where it went, its title and the page's diagnostics, from the cache too.
  ASSERT_EQ(rows[0].size(), 5u);
  // Row 0 is the start page, so row 2 is the second link, /moved.
  EXPECT_NE(rows[0][2].find("\"url\":\"" + server_.Url("/page.html") + "\""), std::string::npos) << rows[0][2];
  EXPECT_NE(rows[0][2].find("\"title\":\"Page /page.html\""), std::string::npos) << rows[0][2];
  // The server's Last-Modified date, 6 November 1994 08:49:37 GMT, as seconds since 1970.
  EXPECT_NE(rows[0][2].find("\"modified\":784111777"), std::string::npos) << rows[0][2];
  EXPECT_NE(rows[0][2].find("{\"line\":1,\"severity\":1,\"message\":\"missing <!DOCTYPE> declaration\"}"),
            std::string::npos)
      << rows[0][2];
  EXPECT_EQ(rows[1].at(3), "  " + server_.Url("/gone.html") + " [Unknown] External Broken (404 Not Found)");

  // Too old for the run's age: asked again; a problem kept for its own age: not.
  std::size_t before = Asked();
  // An age of zero makes each stored result too old, so all five requests are made again. This run
  // also stores fresh results, the 404 among them, which the next run depends on.
  EXPECT_EQ(Report({"--cache", "--max-cache-age", "0s"}).exitStatus, kReportFoundBroken);
  EXPECT_EQ(Asked() - before, 5u);
  before = Asked();
  // The 404 stored a moment ago is younger than an hour, so this time it comes from the cache as
  // well, and the run still reports the broken link.
  EXPECT_EQ(Report({"--cache", "--max-cache-age-problems", "1h"}).exitStatus, kReportFoundBroken);
  EXPECT_EQ(Asked() - before, 0u);
  // Without --cache it is neither read nor written.
  before = Asked();
  EXPECT_EQ(Report({}).exitStatus, kReportFoundBroken);
  EXPECT_EQ(Asked() - before, 5u);
}

TEST_F(CachedReport, ACacheFileThatIsNoCacheIsSaidAndLeftAlone) {
  Links({"/page.html"});
  const std::string text = "not a database";
  // The program has not run yet, so the folder for the cache file has to be made here.
  std::filesystem::create_directories(std::filesystem::path(CacheFile()).parent_path());
  { std::ofstream(CacheFile()) << text; }
  auto run = Report({"--cache"});
  // A cache that cannot be used leaves the exit status clean. The complaint goes to the error
  // output, and the report still has both of its rows.
  EXPECT_EQ(run.exitStatus, kReportClean);
  EXPECT_NE(run.err.find("Remote Cache: The remote cache cannot be used"), std::string::npos) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 2u);
  EXPECT_EQ(corvane::testing::ReadFile(CacheFile()), text);
}

// The one answer of a query on the cache file ("" when there is none).
std::string AskCache(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error and not a new empty database. Opening
  // for writing lets SQLite roll back a journal that a killed program left behind.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and it has to be closed. Closing a
    // null handle does nothing.
    sqlite3_close(db);
    return "";
  }
  std::string answer;
  // The callback runs once per row and appends the first column, with NULL counting as "". A query
  // with several rows therefore gives their values run together, and a failing one gives whatever
  // was gathered so far.
  sqlite3_exec(
      db, sql,
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] != nullptr ? values[0] : "";
        return 0;
      },
      &answer, nullptr);
  sqlite3_close(db);
  return answer;
}

// SQLite answers with the single row "ok" when it finds nothing wrong, and with descriptions of
// the damage otherwise. A file that cannot be opened gives "", so it counts as not whole.
bool CacheIsWhole(const std::string& path) { return AskCache(path, "PRAGMA integrity_check") == "ok"; }

TEST_F(CachedReport, AKillAtAnyMomentLeavesTheCacheWholeAndUsable) {
  constexpr int kLinks = 150;
  std::vector<std::string> targets;
  for (int i = 0; i < kLinks; ++i) targets.push_back("/p" + std::to_string(i) + ".html");
  Links(targets);
  // Killed after so many answers, while results are being written.
  for (std::size_t answered : {1u, 10u, 30u, 60u}) {
    SCOPED_TRACE(answered);
    // The cache is kept from one kill to the next, so each run asks for links that are not stored
    // yet, and the count of answers starts anew.
    const std::size_t before = Asked();
    corvane::testing::ProgramSetup setup;
    setup.env = Env();
    corvane::testing::StartedProgram lumetra(
        LUMETRA_PROGRAM, {"--report", "--cache", "--jobs", "1", "http://localhost/index.html"}, setup);
    // Polls every 5 ms, for about 10 seconds at most, until the server has seen enough requests.
    for (int waited = 0; Asked() - before < answered && waited < 2000; ++waited) usleep(5000);
    // SIGKILL cannot be caught, so the program gets no chance to finish a write or close the
    // database.
    lumetra.Signal(SIGKILL);
    // The program has to be gone before the file is checked, so that nothing else is using the
    // database.
    lumetra.Wait(std::chrono::seconds(10));
    EXPECT_TRUE(CacheIsWhole(CacheFile()));
  }
  // What was kept is used: only the rest is asked.
  const std::size_t kept = std::stoul("0" + AskCache(CacheFile(), "SELECT count(*) FROM remote_results"));
  EXPECT_GE(kept, 60u);
  const std::size_t before = Asked();
  auto run = Report({"--cache", "--jobs", "1"});
  EXPECT_EQ(run.exitStatus, kReportClean) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 1u + kLinks);
  // With 100 results kept, for example, 150 - 100 = 50 requests remain. A kept result that was not
  // used, or one that was lost, would change this number.
  EXPECT_EQ(Asked() - before, kLinks - kept);
  EXPECT_TRUE(CacheIsWhole(CacheFile()));
  const std::size_t afterAll = Asked();
  // The run before filled in the rest, so this one finds all 150 links in the cache and sends no
  // request.
  EXPECT_EQ(Report({"--cache"}).exitStatus, kReportClean);
  EXPECT_EQ(Asked(), afterAll);
}

}  // namespace
}  // namespace corvane::browser
