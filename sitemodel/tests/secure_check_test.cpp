// Links with the scheme "https", checked against TLS servers the tests start
// on 127.0.0.1 with certificates they make.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "parser/html_parser.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/app_state.h"
#include "sitemodel/http_fetch.h"
#include "sitemodel/locate.h"
#include "sitemodel/name_lookup.h"
#include "sitemodel/network_context.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/temp_file.h"
#include "sitemodel/tests/remote_check_run.h"
#include "sitemodel/tests/test_http_server.h"
#include "sitemodel/tests/test_tls_server.h"

namespace corvane::sitemodel {

using namespace corvane::parser;

namespace {

using testing::HttpAnswer;
using testing::TestCertificate;
using testing::TestTlsServer;

// Each test points a node at a link on a server it starts itself, runs Locate on it, and reads the
// result back from the node's flags, reason, diagnostics and local file, and often from the
// requests the server recorded. Locate's return value only tells whether the check ran to its end:
// it is true for broken and unverified links too, and false when the run was stopped. A rejected
// certificate marks the link broken, while a handshake that fails, or checking switched off, marks
// it not verified. The last test needs no server, as it only looks at how links are split.
class SecureCheck : public testing::RemoteCheckRun {
 protected:
  void SetUp() override {
    testing::TrustTestCertificateAuthority();
    RemoteCheckRun::SetUp();
    OpenToolKey();
  }

  // Unlike the other remote checks' nodes, these carry no external mark.
  std::unique_ptr<CNode> NodeFor(const std::string& url) {
    // As no flag is set here, an external mark found after the check was not put there by this
    // helper.
    auto node = std::make_unique<CNode>();
    node->SetHyperlink(url, nullptr);
    return node;
  }

  // Flattens the node's error list, in list order, to "line:severity:message;" per entry, so one
  // comparison covers number, order and content. An empty list gives "", which is how tests state
  // that nothing was reported.
  static std::string Diagnostics(const CNode& node) {
    std::string text;
    for (const CHTMLerr* e = node.errorList(); e != nullptr; e = e->GetNextError()) {
      text += std::to_string(e->GetLine()) + ":" + std::to_string(e->GetSeverity()) + ":" + e->GetMsg() + ";";
    }
    return text;
  }
};

TEST_F(SecureCheck, ATrustedServerIsCheckedLikeAPlainOne) {
  TestTlsServer server(TestCertificate::Valid, [](const std::string& request) {
    if (request.starts_with("GET /page.html ")) {
      return HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, "<title>secure</title>");
    }
    return HttpAnswer("HTTP/1.0 404 Not Found", {});
  });
  auto page = NodeFor(server.Url("/page.html"));
  EXPECT_TRUE(Locate(session_, *page));
  EXPECT_TRUE(page->HasFlag(kFlagExternal));
  EXPECT_FALSE(page->HasFlag(kFlagBroken));
  EXPECT_FALSE(page->HasFlag(kFlagNotVerified));
  EXPECT_EQ(page->kind(), NodeKind::Html);
  ASSERT_NE(page->localFile(), nullptr);
  EXPECT_EQ(corvane::testing::ReadFile(page->localFile()), "<title>secure</title>");
  // Must stop the test on failure, because the next check indexes the first request.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "GET /page.html HTTP/1.0\r\nUser-Agent: Quennell-Lumetra-Browser/1.0bb\r\nHost: 127.0.0.1:" +
                std::to_string(server.port()) + "\r\n\r\n");

  // A 404 breaks the link without adding a diagnostic or raising a message box, unlike a rejected
  // certificate, which does leave a diagnostic.
  auto missing = NodeFor(server.Url("/missing.html"));
  EXPECT_TRUE(Locate(session_, *missing));
  EXPECT_TRUE(missing->HasFlag(kFlagBroken));
  EXPECT_EQ(Diagnostics(*missing), "");
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(SecureCheck, ACertificateThatFailsVerificationMarksTheNodeBrokenAndSaysWhy) {
  struct Case {
    TestCertificate certificate;
    const char* reason;
  };
  const Case cases[] = {
      {TestCertificate::Expired, "certificate has expired"},
      {TestCertificate::OtherHost, "host name mismatch"},
      {TestCertificate::SelfSigned, "self-signed certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The server would answer 200 to any request, so a broken mark can only come from the
    // certificate.
    TestTlsServer server(c.certificate, [](const std::string&) { return HttpAnswer("HTTP/1.0 200 OK", {}, "x"); });
    auto node = NodeFor(server.Url("/page.html"));
    EXPECT_TRUE(Locate(session_, *node));
    EXPECT_TRUE(node->HasFlag(kFlagBroken));
    EXPECT_FALSE(node->HasFlag(kFlagNotVerified));
    EXPECT_EQ(node->localFile(), nullptr);
    EXPECT_EQ(Diagnostics(*node), std::string("0:2:") + c.reason + ";");
    EXPECT_EQ(node->reason(), Outcome(ReasonKind::Tls, c.reason));
    EXPECT_TRUE(server.Requests().empty()) << "nothing is asked of a server that is not trusted";
  }
}

TEST_F(SecureCheck, RedirectionsBetweenPlainAndSecureAreFollowed) {
  // The servers are declared in the order their handlers refer to each other: secure uses plain,
  // and upgrade uses secure. They are destroyed in reverse, so no handler outlives a server it
  // names.
  testing::TestHttpServer plain([](testing::TestConnection& connection) {
    if (connection.target() == "/landing.html") {
      connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, "plain landing"));
    }
  });
  TestTlsServer secure(TestCertificate::Valid, [&](const std::string& request) {
    if (request.starts_with("GET /back.html ")) {
      return HttpAnswer("HTTP/1.0 302 Found", {"Location: " + plain.Url("/landing.html")});
    }
    return HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, "secure landing");
  });
  testing::TestHttpServer upgrade([&](testing::TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 301 Moved", {"Location: " + secure.Url("/landing.html")}));
  });

  auto up = NodeFor(upgrade.Url("/old.html"));
  EXPECT_TRUE(Locate(session_, *up));
  EXPECT_FALSE(up->HasFlag(kFlagBroken));
  // After a redirection the node carries the address it ended at, not the one it was given.
  EXPECT_EQ(std::string(up->url()), secure.Url("/landing.html"));
  EXPECT_EQ(corvane::testing::ReadFile(up->localFile()), "secure landing");

  auto down = NodeFor(secure.Url("/back.html"));
  EXPECT_TRUE(Locate(session_, *down));
  EXPECT_FALSE(down->HasFlag(kFlagBroken));
  EXPECT_EQ(std::string(down->url()), plain.Url("/landing.html"));
  EXPECT_EQ(corvane::testing::ReadFile(down->localFile()), "plain landing");
}

TEST_F(SecureCheck, AHandshakeThatCannotCompleteIsNotVerified) {
  // No handler is needed, since the connection closes before a request could be read.
  TestTlsServer server(TestCertificate::Valid, nullptr, TestTlsServer::Behaviour::CloseInHandshake);
  auto node = NodeFor(server.Url("/page.html"));
  EXPECT_TRUE(Locate(session_, *node));
  EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
  EXPECT_FALSE(node->HasFlag(kFlagBroken));
  EXPECT_EQ(Diagnostics(*node), "");
  EXPECT_EQ(node->reason(), Outcome(ReasonKind::Tls, "the TLS handshake failed"));

  // A plain server on the secure scheme answers no handshake at all.
  testing::TestHttpServer plain(
      [](testing::TestConnection& connection) { connection.Send(HttpAnswer("HTTP/1.0 200 OK", {}, "plain")); });
  // Put together by hand to pair the https scheme with the port of a server that speaks plain
  // HTTP.
  auto wrong = NodeFor("https://127.0.0.1:" + std::to_string(plain.port()) + "/page.html");
  EXPECT_TRUE(Locate(session_, *wrong));
  EXPECT_TRUE(wrong->HasFlag(kFlagNotVerified));
  // Only the kind is compared here, leaving the wording of the reason open.
  EXPECT_EQ(wrong->reason().kind, ReasonKind::Tls);
}

TEST_F(SecureCheck, StopDuringTheHandshakeEndsTheWork) {
  TestTlsServer server(TestCertificate::Valid, nullptr, TestTlsServer::Behaviour::SilentHandshake);
  // Started before Locate, which blocks this thread; the stop has to arrive through the network
  // event loop while the handshake is waiting.
  uintptr_t timer = NetworkEventLoop().StartTimer(std::chrono::milliseconds(300), [] { RequestStop(); });
  auto node = NodeFor(server.Url("/page.html"));
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(Locate(session_, *node));
  // The stop comes after 300 ms, so the limit leaves room for a slow machine yet still shows that
  // the silent server was not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  // If Locate returned early, a timer left running could request a stop during a later test.
  NetworkEventLoop().KillTimer(timer);
  EXPECT_FALSE(node->HasFlag(kFlagNotVerified));
  EXPECT_FALSE(node->HasFlag(kFlagBroken));
}

// A certificate file that is not a regular file (a FIFO would hold the
// check for ever), or a certificate folder holding such a name, is not
// read: the check ends at once and the link says what was left out. Each
// case reads the store afresh, in a network context of its own.
TEST_F(SecureCheck, ACertificateFileThatIsNoRegularFileIsNotReadAndTheLinkSaysWhy) {
  TestTlsServer server(TestCertificate::Valid,
                       [](const std::string&) { return HttpAnswer("HTTP/1.0 200 OK", {}, "x"); });
  corvane::testing::TempDir dir;
  const std::filesystem::path fifo = dir / "ca.pem";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(dir / "hashed");
  // The name has the form OpenSSL looks up in a certificate folder, eight hex digits and a number,
  // so it counts as a candidate.
  const std::filesystem::path hashedFifo = dir / "hashed/0123abcd.0";
  ASSERT_EQ(::mkfifo(hashedFifo.c_str(), 0600), 0);
  std::filesystem::create_directories(dir / "empty");
  // Each case has one obstacle only: a FIFO as the file beside an empty folder, then an absent
  // file beside a folder holding a FIFO. The second expected text shows that the absent file
  // itself is not mentioned.
  struct Case {
    std::filesystem::path file, folder;
    std::string left;
  } cases[] = {
      {fifo, dir / "empty", "the certificate file " + fifo.string() + " is not a regular file"},
      {dir / "absent.pem", dir / "hashed",
       "the certificate folder " + (dir / "hashed").string() + " holds a name that is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    // Both variables must be set before the new context reads its store, and they stay set until
    // the case ends.
    corvane::testing::ScopedEnv file("SSL_CERT_FILE", c.file.string());
    corvane::testing::ScopedEnv folder("SSL_CERT_DIR", c.folder.string());
    // Should the store be read after all, the FIFOs get a writer that goes
    // at once, so the read ends and the test fails instead of hanging.
    std::atomic<bool> done{false};
    // With O_NONBLOCK, opening a FIFO for writing succeeds only if a reader has it open, so after
    // a normal check these opens just fail. With a reader blocked, the open and close give it end
    // of file.
    std::thread unblock([&] {
      // Ten seconds is longer than the five allowed below, so a check that had to be released this
      // way fails on time.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (const std::filesystem::path& f : {fifo, hashedFifo})
        if (int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
    });
    NetworkContext context;
    auto node = NodeFor(server.Url("/page.html"));
    const auto started = std::chrono::steady_clock::now();
    {
      NetworkContextScope use(context);
      EXPECT_TRUE(Locate(session_, *node));
    }
    // Set before the join, which would otherwise last the full ten seconds and break the time
    // limit by itself. No ASSERT may stand between the thread's start and its join, as an early
    // return would destroy a joinable thread and end the program.
    done = true;
    unblock.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(node->HasFlag(kFlagBroken));
    // The certificate is a valid one, but with its authority not loaded the issuer is unknown; the
    // note in brackets names what was left out.
    EXPECT_EQ(node->reason(), Outcome(ReasonKind::Tls, "unable to get local issuer certificate (" + c.left + ")"));
    EXPECT_EQ(Diagnostics(*node), "0:2:unable to get local issuer certificate (" + c.left + ");");
    EXPECT_TRUE(server.Requests().empty());
  }
}

TEST_F(SecureCheck, CheckSecureLinksOffLeavesThemUncheckedAsBefore) {
  // Must be written before Locate runs, as the setting decides whether the link is checked at all.
  ASSERT_EQ(reg::SetDword(App().registry.toolKey, kCheckSecureLinksValue, 0), reg::kSuccess);
  TestTlsServer server(TestCertificate::Valid,
                       [](const std::string&) { return HttpAnswer("HTTP/1.0 200 OK", {}, "x"); });
  auto node = NodeFor(server.Url("/page.html"));
  EXPECT_TRUE(Locate(session_, *node));
  EXPECT_TRUE(node->HasFlag(kFlagExternal));
  EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
  EXPECT_EQ(node->reason(), Outcome(ReasonKind::NotChecked, "links with the scheme https are not checked"));
  EXPECT_EQ(node->localFile(), nullptr);
  EXPECT_TRUE(server.Requests().empty());
}

TEST(SecureUrls, TheSecureSchemesOwnPortIs443) {
  struct Case {
    const char* link;
    int32_t port;
    const char* url;
  };
  // The third row matters most: port 80 is the default of the other scheme, so under https it must
  // be kept in the address and not dropped or turned into 443.
  const Case cases[] = {
      {"https://example.test/a.html", 443, "https://example.test/a.html"},
      {"https://example.test:8443/a.html", 8443, "https://example.test:8443/a.html"},
      {"https://example.test:80/a.html", 80, "https://example.test:80/a.html"},
      {"http://example.test/a.html", 80, "http://example.test/a.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    CNode node;
    node.SetHyperlink(c.link, nullptr);
    EXPECT_EQ(node.port(), c.port);
    EXPECT_STREQ(node.url(), c.url);
  }
}

}  // namespace
}  // namespace corvane::sitemodel
