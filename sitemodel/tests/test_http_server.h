// A small HTTP server on 127.0.0.1 for tests of remote checking. It serves
// one connection at a time on a thread of its own; each connection is handed
// to the test's handler with the request head already read. Everything it
// does is bounded: it stops when destroyed or when its lifetime ends,
// whichever comes first, and every send gives up once it is stopping.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvane::sitemodel::testing {

class TestConnection {
 public:
  TestConnection(int fd, std::string request, const std::atomic<bool>& stopping)
      : fd_(fd), request_(std::move(request)), stopping_(stopping) {}

  // The request head as received (up to the empty line).
  const std::string& request() const { return request_; }
  // The target of the request line ("/a/b.html?q").
  std::string target() const;

  // Sends all bytes; false when the peer went away or the server is stopping.
  bool Send(std::string_view bytes);
  // Keeps the connection open without sending, until the server stops or
  // the time has passed.
  void Hold(std::chrono::milliseconds time);
  bool stopping() const { return stopping_.load(); }

 private:
  int fd_;
  std::string request_;
  const std::atomic<bool>& stopping_;
};

class TestHttpServer {
 public:
  using Handler = std::function<void(TestConnection&)>;

  explicit TestHttpServer(Handler handler, std::chrono::seconds lifetime = std::chrono::seconds(60));
  // Listening on another loopback address ("::1", "127.0.0.2"), on `port` (0: a free one).
  TestHttpServer(Handler handler, const char* address, uint16_t port = 0);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" + target
  std::string Url(std::string_view target, std::string_view host = "127.0.0.1") const;
  // The request heads received so far, in order.
  std::vector<std::string> Requests() const;

 private:
  void Serve(std::chrono::steady_clock::time_point until);

  Handler handler_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A name server on 127.0.0.1 that takes queries and never answers, for
// lookups that must time out or be stopped. Closed when destroyed.
class SilentNameServer {
 public:
  SilentNameServer();
  ~SilentNameServer();
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;
  // "127.0.0.1:<port>", as SetNameServers takes it.
  std::string address() const;

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
};

// A complete answer: status line, the given header lines, an empty line and the body.
std::string HttpAnswer(std::string_view statusLine, std::vector<std::string> headers, std::string_view body = {});

}  // namespace corvane::sitemodel::testing
