// Proxies from the environment: which requests go through one, plain
// requests naming the whole URL, https through a tunnel the test's proxy
// opens to a TLS server, and proxies that refuse or fail. All on 127.0.0.1.
#include "sitemodel/proxy.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testsupport/loopback.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/http_fetch.h"
#include "sitemodel/node.h"
#include "sitemodel/remote_settings.h"
#include "sitemodel/tests/remote_check_run.h"
#include "sitemodel/tests/test_http_server.h"
#include "sitemodel/tests/test_tls_server.h"

namespace corvane::sitemodel {
namespace {

using testing::HttpAnswer;
using testing::TestConnection;
using testing::TestHttpServer;

TEST(ProxySettings, TheEnvironmentSaysWhichRequestsGoThroughWhichProxy) {
  corvane::testing::ScopedEnv http("http_proxy", "http://proxy.test:3128/");
  corvane::testing::ScopedEnv httpUpper("HTTP_PROXY", "http://ignored.test:1/");
  corvane::testing::ScopedEnv https("https_proxy", std::nullopt);
  corvane::testing::ScopedEnv httpsUpper("HTTPS_PROXY", "secure.test:8443");
  corvane::testing::ScopedEnv none("no_proxy", "localhost, .internal.test,example.test:8080,[::1],10.0.0.7");
  const ProxySettings proxies = ProxiesFromEnvironment();
  struct Case {
    const char* scheme;
    const char* host;
    int32_t port;
    const char* proxy;  // null: direct
  };
  const std::vector<Case> cases = {
      {"http", "www.example.org", 80, "proxy.test:3128"},
      {"https", "www.example.org", 443, "secure.test:8443"},
      {"http", "localhost", 80, nullptr},
      {"http", "LOCALHOST", 8000, nullptr},
      {"http", "internal.test", 80, nullptr},
      {"http", "a.b.internal.test", 80, nullptr},
      {"http", "notinternal.test", 80, "proxy.test:3128"},
      {"http", "example.test", 8080, nullptr},
      {"http", "example.test", 80, "proxy.test:3128"},  // only that port is meant
      {"http", "www.example.test", 8080, nullptr},
      {"http", "[::1]", 80, nullptr},
      {"http", "10.0.0.7", 80, nullptr},
      {"http", "10.0.0.70", 80, "proxy.test:3128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + "://" + c.host + ":" + std::to_string(c.port));
    std::optional<ProxyServer> proxy = proxies.For(c.scheme, c.host, c.port);
    EXPECT_EQ(proxy ? proxy->Name() : std::string("direct"), c.proxy ? c.proxy : "direct");
  }
  corvane::testing::ScopedEnv all("no_proxy", "*");
  EXPECT_FALSE(ProxiesFromEnvironment().For("http", "www.example.org", 80));
}

TEST(ProxySettings, WhatNamesNoUsableProxySaysWhy) {
  struct Case {
    const char* text;
    const char* name;  // null: a problem
  };
  for (const Case& c : {Case{"http://p.test:3128", "p.test:3128"}, Case{"p.test", "p.test:1080"},
                        Case{"HTTP://[::1]:8080/", "[::1]:8080"}, Case{"socks5://p.test:1080", nullptr},
                        Case{"http://user:secret@p.test:3128", nullptr}, Case{"http://p.test:99999", nullptr},
                        Case{"http://:80", nullptr}}) {
    SCOPED_TRACE(c.text);
    const ProxyServer proxy = ParseProxy(c.text);
    EXPECT_EQ(proxy.problem.empty(), c.name != nullptr) << proxy.problem;
    if (c.name != nullptr) {
      EXPECT_EQ(proxy.Name(), c.name);
    }
    // A login never shows in what is said.
    EXPECT_EQ(proxy.problem.find("secret"), std::string::npos);
  }
}

// A proxy for CONNECT: it opens a tunnel to 127.0.0.1 at the port asked for,
// or refuses with the answer given. One connection at a time, bounded.
class TunnelProxy {
 public:
  explicit TunnelProxy(std::string refusal = {}) : refusal_(std::move(refusal)) {
    listener_ = corvane::testing::BindLoopback(SOCK_STREAM, port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TunnelProxy() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  uint16_t port() const { return port_; }
  std::vector<std::string> Heads() {
    std::lock_guard<std::mutex> hold(mutex_);
    return heads_;
  }

 private:
  void Serve() {
    while (!stopping_) {
      pollfd wait{listener_, POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ServeOne(client);
      ::close(client);
    }
  }
  void ServeOne(int client) {
    std::string head;
    char byte;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192 && ::recv(client, &byte, 1, 0) == 1) {
      head += byte;
    }
    {
      std::lock_guard<std::mutex> hold(mutex_);
      heads_.push_back(head);
    }
    if (!refusal_.empty()) {
      ::send(client, refusal_.data(), refusal_.size(), MSG_NOSIGNAL);
      return;
    }
    const std::size_t colon = head.find(':', head.find(' '));
    const int target = corvane::testing::ConnectLoopback(static_cast<uint16_t>(std::stoi(head.substr(colon + 1))));
    if (target < 0) return;
    const std::string established = "HTTP/1.0 200 Connection established\r\n\r\n";
    ::send(client, established.data(), established.size(), MSG_NOSIGNAL);
    // Relays both ways until either side ends, at most a few seconds.
    pollfd ends[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
    for (int rounds = 0; rounds < 100 && !stopping_; ++rounds) {
      if (::poll(ends, 2, 50) < 0) break;
      bool ended = false;
      for (int side = 0; side < 2; ++side) {
        if ((ends[side].revents & (POLLIN | POLLHUP)) == 0) continue;
        char piece[4096];
        const ssize_t got = ::recv(ends[side].fd, piece, sizeof piece, 0);
        if (got <= 0 || ::send(ends[1 - side].fd, piece, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) {
          ended = true;
        }
      }
      if (ended) break;
    }
    ::close(target);
  }

  std::string refusal_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

class ThroughProxy : public testing::RemoteCheckRun {
 protected:
  void SetUp() override {
    RemoteCheckRun::SetUp();
    OpenToolKey();
    ASSERT_EQ(reg::SetDword(App().registry.toolKey, kRemoteRetriesValue, 0), reg::kSuccess);
  }
  void Proxies(const char* variable, const std::string& value) {
    env_.push_back(std::make_unique<corvane::testing::ScopedEnv>(variable, value));
  }
  // Later ones first, so each variable comes back as it was.
  void ClearProxies() {
    while (!env_.empty()) env_.pop_back();
  }
  corvane::testing::ScopedEnv noProxy_{"no_proxy", std::nullopt};
  corvane::testing::ScopedEnv noProxyUpper_{"NO_PROXY", std::nullopt};
  // Last, so that these go first and the fixture's come back after them.
  std::vector<std::unique_ptr<corvane::testing::ScopedEnv>> env_;
};

TEST_F(ThroughProxy, APlainRequestNamesTheWholeUrlToTheProxy) {
  TestHttpServer proxy([](TestConnection& c) { c.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-Type: text/html"})); });
  Proxies("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
  // The proxy looks the name up, not Lumetra: no such name here.
  auto node = NodeFor("http://far.example.test:8080/docs/page.html?q=1");
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_EQ(node->flags() & (kFlagBroken | kFlagNotVerified), 0u) << node->reason().detail;
  const std::vector<std::string> requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")),
            "GET http://far.example.test:8080/docs/page.html?q=1 HTTP/1.0");
  EXPECT_NE(requests[0].find("\r\nHost: far.example.test:8080\r\n"), std::string::npos);
}

TEST_F(ThroughProxy, HttpsGoesThroughATunnelWithTheCertificateCheckedEndToEnd) {
  testing::TrustTestCertificateAuthority();
  for (auto certificate : {testing::TestCertificate::Valid, testing::TestCertificate::OtherHost}) {
    testing::TestTlsServer server(
        certificate, [](const std::string&) { return HttpAnswer("HTTP/1.0 200 OK", {"Content-Type: text/html"}); });
    TunnelProxy proxy;
    ClearProxies();
    Proxies("https_proxy", "127.0.0.1:" + std::to_string(proxy.port()));
    auto node = NodeFor(server.Url("/secure.html"));
    EXPECT_TRUE(FetchRemote(session_, *node));
    ASSERT_EQ(proxy.Heads().size(), 1u);
    EXPECT_EQ(proxy.Heads()[0].substr(0, proxy.Heads()[0].find("\r\n")),
              "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.0");
    if (certificate == testing::TestCertificate::Valid) {
      EXPECT_EQ(node->flags() & (kFlagBroken | kFlagNotVerified), 0u) << node->reason().detail;
      EXPECT_EQ(server.Requests().size(), 1u);
    } else {
      // The proxy does not stand between the link and its certificate.
      EXPECT_TRUE(node->HasFlag(kFlagBroken));
      EXPECT_EQ(node->reason().kind, ReasonKind::Tls);
    }
  }
}

TEST_F(ThroughProxy, AProxyThatRefusesOrFailsLeavesTheLinkNotVerifiedWithItsReason) {
  const uint16_t closed = corvane::testing::FreeLoopbackPort();
  TunnelProxy refusing("HTTP/1.0 403 Forbidden\r\n\r\n");
  TestHttpServer failing([](TestConnection& c) { c.Send(HttpAnswer("HTTP/1.0 502 Bad Gateway", {})); });
  struct Case {
    const char* name;
    const char* variable;
    std::string proxy;
    std::string url;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {"refused tunnel", "https_proxy", "127.0.0.1:" + std::to_string(refusing.port()), "https://secure.test/",
       "no tunnel to secure.test:443 (403 Forbidden)"},
      {"gateway failed", "http_proxy", "127.0.0.1:" + std::to_string(failing.port()), "http://far.test/", "502"},
      {"nobody listens", "http_proxy", "127.0.0.1:" + std::to_string(closed), "http://far.test/", "refused"},
      {"no such proxy", "http_proxy", "socks5://127.0.0.1:1080", "http://far.test/", "is not an http:// proxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearProxies();
    Proxies(c.variable, c.proxy);
    auto node = NodeFor(c.url);
    EXPECT_TRUE(FetchRemote(session_, *node));
    EXPECT_TRUE(node->HasFlag(kFlagNotVerified));
    EXPECT_FALSE(node->HasFlag(kFlagBroken));
    EXPECT_EQ(node->reason().kind, ReasonKind::Proxy);
    EXPECT_NE(node->reason().detail.find(c.detail), std::string::npos) << node->reason().detail;
  }
}

TEST_F(ThroughProxy, AHostThatNoProxyNamesIsAskedDirectly) {
  TestHttpServer proxy([](TestConnection& c) { c.Send(HttpAnswer("HTTP/1.0 200 OK", {})); });
  TestHttpServer server([](TestConnection& c) { c.Send(HttpAnswer("HTTP/1.0 200 OK", {})); });
  Proxies("http_proxy", "127.0.0.1:" + std::to_string(proxy.port()));
  Proxies("no_proxy", "127.0.0.1");
  auto node = NodeFor(server.Url("/page.html"));
  EXPECT_TRUE(FetchRemote(session_, *node));
  EXPECT_EQ(node->flags() & (kFlagBroken | kFlagNotVerified), 0u);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(proxy.Requests().empty());
}

}  // namespace
}  // namespace corvane::sitemodel
