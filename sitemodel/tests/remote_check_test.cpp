// Checking links to other servers against servers the tests start on
// 127.0.0.1. Each server stops by itself; every wait below is bounded by
// the fetch's own limits.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "parser/html_parser.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/http_fetch.h"
#include "sitemodel/locate.h"
#include "sitemodel/name_lookup.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/temp_file.h"
#include "sitemodel/tests/remote_check_run.h"
#include "sitemodel/tests/test_http_server.h"

namespace corvane::sitemodel {
namespace {

using testing::HttpAnswer;
using testing::TestConnection;
using testing::TestHttpServer;

class RemoteCheck : public testing::RemoteCheckRun {
 protected:
  void SetUp() override {
    // Starts the numbering of temporary copies again, which is what lets a test expect a name such
    // as lm0.html whatever ran before it.
    ResetTempFileCounter();
    RemoteCheckRun::SetUp();
    store_.SetText("TypeMap", ".gif", "image/gif");
  }

  std::string CopyOf(const CNode& node) {
    return node.localFile() ? corvane::testing::ReadFile(node.localFile()) : std::string("<no copy>");
  }
};

TEST_F(RemoteCheck, SuccessfulAnswersGiveTypeSizeDateAndACopy) {
  struct Case {
    const char* name;
    std::string answer;
    std::string body;
    int32_t size;
    const char* mime;
  };
  std::string page = "<html><body>hello</body></html>";
  std::vector<Case> cases = {
      {"with length",
       HttpAnswer("HTTP/1.0 200 OK",
                  {"Content-Type: text/html", "Content-Length: " + std::to_string(page.size()),
                   "Last-Modified: Sunday, 06-Nov-94 08:49:37 GMT"},
                  page + "trailing bytes past the length"),
       page, static_cast<int32_t>(page.size()), "text/html"},
      {"without length",
       HttpAnswer("HTTP/1.0 200 OK",
                  {"Content-Type: text/html; charset=utf-8", "Last-Modified: Sunday, 06-Nov-94 08:49:37 GMT"}, page),
       page, 0, "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server([&](TestConnection& connection) { connection.Send(c.answer); });
    auto node = NodeFor(server.Url("/docs/page.html"));
    EXPECT_TRUE(FetchRemote(session_, *node));
    EXPECT_FALSE(node->HasFlag(kFlagBroken));
    EXPECT_FALSE(node->HasFlag(kFlagNotVerified));
    EXPECT_STREQ(node->mimeType(), c.mime);
    EXPECT_EQ(node->kind(), NodeKind::Html);
    EXPECT_EQ(node->fileStatus().size, c.size);
    EXPECT_EQ(node->fileStatus().modified, 784111777u);  // 1994-11-06 08:49:37 UTC
    EXPECT_EQ(CopyOf(*node), c.body);
    ASSERT_NE(node->localFile(), nullptr);
    EXPECT_EQ(std::filesystem::path(node->localFile()).parent_path(), temp_.path());
    EXPECT_EQ(std::filesystem::path(node->localFile()).extension(), ".html");
    EXPECT_EQ(std::filesystem::status(node->localFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(boxes_.Count(), 0u);
  }
}

TEST_F(RemoteCheck, TheRequestCarriesOnlyTheNodesPartsTheAgentAndTheHost) {
  TestHttpServer server([](TestConnection& connection) { connection.Send(HttpAnswer("HTTP/1.0 404 Not Found", {})); });
  auto node = NodeFor(server.Url("/cgi-bin/find?q=a%20b"));
  node->SetMethod("POST");
  EXPECT_TRUE(FetchRemote(session_, *node));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "POST /cgi-bin/find?q=a%20b HTTP/1.0\r\nUser-Agent: Quennell-Lumetra-Browser/1.0bb\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) + "\r\n\r\n");
}

TEST_F(RemoteCheck, EachSiteOnOneAddressGivesItsOwnAnswer) {
  // One server, two sites told apart by the Host line alone.
  TestHttpServer server([](TestConnection& connection) {
    const std::string& request = connection.request();
    if (request.find("\r\nHost: localhost:") != std::string::npos) {
      connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/plain"}, "site one"));
    } else if (request.find("\r\nHost: 127.0.0.1:") != std::string::npos) {
      connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/plain"}, "site two"));
    } else {
      connection.Send(HttpAnswer("HTTP/1.0 400 Bad Request", {}));
    }
  });
  auto one = NodeFor(server.Url("/page.txt", "localhost"));
  auto two = NodeFor(server.Url("/page.txt"));
  EXPECT_TRUE(FetchRemote(session_, *one));
  EXPECT_TRUE(FetchRemote(session_, *two));
  EXPECT_FALSE(one->HasFlag(kFlagBroken));
  EXPECT_FALSE(two->HasFlag(kFlagBroken));
  EXPECT_EQ(CopyOf(*one), "site one");
  EXPECT_EQ(CopyOf(*two), "site two");
}

TEST(BuildRequest, NothingAPageSaysCanEndTheRequestLine) {
  struct Case {
    const char* method;
    const char* path;
    const char* file;
    const char* query;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "/a/", "b.html", nullptr, "GET /a/b.html HTTP/1.0"},
      {"", "/", nullptr, nullptr, "GET / HTTP/1.0"},
      {"GET\r\nX-Injected: 1", "/", nullptr, nullptr, "GET / HTTP/1.0"},
      {"PUT", "/a b/\r\nHost: evil/", "c\n.html", "x=\r\ny",
       "PUT /a%20b/%0D%0AHost:%20evil/c%0A.html?x=%0D%0Ay HTTP/1.0"},
      {"GET", "/caf\xe9/", "\x7f", "", "GET /caf%E9/%7F? HTTP/1.0"},
  };
  for (const Case& c : cases) {
    Url url;
    url.SetScheme("http");
    url.SetHost("example.test");
    url.SetPort(80);
    url.SetPath(c.path);
    url.SetFile(c.file);
    url.SetQuery(c.query);
    std::string request = BuildRequest(url, c.method);
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(request,
              std::string(c.expected) + "\r\nUser-Agent: Quennell-Lumetra-Browser/1.0bb\r\nHost: example.test\r\n\r\n");
  }
}

TEST(BuildRequest, TheHostLineNamesThePortOnlyWhenItIsNotTheSchemesOwn) {
  struct Case {
    const char* scheme;
    const char* host;
    int32_t port;
    const char* hostLine;
  };
  const Case cases[] = {
      {"http", "example.test", 80, "Host: example.test"},
      {"http", "example.test", 8080, "Host: example.test:8080"},
      {"https", "example.test", 443, "Host: example.test"},
      {"https", "example.test", 80, "Host: example.test:80"},
      {"http", "evil\r\nX-Injected: 1", 80, "Host: evil%0D%0AX-Injected:%201"},
  };
  for (const Case& c : cases) {
    Url url;
    url.SetScheme(c.scheme);
    url.SetHost(c.host);
    url.SetPort(c.port);
    url.SetPath("/");
    SCOPED_TRACE(c.hostLine);
    EXPECT_EQ(BuildRequest(url), std::string("GET / HTTP/1.0\r\nUser-Agent: Quennell-Lumetra-Browser/1.0bb\r\n") +
                                     c.hostLine + "\r\n\r\n");
  }
}

TEST_F(RemoteCheck, FailureStatusesMarkTheNodeBroken) {
  const char* answers[] = {
      "HTTP/1.0 404 Not Found\r\n\r\n", "HTTP/1.0 500 Oops\r\nContent-type: text/html\r\n\r\nbody",
      "HTTP/1.0\r\n\r\n",  // the first answer line ends before a number
      "garbage",           // no status at all, then the connection ends
  };
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    TestHttpServer server([&](TestConnection& connection) { connection.Send(answer); });
    auto node = NodeFor(server.Url("/missing.html"));
    EXPECT_TRUE(FetchRemote(session_, *node));
    EXPECT_TRUE(node->HasFlag(kFlagBroken));
    EXPECT_FALSE(node->HasFlag(kFlagNotVerified));
    EXPECT_EQ(node->localFile(), nullptr);
  }
}

// Each way an exchange fails keeps its own reason: kind, detail, and the
// status when the server gave one.
TEST_F(RemoteCheck, EachFailureKeepsItsOwnReason) {
  // Each answer as it first comes: asking again has tests of its own.
  OpenToolKey();
  ASSERT_EQ(reg::SetDword(App().registry.toolKey, kRemoteRetriesValue, 0), reg::kSuccess);
  uint16_t closedPort;
  {
    TestHttpServer gone([](TestConnection&) {});
    closedPort = gone.port();
  }
  struct Case {
    const char* name;
    std::function<void(TestConnection&)> serve;
    uint32_t flag;
    CheckOutcome reason;
  };
  const Case cases[] = {
      {"not found", [](TestConnection& c) { c.Send("HTTP/1.0 404 Not Found\r\n\r\n"); }, kFlagBroken,
       Outcome(ReasonKind::HttpStatus, "404 Not Found", 404)},
      {"server error", [](TestConnection& c) { c.Send("HTTP/1.1 503 Service Unavailable\r\n\r\nbusy"); }, kFlagBroken,
       Outcome(ReasonKind::HttpStatus, "503 Service Unavailable", 503)},
      {"no status", [](TestConnection& c) { c.Send("garbage"); }, kFlagBroken,
       Outcome(ReasonKind::HttpStatus, "no status line")},
      // Says nothing of the page: not verified, not broken.
      {"nothing at all", [](TestConnection&) {}, kFlagNotVerified,
       Outcome(ReasonKind::ConnectionReset, "the connection ended before an answer")},
      {"endless redirections",
       [](TestConnection& c) { c.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: " + c.target()})); }, kFlagBroken,
       Outcome(ReasonKind::TooManyRedirections, "too many redirections (more than 10)")},
      {"a head that never ends",
       [](TestConnection& c) {
         if (!c.Send("HTTP/1.0 200 OK\r\n")) return;
         for (int i = 0; i < 100 && c.Send("X-Filler: " + std::string(1000, 'f') + "\r\n"); ++i) {
         }
       },
       kFlagNotVerified, Outcome(ReasonKind::HeadTooLarge, "the answer's head is over 64 KB")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server(c.serve);
    auto node = NodeFor(server.Url("/page.html"));
    EXPECT_TRUE(FetchRemote(session_, *node));
    EXPECT_TRUE(node->HasFlag(c.flag));
    EXPECT_EQ(node->reason(), c.reason);
  }

  SCOPED_TRACE("no server on the port");
  auto refused = NodeFor("http://127.0.0.1:" + std::to_string(closedPort) + "/x.html");
  EXPECT_TRUE(FetchRemote(session_, *refused));
  EXPECT_TRUE(refused->HasFlag(kFlagNotVerified));
  EXPECT_EQ(refused->reason().kind, ReasonKind::ConnectionRefused);
  EXPECT_EQ(refused->reason().detail, "Connection refused");

  SCOPED_TRACE("a name nobody knows");
  auto unknown = NodeFor("http://no-such-host.invalid/x.html");
  EXPECT_TRUE(FetchRemote(session_, *unknown));
  EXPECT_EQ(unknown->reason().kind, ReasonKind::NameLookup);
  EXPECT_TRUE(unknown->reason().detail.starts_with("no-such-host.invalid: ")) << unknown->reason().detail;

  SCOPED_TRACE("another scheme");
  auto ftp = NodeFor("ftp://files.example.test/pub/readme.txt");
  EXPECT_TRUE(Locate(session_, *ftp));
  EXPECT_EQ(ftp->reason(), Outcome(ReasonKind::NotChecked, "links with the scheme ftp are not checked"));
}

TEST_F(RemoteCheck, ASoundAnswerLeavesNoReasonAndAFailureAfterRedirectionsKeepsTheLast) {
  TestHttpServer server([](TestConnection& connection) {
    if (connection.target() == "/one.html") {
      connection.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: /two.html"}));
    } else if (connection.target() == "/two.html") {
      connection.Send(HttpAnswer("HTTP/1.0 410 Gone", {}));
    } else {
      connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, "fine"));
    }
  });
  auto sound = NodeFor(server.Url("/fine.html"));
  EXPECT_TRUE(FetchRemote(session_, *sound));
  EXPECT_FALSE(sound->hasReason());
  EXPECT_FALSE(sound->reason().present());

  auto moved = NodeFor(server.Url("/one.html"));
  EXPECT_TRUE(FetchRemote(session_, *moved));
  EXPECT_EQ(moved->reason(), Outcome(ReasonKind::HttpStatus, "410 Gone", 410));
}

TEST_F(RemoteCheck, RedirectionsAreFollowedAndTheNodeTakesTheNewAddress) {
  TestHttpServer server([](TestConnection& connection) {
    std::string target = connection.target();
    if (target == "/one.html") {
      connection.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: /two.html"}));
    } else if (target == "/two.html") {
      connection.Send(HttpAnswer("HTTP/1.0 301 Moved", {"URI: /three.html"}));
    } else if (target == "/three.html") {
      connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, "three"));
    }
  });
  auto node = NodeFor(server.Url("/one.html"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_FALSE(node->HasFlag(kFlagBroken));
  EXPECT_EQ(CopyOf(*node), "three");
  EXPECT_STREQ(node->file(), "three.html");
  EXPECT_EQ(std::string(node->url()), server.Url("/three.html"));
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(RemoteCheck, ARedirectLineLocatesTheNewAddressAndEndsTheExchange) {
  TestHttpServer target([](TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: image/gif"}, "GIF89a"));
  });
  TestHttpServer first([&](TestConnection& connection) {
    connection.Send(
        HttpAnswer("HTTP/1.0 200 OK", {"Redirect: " + target.Url("/logo.gif"), "Content-type: text/html"}, "ignored"));
  });
  auto node = NodeFor(first.Url("/old.html"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_STREQ(node->mimeType(), "image/gif");
  EXPECT_EQ(node->kind(), NodeKind::Image);
  EXPECT_EQ(CopyOf(*node), "GIF89a");
  EXPECT_EQ(std::filesystem::path(node->localFile()).extension(), ".gif");
}

TEST_F(RemoteCheck, AnEndlessChainOfRedirectionsEndsBroken) {
  TestHttpServer server([](TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: " + connection.target()}));
  });
  auto node = NodeFor(server.Url("/loop.html"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_TRUE(node->HasFlag(kFlagBroken));
  // The first request and ten redirections.
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(1 + kMaxRedirections));
  ASSERT_NE(node->errorList(), nullptr) << "the cut chain says why";
  EXPECT_STREQ(node->errorList()->GetMsg(), "too many redirections (more than 10)");
  EXPECT_EQ(node->errorList()->GetSeverity(), parser::kSeverityError);
  EXPECT_EQ(node->errorList()->GetNextError(), nullptr);

  // The limit counts one chain: the next fetch starts afresh.
  TestHttpServer once([](TestConnection& connection) {
    if (connection.target() == "/a.html") connection.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: /b.html"}));
    else connection.Send(HttpAnswer("HTTP/1.0 200 OK", {}, "b"));
  });
  auto next = NodeFor(once.Url("/a.html"));
  EXPECT_TRUE(FetchRemote(session_, *next));
  EXPECT_FALSE(next->HasFlag(kFlagBroken));
}

TEST_F(RemoteCheck, AServerThatNeverAnswersEndsNotVerifiedAfterTheReadLimit) {
  TestHttpServer server([](TestConnection& connection) { connection.Hold(std::chrono::seconds(15)); });
  auto node = NodeFor(server.Url("/slow.html"));
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(FetchRemote(session_, *node));
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
  EXPECT_FALSE(node->HasFlag(kFlagBroken));
  EXPECT_GE(waited, std::chrono::milliseconds(9900));
  EXPECT_EQ(node->reason(), Outcome(ReasonKind::ReadTimeout, "no answer within 10 s"));
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(RemoteCheck, ALongHeadLineIsCutAndItsRestReadAsTheNextLine) {
  // The header starts exactly where the first 2047 characters end.
  std::string padding = "X-Padding: " + std::string(2047 - 11, 'a');
  TestHttpServer server([&](TestConnection& connection) {
    connection.Send("HTTP/1.0 200 OK\r\n" + padding + "Content-type: image/gif\r\n\r\nGIF");
  });
  auto node = NodeFor(server.Url("/picture"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_STREQ(node->mimeType(), "image/gif");
  EXPECT_EQ(CopyOf(*node), "GIF");
}

// The peak memory of the process so far, which Linux gives in kilobytes. It never falls, so a
// difference between two readings shows only growth beyond the earlier peak.
long MaxResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(RemoteCheck, AHeadThatNeverEndsIsNotVerifiedOnceItPassesItsLimit) {
  // Each server would go on for ever; none of them may hold the fetch, or
  // grow its memory, beyond the head's limit.
  struct Case {
    const char* name;
    std::string start;
    std::string repeat;
  };
  const Case cases[] = {
      {"one endless line", "HTTP/1.0 200 OK\r\nX-Endless: ", std::string(64 * 1024, 'e')},
      {"endless lines", "HTTP/1.0 200 OK\r\n", "X-Filler: " + std::string(90, 'f') + "\r\n"},
      {"endless status lines", "", "HTTP/1.0 OK\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<uint64_t> sent{0};
    TestHttpServer server([&](TestConnection& connection) {
      if (!connection.Send(c.start)) return;
      while (connection.Send(c.repeat)) sent += c.repeat.size();
    });
    long before = MaxResidentKilobytes();
    auto node = NodeFor(server.Url("/endless"));
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(FetchRemote(session_, *node));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
    EXPECT_EQ(node->localFile(), nullptr);
    EXPECT_LT(MaxResidentKilobytes() - before, 16 * 1024);
  }
}

TEST_F(RemoteCheck, AHeadJustUnderItsLimitIsStillRead) {
  std::string filler;
  while (filler.size() + 200 < static_cast<std::size_t>(kMaxHeadBytes))
    filler += "X-Filler: " + std::string(90, 'f') + "\r\n";
  TestHttpServer server([&](TestConnection& connection) {
    connection.Send("HTTP/1.0 200 OK\r\n" + filler + "Content-type: text/plain\r\n\r\nbody");
  });
  auto node = NodeFor(server.Url("/big-head.txt"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_FALSE(node->HasFlag(kFlagNotVerified));
  EXPECT_EQ(CopyOf(*node), "body");
}

// Sets the Lumetra key's deadline for remote documents for the test's length.
class RemoteDeadline : public RemoteCheck {
 protected:
  void SetUp() override {
    RemoteCheck::SetUp();
    // The tool key has to be open before SetLimit can write to it; the plain RemoteCheck tests run
    // without it.
    OpenToolKey();
  }
  void SetLimit(uint32_t seconds) {
    // A failed assertion here leaves only this helper. The test goes on, though it is already
    // marked as failed.
    ASSERT_EQ(reg::SetDword(App().registry.toolKey, kRemoteTimeLimitValue, seconds), reg::kSuccess);
  }
};

// Sends one byte of the text every `pause`, then holds the connection.
void Trickle(TestConnection& connection, const std::string& text, std::chrono::milliseconds pause) {
  for (char c : text) {
    // Gives up as soon as the other side has gone, since there is nobody left to send to.
    if (!connection.Send(std::string(1, c))) return;
    connection.Hold(pause);
    // Without this, a server asked to end would first work through the rest of the text, which for
    // 1000 bytes at 100 milliseconds each is 100 seconds.
    if (connection.stopping()) return;
  }
}

TEST_F(RemoteDeadline, ADocumentStillArrivingAtItsDeadlineIsCutAndNotVerified) {
  SetLimit(2);
  struct Case {
    const char* name;
    std::string head;  // sent at once
    std::string trickled;
  };
  const Case cases[] = {
      {"a head one byte at a time", "", "HTTP/1.0 200 OK\r\n" + std::string(1000, 'X') + ": y\r\n\r\n"},
      {"a body one byte at a time", "HTTP/1.0 200 OK\r\nContent-type: text/plain\r\n\r\n", std::string(1000, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server([&](TestConnection& connection) {
      if (connection.Send(c.head)) Trickle(connection, c.trickled, std::chrono::milliseconds(100));
    });
    auto node = NodeFor(server.Url("/slow.txt"));
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(FetchRemote(session_, *node));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
    EXPECT_FALSE(node->HasFlag(kFlagBroken));
    EXPECT_EQ(node->reason().kind, ReasonKind::Deadline);
  }
}

TEST_F(RemoteDeadline, ADeadlineOfZeroLetsASlowDocumentFinish) {
  SetLimit(0);
  TestHttpServer server([&](TestConnection& connection) {
    if (connection.Send("HTTP/1.0 200 OK\r\nContent-type: text/plain\r\nContent-length: 12\r\n\r\n"))
      Trickle(connection, "slow but all", std::chrono::milliseconds(100));
  });
  auto node = NodeFor(server.Url("/slow.txt"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_FALSE(node->HasFlag(kFlagNotVerified));
  EXPECT_EQ(CopyOf(*node), "slow but all");
}

TEST_F(RemoteDeadline, TheDeadlineCoversTheWholeChainOfRedirections) {
  SetLimit(2);
  // Each answer comes just inside the read limit, and redirects again.
  TestHttpServer server([](TestConnection& connection) {
    connection.Hold(std::chrono::milliseconds(700));
    connection.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: /again" + connection.target().substr(1)}));
  });
  auto node = NodeFor(server.Url("/start"));
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
  EXPECT_LT(server.Requests().size(), 5u);
}

TEST_F(RemoteCheck, ABodyCutShortKeepsWhatArrived) {
  TestHttpServer server([](TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html", "Content-length: 1000"}, "only this"));
  });
  auto node = NodeFor(server.Url("/cut.html"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_FALSE(node->HasFlag(kFlagBroken));
  EXPECT_EQ(node->fileStatus().size, 1000);
  EXPECT_EQ(CopyOf(*node), "only this");
}

TEST_F(RemoteCheck, AnEndlessBodyIsStoredOnlyUpToTheCopysLimit) {
  constexpr int64_t kLimit = 64 * 1024;
  SetStoredBodyLimitForTesting(kLimit);
  // A stream (a radio station, a camera) never ends its answer; this one
  // gives up after 8 MB and then holds the connection.
  TestHttpServer server([](TestConnection& connection) {
    if (!connection.Send("HTTP/1.0 200 OK\r\nContent-type: audio/mpeg\r\n\r\n")) return;
    const std::string piece(4096, 'x');
    for (int i = 0; i < 2048; ++i)
      if (!connection.Send(piece)) return;
    connection.Hold(std::chrono::seconds(5));
  });
  auto node = NodeFor(server.Url("/live.mp3"));
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  SetStoredBodyLimitForTesting(0);
  EXPECT_FALSE(node->HasFlag(kFlagBroken));
  EXPECT_EQ(static_cast<int64_t>(CopyOf(*node).size()), kLimit);
}

TEST_F(RemoteCheck, StopWhileReadingTheHeadEndsTheWorkAndKeepsWhatWasRead) {
  TestHttpServer server([](TestConnection& connection) {
    connection.Send("HTTP/1.0 200 OK\r\nContent-type: text/html\r\n");
    connection.Hold(std::chrono::seconds(5));
  });
  // The user presses Stop half a second into the exchange.
  uintptr_t timer = NetworkEventLoop().StartTimer(std::chrono::milliseconds(500), [] { RequestStop(); });
  auto node = NodeFor(server.Url("/stopped.html"));
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(FetchRemote(session_, *node));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  NetworkEventLoop().KillTimer(timer);
  EXPECT_STREQ(node->mimeType(), "text/html");
  EXPECT_FALSE(node->HasFlag(kFlagNotVerified));
  EXPECT_EQ(node->localFile(), nullptr);
}

TEST_F(RemoteCheck, StopDuringTheBodyKeepsThePartialCopy) {
  TestHttpServer server([](TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/plain"}, "first part"));
    connection.Hold(std::chrono::seconds(5));
  });
  uintptr_t timer = NetworkEventLoop().StartTimer(std::chrono::milliseconds(500), [] { RequestStop(); });
  auto node = NodeFor(server.Url("/partial.txt"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  NetworkEventLoop().KillTimer(timer);
  EXPECT_EQ(CopyOf(*node), "first part");
}

TEST_F(RemoteCheck, NoConnectionMarksNotVerifiedWithoutAQuestion) {
  uint16_t closedPort;
  {
    TestHttpServer gone([](TestConnection&) {});
    closedPort = gone.port();
  }
  auto node = NodeFor("http://localhost:" + std::to_string(closedPort) + "/x.html");
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(RemoteCheck, AFailedLookupAsksAndYesTurnsCheckingOff) {
  auto node = NodeFor("http://no-such-host.invalid/x.html");
  boxes_.QueueAnswer(IDYES);
  EXPECT_TRUE(Locate(session_, *node));
  EXPECT_TRUE(node->HasFlag(kFlagExternal));
  EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().text, "Perhaps you are disconnected from the Net.  Give up looking?");
  EXPECT_EQ(boxes_.Last().caption, "DNS Problem");
  EXPECT_EQ(boxes_.Last().icon, MbIcon::Question);
  EXPECT_EQ(boxes_.Last().buttons, MbButtons::YesNo);
  EXPECT_FALSE(session_.remoteChecking);

  // Later external http links are neither fetched nor marked.
  TestHttpServer server([](TestConnection& connection) { connection.Send(HttpAnswer("HTTP/1.0 404 No", {})); });
  auto later = NodeFor(server.Url("/later.html"));
  later->ClearFlags(kFlagExternal);
  EXPECT_TRUE(Locate(session_, *later));
  EXPECT_TRUE(later->HasFlag(kFlagExternal));
  EXPECT_FALSE(later->HasFlag(kFlagBroken));
  EXPECT_FALSE(later->HasFlag(kFlagNotVerified));
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(boxes_.Count(), 1u);
}

// Two trees in one process, each in a session of its own: a Yes to giving
// up on the network in one leaves the other checking its links.
TEST_F(RemoteCheck, TwoTreesInTwoSessionsDoNotDisturbEachOther) {
  TestHttpServer server([](TestConnection& connection) { connection.Send(HttpAnswer("HTTP/1.0 404 No", {})); });
  Session gaveUp;
  Session checking;
  boxes_.QueueAnswer(IDYES);
  std::unique_ptr<CNode> lost = CreateRoot(gaveUp, std::string("http://no-such-host.invalid/x.html"));
  EXPECT_TRUE(lost->HasFlag(kFlagNotVerified));
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().caption, "DNS Problem");
  EXPECT_FALSE(gaveUp.remoteChecking);
  EXPECT_TRUE(checking.remoteChecking);

  std::unique_ptr<CNode> checked = CreateRoot(checking, server.Url("/page.html"));
  EXPECT_TRUE(checked->HasFlag(kFlagBroken));
  EXPECT_EQ(server.Requests().size(), 1u);

  // The first tree's session still asks no other server, nor the user again.
  std::unique_ptr<CNode> unchecked = CreateRoot(gaveUp, server.Url("/other.html"));
  EXPECT_FALSE(unchecked->HasFlag(kFlagBroken));
  EXPECT_FALSE(unchecked->HasFlag(kFlagNotVerified));
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(boxes_.Count(), 1u);
}

TEST_F(RemoteCheck, NoToTheQuestionKeepsChecking) {
  auto node = NodeFor("http://no-such-host.invalid/x.html");
  EXPECT_TRUE(FetchRemote(session_, *node));  // the recording sink answers No
  EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
  EXPECT_TRUE(session_.remoteChecking);
}

TEST_F(RemoteCheck, LocateSendsOtherSchemesToClassifyUnchecked) {
  auto node = NodeFor("ftp://files.example.test/pub/readme.txt");
  EXPECT_TRUE(Locate(session_, *node));
  EXPECT_TRUE(node->HasFlag(kFlagExternal));
  EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(RemoteCheck, LocateChecksLocalhostOnAnotherPortAsAnotherServer) {
  TestHttpServer server([](TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, "<p>remote</p>"));
  });
  auto node = std::make_unique<CNode>();
  node->SetHyperlink(server.Url("/index.html", "localhost"), nullptr);
  EXPECT_TRUE(Locate(session_, *node));
  EXPECT_TRUE(node->HasFlag(kFlagExternal));
  EXPECT_EQ(CopyOf(*node), "<p>remote</p>");
  EXPECT_EQ(std::filesystem::path(node->localFile()).filename(), "lm0.html");

  // A second copy takes the next free name; an existing file is never reused.
  temp_.Write("lm2.html", "someone else's");
  auto second = std::make_unique<CNode>();
  second->SetHyperlink(server.Url("/index.html", "localhost"), nullptr);
  auto third = std::make_unique<CNode>();
  third->SetHyperlink(server.Url("/index.html", "localhost"), nullptr);
  EXPECT_TRUE(Locate(session_, *second));
  EXPECT_TRUE(Locate(session_, *third));
  EXPECT_EQ(std::filesystem::path(second->localFile()).filename(), "lm1.html");
  EXPECT_EQ(std::filesystem::path(third->localFile()).filename(), "lm3.html");
  EXPECT_EQ(corvane::testing::ReadFile(temp_ / "lm2.html"), "someone else's");
}

TEST_F(RemoteCheck, ACopyThatCannotBeCreatedLeavesTheNodeWithoutOne) {
  corvane::testing::ScopedEnv missing("TMPDIR", (temp_.path() / "no" / "such" / "dir").string());
  TestHttpServer server([](TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, "<p>x</p>"));
  });
  auto node = NodeFor(server.Url("/page.html"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_FALSE(node->HasFlag(kFlagBroken));
  EXPECT_EQ(node->kind(), NodeKind::Html);
  EXPECT_EQ(node->localFile(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "no"));
}

TEST_F(RemoteCheck, ANumericHostIsLookedUpInReverseAndNotVerifiedWhenThatFails) {
  // 192.0.2.1 is a documentation address: no hosts entry, and the name
  // servers are a closed port on loopback, so the reverse lookup fails.
  auto node = NodeFor("http://192.0.2.1/page.html");
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().caption, "DNS Problem");
}

TEST_F(RemoteCheck, StopDuringTheLookupCancelsTheConnection) {
  testing::SilentNameServer silent;
  SetNameServers(silent.address());
  uintptr_t timer = NetworkEventLoop().StartTimer(std::chrono::milliseconds(300), [] { RequestStop(); });
  auto node = NodeFor("http://slow-name.example.test/page.html");
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(FetchRemote(session_, *node));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  NetworkEventLoop().KillTimer(timer);
  EXPECT_FALSE(node->HasFlag(kFlagNotVerified));
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().text, "Connection to slow-name.example.test canceled by user");
  EXPECT_EQ(boxes_.Last().caption, "Connect Canceled");
  EXPECT_EQ(boxes_.Last().icon, MbIcon::Stop);
  EXPECT_EQ(boxes_.Last().buttons, MbButtons::Ok);
  EXPECT_TRUE(session_.remoteChecking);
}

TEST_F(RemoteCheck, ALookupWithoutAnAnswerGivesUpAfterItsLimit) {
  testing::SilentNameServer silent;
  SetNameServers(silent.address());
  auto node = NodeFor("http://never-answered.example.test/page.html");
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(FetchRemote(session_, *node));
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
  EXPECT_GE(waited, std::chrono::milliseconds(14900));
  EXPECT_LT(waited, std::chrono::seconds(25));
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().caption, "DNS Problem");
}

TEST_F(RemoteCheck, ALookupLibraryThatCannotStartAsksWhetherToGiveUp) {
  // Name servers the lookup library cannot take keep it from starting.
  SetNameServers("not a name server");
  for (int answer : {IDNO, IDYES}) {
    boxes_.Clear();
    boxes_.QueueAnswer(answer);
    auto node = NodeFor("http://www.example.test/page.html");
    EXPECT_FALSE(FetchRemote(session_, *node));
    EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
    ASSERT_EQ(boxes_.Count(), 1u);
    EXPECT_EQ(boxes_.Last().text, "Give up looking for Winsock?");
    EXPECT_EQ(boxes_.Last().caption, "No suitable Winsock");
    EXPECT_EQ(boxes_.Last().buttons, MbButtons::YesNo);
    EXPECT_EQ(session_.remoteChecking, answer == IDNO);
  }
}

TEST_F(RemoteCheck, TheStatusBarTellsWhichHostIsBeingReached) {
  std::vector<std::string> shown;
  StatusSink previous = std::exchange(session_.statusSink, [&](std::string_view text) { shown.emplace_back(text); });
  TestHttpServer server([](TestConnection& connection) { connection.Send(HttpAnswer("HTTP/1.0 204 No Content", {})); });
  auto node = NodeFor(server.Url("/", "localhost"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  session_.statusSink = previous;
  EXPECT_EQ(shown, std::vector<std::string>{"Connecting to localhost..."});
}

}  // namespace
}  // namespace corvane::sitemodel
