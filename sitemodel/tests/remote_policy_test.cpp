// How links to other servers are checked beyond one exchange: the answers
// counted as sound, the request's extra lines, answers asked again, the
// pause between requests to one server and certificates near their end.
// Against servers the tests start on 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "parser/html_parser.h"
#include "platform/registry.h"
#include "platform/testsupport/loopback.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/expand.h"
#include "sitemodel/http_fetch.h"
#include "sitemodel/node.h"
#include "sitemodel/remote_settings.h"
#include "sitemodel/server_config.h"
#include "sitemodel/tests/remote_check_run.h"
#include "sitemodel/tests/test_http_server.h"
#include "sitemodel/tests/test_tls_server.h"

namespace corvane::sitemodel {
namespace {

using testing::HttpAnswer;
using testing::TestConnection;
using testing::TestHttpServer;

// Each text is parsed into inclusive pairs of first and last code. "200..=299" keeps its end and
// gives {200, 299}, while "200 .. 300" leaves its end out and gives the same pair. A single code
// such as 301 becomes {301, 301}. The refused texts cover an empty entry, numbers without three
// digits, a reversed range and a range with no end.
TEST(StatusSet, ReadsCodesAndRangesAndRefusesAnythingElse) {
  struct Case {
    const char* text;
    bool good;
    StatusSet set;
  };
  const std::vector<Case> cases = {
      {"200..=299,403,429", true, {{200, 299}, {403, 403}, {429, 429}}},
      {" 200 .. 300 , 404 ", true, {{200, 299}, {404, 404}}},
      {"301", true, {{301, 301}}},
      {"", false, {}},
      {"200,,300", false, {}},
      {"99", false, {}},
      {"1000", false, {}},
      {"300..=200", false, {}},
      {"200..200", false, {}},  // an empty range
      {"2xx", false, {}},
      {"200..=", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The set starts with a value that no case expects, so a refused text that cleared the set or
    // filled it in part would show in the comparison below.
    StatusSet set = {{1, 1}};
    std::string problem;
    EXPECT_EQ(ParseStatusSet(c.text, set, problem), c.good);
    if (c.good) {
      EXPECT_EQ(set, c.set);
    } else {
      EXPECT_NE(problem.find("is not a status code or range"), std::string::npos) << problem;
      EXPECT_EQ(set, (StatusSet{{1, 1}}));  // left as it was
    }
  }
}

// A header line needs a name without spaces, a colon, and a value free of control characters. The
// value may be empty, as "X-Empty:" shows. The CR LF case matters most, since such a value would
// become a second header line once written into the request.
TEST(HeaderLine, OnlyANameAndAOneLineValuePass) {
  struct Case {
    const char* line;
    bool good;
  };
  const std::vector<Case> cases = {
      {"Accept-Language: en", true},
      {"X-Empty:", true},
      {"Authorization: Bearer a.b", true},
      {"No colon", false},
      {": no name", false},
      {"Two words: x", false},
      {"X: a\r\nInjected: b", false},
      {"X: bell\x07", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string problem;
    EXPECT_EQ(CheckHeaderLine(c.line, problem), c.good);
    // A message is expected exactly when the line is refused. This works because problem is a new,
    // empty string for each case.
    EXPECT_EQ(problem.empty(), c.good);
  }
  // The agent text must be one line and more than blanks. One problem string serves all three
  // calls, so only the returned values are judged here.
  std::string problem;
  EXPECT_TRUE(CheckUserAgent("Checker/2.0 (+http://example.test)", problem));
  EXPECT_FALSE(CheckUserAgent("two\nlines", problem));
  EXPECT_FALSE(CheckUserAgent("  ", problem));
}

class RemotePolicy : public testing::RemoteCheckRun {
 protected:
  // The base set-up comes first, then the tool key is opened, because SetTool writes through
  // App().registry.toolKey. The pacing is cleared so that no test has to wait for a turn left by
  // requests of an earlier one.
  void SetUp() override {
    RemoteCheckRun::SetUp();
    OpenToolKey();
    ForgetServerPacingForTesting();
  }
  // The ASSERT leaves only this helper when it fails: the failure is recorded, but the calling
  // test runs on. Pass a uint32_t variable or a nonzero number, since a literal 0 would fit the
  // text overload equally well and not compile.
  void SetTool(const char* name, uint32_t value) {
    ASSERT_EQ(reg::SetDword(App().registry.toolKey, name, value), reg::kSuccess);
  }
  void SetTool(const char* name, const char* text) {
    ASSERT_EQ(reg::SetString(App().registry.toolKey, name, text), reg::kSuccess);
  }
  // Flattens the node's linked list of messages into "line:severity:message;" entries, so that a
  // test can look for position, severity and wording with one search.
  static std::string Diagnostics(const CNode& node) {
    std::string text;
    for (const parser::CHTMLerr* e = node.errorList(); e != nullptr; e = e->GetNextError()) {
      text += std::to_string(e->GetLine()) + ":" + std::to_string(e->GetSeverity()) + ":" + e->GetMsg() + ";";
    }
    return text;
  }
};

// The set in force is the run's option if given, otherwise the stored setting if it can be read,
// otherwise 2xx. The setting replaces the default rather than adding to it: with "403" alone, a
// 200 counts as broken.
TEST_F(RemotePolicy, TheAcceptedCodesDecideWhichAnswersAreSound) {
  struct Case {
    const char* name;
    const char* setting;              // AcceptCodes, or null for none
    std::optional<StatusSet> option;  // the report's --accept
    const char* statusLine;
    bool broken;
  };
  const std::vector<Case> cases = {
      {"default: 2xx", nullptr, std::nullopt, "HTTP/1.0 204 No Content", false},
      {"default: 403 is broken", nullptr, std::nullopt, "HTTP/1.0 403 Forbidden", true},
      {"setting takes 403", "200..=299,403", std::nullopt, "HTTP/1.0 403 Forbidden", false},
      {"setting leaves 200 out", "403", std::nullopt, "HTTP/1.0 200 OK", true},
      {"bad setting: the default", "lots", std::nullopt, "HTTP/1.0 200 OK", false},
      {"option over setting", "403", StatusSet{{200, 200}}, "HTTP/1.0 200 OK", false},
      {"an accepted 429 is not asked again", nullptr, StatusSet{{429, 429}}, "HTTP/1.0 429 Slow down", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Values outlive a loop pass, so the previous one is removed first. Without this, the last
    // case would run with the "403" stored by the case before it instead of with no setting. The
    // result is ignored because there may be nothing to delete.
    reg::RegDeleteValue(App().registry.toolKey, kAcceptCodesValue);
    if (c.setting != nullptr) SetTool(kAcceptCodesValue, c.setting);
    RemoteSettingsOverride overrides;
    overrides.accept = c.option;
    session_.remoteOverride = overrides;
    TestHttpServer server([&](TestConnection& connection) {
      connection.Send(HttpAnswer(c.statusLine, {"Content-Type: text/html"}, "<p>x</p>"));
    });
    auto node = NodeFor(server.Url("/page.html"));
    // FetchRemote is expected to return true for broken answers too, so its result does not tell
    // whether the page is sound. That is read from the flags and from the local file, which exists
    // only for an accepted answer.
    EXPECT_TRUE(FetchRemote(session_, *node));
    EXPECT_EQ(node->HasFlag(kFlagBroken), c.broken);
    EXPECT_FALSE(node->HasFlag(kFlagNotVerified));
    EXPECT_EQ(node->localFile() != nullptr, !c.broken);
    // One request for every case: neither a 403 nor an accepted 429 is asked again, although a 429
    // outside the accepted set is.
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

// Both requests are compared as whole texts, which fixes the order: request line, User-Agent,
// Host, then the extra lines. The first uses the stored values, the second those of the run. The
// run's header list replaces the stored one, so Accept-Language and From are absent from the
// second request.
TEST_F(RemotePolicy, TheRequestCarriesTheSettingsLinesAfterItsOwnAndTheirAgent) {
  TestHttpServer server([](TestConnection& connection) { connection.Send(HttpAnswer("HTTP/1.0 200 OK", {})); });
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  // Stored: one line that would split the request is left out.
  const std::string stored("Accept-Language: de\0X-Bad: a\r\nInjected: b\0From: web@example.test\0\0", 64);
  // Written as raw bytes because the value holds several lines with NULs between them. The string
  // above was built with an explicit length for the same reason: without it, it would end at the
  // first NUL, after "Accept-Language: de".
  ASSERT_EQ(reg::RegSetValue(App().registry.toolKey, kRequestHeadersValue, reg::REG_MULTI_SZ,
                             reinterpret_cast<const uint8_t*>(stored.data()), static_cast<uint32_t>(stored.size())),
            reg::kSuccess);
  SetTool(kUserAgentValue, "Stored-Agent/1");
  auto node = NodeFor(server.Url("/a.html"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  RemoteSettingsOverride overrides;
  overrides.headers = std::vector<std::string>{"X-Run: 1"};
  overrides.userAgent = "Run-Agent/2";
  session_.remoteOverride = overrides;
  auto again = NodeFor(server.Url("/b.html"));
  EXPECT_TRUE(FetchRemote(session_, *again));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "GET /a.html HTTP/1.0\r\nUser-Agent: Stored-Agent/1\r\n" + host +
                             "Accept-Language: de\r\nFrom: web@example.test\r\n\r\n");
  EXPECT_EQ(requests[1], "GET /b.html HTTP/1.0\r\nUser-Agent: Run-Agent/2\r\n" + host + "X-Run: 1\r\n\r\n");
}

// A server whose answers are given in turn, the last one for every later request.
class ScriptedServer {
 public:
  // The handler works on this object's members through the captured pointer, so the object must
  // stay where it was built. The list must hold at least one answer, because the index is taken
  // from size() - 1.
  explicit ScriptedServer(std::vector<std::string> answers)
      : answers_(std::move(answers)), server_([this](TestConnection& connection) {
          std::string answer;
          {
            std::lock_guard<std::mutex> hold(mutex_);
            // The index stops at the last answer. With {busy, sound} the first request gets entry
            // 0, the second entry 1, and a third would get min(2, 1) = 1 again.
            answer = answers_[std::min(served_, answers_.size() - 1)];
            // Counted and timed before the answer is sent, so a client that has its answer in hand
            // finds its own request already included in served() and times().
            ++served_;
            times_.push_back(std::chrono::steady_clock::now());
          }
          // Sent after the lock is released, so a slow client does not hold up served() or
          // times(). An empty answer sends nothing, which the client sees as a connection closed
          // without a reply.
          connection.Send(answer);
        }) {}
  std::string Url(std::string_view target) const { return server_.Url(target); }
  std::size_t served() {
    std::lock_guard<std::mutex> hold(mutex_);
    return served_;
  }
  // Returns a copy made under the lock, so the caller can index it while the server goes on
  // answering.
  std::vector<std::chrono::steady_clock::time_point> times() {
    std::lock_guard<std::mutex> hold(mutex_);
    return times_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> answers_;
  std::size_t served_ = 0;
  std::vector<std::chrono::steady_clock::time_point> times_;
  // Declared last so that the mutex, answers and counters exist before the server can call the
  // handler, and so that the server is destroyed before them. Moving it up would let a request
  // touch members that are not there.
  TestHttpServer server_;
};

// The retries setting counts the requests after the first: with 2 retries, a server that is always
// down sees 3 requests. When they run out, the last outcome is judged. A status such as 503 makes
// the link broken, while a closed connection leaves it not verified, since no answer about the
// page ever came.
TEST_F(RemotePolicy, AnswersWorthAskingAgainAreAskedUpToTheRetriesAndThenJudged) {
  // A Retry-After of 0 keeps the repeated requests from slowing the test.
  const std::string busy = HttpAnswer("HTTP/1.0 429 Too Many Requests", {"Retry-After: 0"});
  const std::string down = HttpAnswer("HTTP/1.0 503 Service Unavailable", {"Retry-After: 0"});
  const std::string sound = HttpAnswer("HTTP/1.0 200 OK", {"Content-Type: text/html"}, "<p>fine</p>");
  struct Case {
    const char* name;
    uint32_t retries;
    std::vector<std::string> answers;
    std::size_t requests;
    uint32_t flags;  // of Broken and Not Verified
    ReasonKind reason = ReasonKind::None;
  };
  const std::vector<Case> cases = {
      {"429, then sound", 2, {busy, sound}, 2, 0},
      {"503 every time", 2, {down}, 3, kFlagBroken, ReasonKind::HttpStatus},
      {"no retries", 0, {down, sound}, 1, kFlagBroken, ReasonKind::HttpStatus},
      {"closed before any answer, then sound", 2, {"", sound}, 2, 0},
      {"closed every time: says nothing of the page", 1, {""}, 2, kFlagNotVerified, ReasonKind::ConnectionReset},
      {"a pause of an hour is not waited for",
       2,
       {HttpAnswer("HTTP/1.0 503 Service Unavailable", {"Retry-After: 3600"}), sound},
       1,
       kFlagBroken,
       ReasonKind::HttpStatus},
      {"a 404 is not asked again",
       2,
       {HttpAnswer("HTTP/1.0 404 Not Found", {}), sound},
       1,
       kFlagBroken,
       ReasonKind::HttpStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetTool(kRemoteRetriesValue, c.retries);
    ScriptedServer server(c.answers);
    auto node = NodeFor(server.Url("/page.html"));
    EXPECT_TRUE(FetchRemote(session_, *node));
    EXPECT_EQ(server.served(), c.requests);
    // Only these two flags are compared, so others that a fetch may set do not matter here.
    EXPECT_EQ(node->flags() & (kFlagBroken | kFlagNotVerified), c.flags);
    EXPECT_EQ(node->reason().kind, c.reason) << node->reason().detail;
    // The answers asked again leave nothing of themselves.
    if (c.flags == 0) {
      // The busy answer carries no Content-Type, so the type seen here has to come from the sound
      // answer that followed it.
      EXPECT_STREQ(node->mimeType(), "text/html");
    }
  }
}

// The limit covers the pauses as well as the requests. With a limit of 3, a pause of 1 second fits
// and the second request is made. A pause of 5 does not fit, so the 503 is judged at once and the
// server sees a single request.
TEST_F(RemotePolicy, RetriesWaitAsRetryAfterSaysButNotPastTheDeadline) {
  SetTool(kRemoteTimeLimitValue, 3);
  const std::string sound = HttpAnswer("HTTP/1.0 200 OK", {});
  {
    ScriptedServer server({HttpAnswer("HTTP/1.0 503 Unavailable", {"Retry-After: 1"}), sound});
    auto node = NodeFor(server.Url("/soon.html"));
    EXPECT_TRUE(FetchRemote(session_, *node));
    // An ASSERT, because the next line reads both entries and must not run with fewer.
    ASSERT_EQ(server.times().size(), 2u);
    // The times are taken when the server handles each request, so 50 ms of the full second are
    // allowed for uneven delays on the way.
    EXPECT_GE(server.times()[1] - server.times()[0], std::chrono::milliseconds(950));
    EXPECT_FALSE(node->HasFlag(kFlagBroken));
  }
  {
    ScriptedServer server({HttpAnswer("HTTP/1.0 503 Unavailable", {"Retry-After: 5"}), sound});
    auto node = NodeFor(server.Url("/later.html"));
    EXPECT_TRUE(FetchRemote(session_, *node));
    EXPECT_EQ(server.served(), 1u);
    EXPECT_TRUE(node->HasFlag(kFlagBroken));
  }
}

TEST_F(RemotePolicy, RequestsToOneServerKeepTheHostIntervalApart) {
  RemoteSettingsOverride overrides;
  // Long enough that a loaded machine's slow fetch is never taken for a wait.
  constexpr int kIntervalMs = 1000;
  overrides.hostIntervalMs = kIntervalMs;
  session_.remoteOverride = overrides;
  ScriptedServer server({HttpAnswer("HTTP/1.0 200 OK", {})});
  ScriptedServer other({HttpAnswer("HTTP/1.0 200 OK", {})});
  for (const char* page : {"/1.html", "/2.html", "/3.html"}) {
    auto node = NodeFor(server.Url(page));
    EXPECT_TRUE(FetchRemote(session_, *node));
    // Another server does not wait for this one's turn (its own comes at once:
    // the previous request to it was a turn of the first server ago).
    const auto before = std::chrono::steady_clock::now();
    auto elsewhere = NodeFor(other.Url(page));
    EXPECT_TRUE(FetchRemote(session_, *elsewhere));
    // A wait for the first server's turn would take about the whole 1000 ms, so anything under 900
    // ms counts as not having waited.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kIntervalMs - 100));
  }
  const auto times = server.times();
  // Three pages must give three requests, since a retry would add an entry and upset the gaps
  // compared below. Only a lower bound is checked, so a slow machine cannot fail it.
  ASSERT_EQ(times.size(), 3u);
  for (std::size_t i = 1; i < times.size(); ++i)
    EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(kIntervalMs - 10));
}

// The warning depends on the days left and on the stored number of days. The same certificate with
// a month left passes quietly at the default but is warned of at 60 days, and 0 turns the warning
// off even for one that ends tomorrow.
TEST_F(RemotePolicy, ACertificateNearItsEndGivesAWarningThatIsNoProblem) {
  // The test authority has to be trusted before the first fetch. Otherwise the connection would
  // fail on trust and never come to the question of the end date.
  testing::TrustTestCertificateAuthority();
  struct Case {
    const char* name;
    testing::TestCertificate certificate;
    uint32_t warnDays;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"ends tomorrow", testing::TestCertificate::EndsTomorrow, kDefaultCertificateWarnDays, true},
      {"warnings off", testing::TestCertificate::EndsTomorrow, 0, false},
      {"a month left", testing::TestCertificate::Valid, kDefaultCertificateWarnDays, false},
      {"a month left, warned 60 days ahead", testing::TestCertificate::Valid, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetTool(kCertificateWarnDaysValue, c.warnDays);
    testing::TestTlsServer server(c.certificate, [](const std::string&) {
      return HttpAnswer("HTTP/1.0 200 OK", {"Content-Type: text/html"}, "<html><body><p>x</body></html>");
    });
    auto node = NodeFor(server.Url("/page.html"));
    // Checked and examined as a walk does: the page's own parse keeps the warning.
    EXPECT_EQ(MakeCurrent(session_, *node), Readiness::Current);
    // The warning goes into the node's messages only. A link whose certificate is about to end is
    // still sound and verified.
    EXPECT_FALSE(node->HasFlag(kFlagBroken));
    EXPECT_FALSE(node->HasFlag(kFlagNotVerified));
    const std::string diagnostics = Diagnostics(*node);
    EXPECT_EQ(diagnostics.find("0:1:the certificate of 127.0.0.1 expires on 20") != std::string::npos, c.warned)
        << diagnostics;
  }
}

}  // namespace
}  // namespace corvane::sitemodel

namespace corvane::sitemodel {
namespace {

// Names from a hosts file of the test's own (c-ares reads $CARES_HOSTS).
class BothFamilies : public RemotePolicy {
 protected:
  // Writes the hosts file and points the variable at it. A second call in one test first ends the
  // earlier setting, because emplace destroys the old value before it builds the new one.
  void Names(const std::string& lines) { hosts_.emplace("CARES_HOSTS", temp_.Write("hosts", lines).string()); }
  static std::string Page() { return HttpAnswer("HTTP/1.0 200 OK", {"Content-Type: text/html"}, "<p>x</p>"); }
  // Empty until Names is called. As a member of the derived class it is destroyed before temp_, so
  // the variable is let go before the directory holding its file.
  std::optional<corvane::testing::ScopedEnv> hosts_;
};

// The same server is reached once through the hosts file and once by a literal address, which
// needs brackets in a URL to keep its colons apart from the port. Neither form may be rewritten,
// in the node's URL or in the Host line.
TEST_F(BothFamilies, AServerOnTheIPv6LoopbackIsReachedByNameAndByItsAddress) {
  TestHttpServer server([](TestConnection& c) { c.Send(Page()); }, "::1");
  Names("::1 six.test\n");
  for (const std::string& url : {server.Url("/a.html", "six.test"), server.Url("/b.html", "[::1]")}) {
    SCOPED_TRACE(url);
    auto node = NodeFor(url);
    EXPECT_TRUE(FetchRemote(session_, *node));
    EXPECT_EQ(node->flags() & (kFlagBroken | kFlagNotVerified), 0u) << node->reason().detail;
    EXPECT_STREQ(node->url(), url.c_str());
  }
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("\r\nHost: six.test:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
  EXPECT_NE(requests[1].find("\r\nHost: [::1]:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
}

// The name has one address of each family, but the server listens on only one of them, so the same
// port on the other refuses. Running it both ways round shows that success does not depend on
// which family is tried first.
TEST_F(BothFamilies, WhenOneFamilyDoesNotAnswerTheOtherIs) {
  struct Case {
    const char* name;
    const char* serving;  // the address that answers; the other refuses
    const char* refusing;
  };
  for (const Case& c : {Case{"only IPv6 answers", "::1", "127.0.0.2"}, Case{"only IPv4 answers", "127.0.0.2", "::1"}}) {
    SCOPED_TRACE(c.name);
    TestHttpServer server([](TestConnection& connection) { connection.Send(Page()); }, c.serving);
    Names("127.0.0.2 dual.test\n::1 dual.test\n");
    auto node = NodeFor(server.Url("/page.html", "dual.test"));
    EXPECT_TRUE(FetchRemote(session_, *node));
    EXPECT_EQ(node->flags() & (kFlagBroken | kFlagNotVerified), 0u) << node->reason().detail;
    // The refused attempt never reaches the server, and the name's two addresses must not lead to
    // two requests.
    EXPECT_EQ(server.Requests().size(), 1u);
  }
  // Neither: the last refusal is the reason.
  const uint16_t port = corvane::testing::FreeLoopbackPort();
  Names("127.0.0.2 dual.test\n::1 dual.test\n");
  // Nothing listens on this port at either address, so both attempts are refused. No answer came,
  // hence not verified rather than broken.
  auto node = NodeFor("http://dual.test:" + std::to_string(port) + "/page.html");
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
  EXPECT_EQ(node->reason().kind, ReasonKind::ConnectionRefused);
}

TEST_F(BothFamilies, AnAddressThatKeepsSilentIsOvertakenByTheNext) {
  // A listener whose one place in its queue is taken: it never answers a
  // connect again, as a host behind a dead route would not.
  uint16_t port = 0;
  // The port starts at 0 so that the system picks a free one. The helper gives it back in port,
  // which the filler and the second server then use.
  const int silent = corvane::testing::BindLoopbackAt("::1", SOCK_STREAM, port, 0);
  // Takes the one place in the queue. It is non-blocking so that the connect below cannot hang the
  // test, and it stays open to the end because closing it early could free the place.
  const int filler = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  address.sin6_addr = in6addr_loopback;
  ::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Must use the silent listener's port: the URL names only one, and it has to lead to both
  // addresses of slow.test.
  TestHttpServer server([](TestConnection& connection) { connection.Send(Page()); }, "127.0.0.2", port);
  Names("::1 slow.test\n127.0.0.2 slow.test\n");
  const auto start = std::chrono::steady_clock::now();
  auto node = NodeFor(server.Url("/page.html", "slow.test"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_EQ(node->flags() & (kFlagBroken | kFlagNotVerified), 0u) << node->reason().detail;
  // Well before the connect limit of 10 s: the second attempt began 250 ms after the first.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ::close(filler);
  ::close(silent);
}

}  // namespace
}  // namespace corvane::sitemodel

namespace corvane::sitemodel {
namespace {

// Each case is one redirect: the first request is answered with a 302 and the second is compared.
// From "/dir/old?id=1", "new.html?x=2" replaces the last path part and the query and gives
// "/dir/new.html?x=2", while "?page=2" replaces only the query and gives "/dir/old?page=2".
TEST_F(RemotePolicy, ALocationNamesTheWholeNextUrlAndARelativeOneResolvesAsALinkDoes) {
  struct Case {
    const char* from;      // the link's target
    std::string location;  // what the server answers it with
    const char* asked;     // the request target that follows
  };
  const std::vector<Case> cases = {
      {"/old?id=1", "{server}/new", "/new"},  // the old query does not stay
      {"/dir/old?id=1", "new.html?x=2", "/dir/new.html?x=2"},
      {"/dir/old?id=1", "/top.html", "/top.html"},
      {"/dir/old?id=1", "?page=2", "/dir/old?page=2"},
      {"/dir/old.html#part", "{server}/moved.html", "/moved.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.location);
    // Held by reference in the handler and filled after the server is built, because the address
    // includes a port known only then. It must be set before the fetch, or an absolute Location
    // would lack its server.
    std::string base;
    TestHttpServer server([&](TestConnection& connection) {
      // A fragment is not sent in a request, so "/dir/old.html#part" arrives as "/dir/old.html".
      // The second comparison cuts the case's text at the '#'; without one, find gives npos and
      // the whole text is kept.
      if (connection.target() == c.from ||
          connection.target() == std::string(c.from).substr(0, std::string(c.from).find('#'))) {
        std::string location = c.location;
        // The mark "{server}" is 8 characters long, so "{server}/new" becomes the base followed by
        // "/new". Other locations are sent as they stand, to be resolved by the client.
        if (location.starts_with("{server}")) location = base + location.substr(8);
        connection.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: " + location}));
      } else {
        connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-Type: text/html"}, "<p>x</p>"));
      }
    });
    base = server.Url("");
    auto node = NodeFor(server.Url(c.from));
    EXPECT_TRUE(FetchRemote(session_, *node));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Cutting before " HTTP/1.0" leaves the method and the full target, so a query wrongly kept or
    // dropped would show.
    EXPECT_EQ(requests[1].substr(0, requests[1].find(" HTTP/1.0")), std::string("GET ") + c.asked);
    EXPECT_EQ(std::string(node->url()), server.Url(c.asked));
    EXPECT_FALSE(node->HasFlag(kFlagBroken));
  }
  // A fragment the Location does not name stays the link's.
  TestHttpServer server([](TestConnection& connection) {
    if (connection.target() == "/a.html") {
      connection.Send(HttpAnswer("HTTP/1.0 301 Moved", {"Location: /b.html"}));
    } else {
      connection.Send(HttpAnswer("HTTP/1.0 200 OK", {}));
    }
  });
  auto node = NodeFor(server.Url("/a.html#part"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  // The redirect changes the file to b.html, yet the link still points at the same part of it.
  EXPECT_STREQ(node->fragment(), "part");
  EXPECT_STREQ(node->file(), "b.html");
}

}  // namespace
}  // namespace corvane::sitemodel
