/*
 * Runs a plain HTTP server on a loopback port, and a UDP socket that leaves lookups unanswered. A
 * server's constructor binds the listener and starts a thread in Serve, which accepts a
 * connection, reads its head, records it under mutex_ and runs the handler on that same thread.
 * The waits share stopping_ and look at it about every 20 ms, so the destructor can raise it and
 * join soon after.
 */
#include "sitemodel/tests/test_http_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/testsupport/loopback.h"

namespace corvane::sitemodel::testing {
namespace {

constexpr std::chrono::milliseconds kSlice{20};
constexpr std::size_t kMaxRequestBytes = 16384;
constexpr std::chrono::seconds kRequestWait{5};

// True when poll reports anything, an error or hang-up included, so the recv or send that follows
// is what finds a lost peer. A poll broken off by a signal is tried again.
bool WaitFor(int fd, short events, const std::atomic<bool>& stopping, std::chrono::steady_clock::time_point until) {
  while (!stopping.load() && std::chrono::steady_clock::now() < until) {
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(kSlice.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

std::string ReadRequest(int fd, const std::atomic<bool>& stopping) {
  std::string request;
  auto until = std::chrono::steady_clock::now() + kRequestWait;
  char chunk[1024];
  // The whole text is searched because the empty line can be split between two reads. The size is
  // tested before a read, so the text can reach 16383 + 1024 bytes.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes) {
    if (!WaitFor(fd, POLLIN, stopping, until)) break;
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    request.append(chunk, static_cast<std::size_t>(got));
  }
  return request;
}

}  // namespace

std::string TestConnection::target() const {
  std::size_t first = request_.find(' ');
  if (first == std::string::npos) return {};
  std::size_t second = request_.find(' ', first + 1);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 6 - 3 - 1 = 2 characters from
  // position 4: "/a".
  return request_.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

bool TestConnection::Send(std::string_view bytes) {
  // A generous limit per piece; the client reads as fast as it can.
  while (!bytes.empty()) {
    if (!WaitFor(fd_, POLLOUT, stopping_, std::chrono::steady_clock::now() + std::chrono::seconds(20))) return false;
    // Without MSG_NOSIGNAL a peer that closed would raise SIGPIPE and end the test program.
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void TestConnection::Hold(std::chrono::milliseconds time) {
  auto until = std::chrono::steady_clock::now() + time;
  while (!stopping_.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kSlice);
}

TestHttpServer::TestHttpServer(Handler handler, const char* address, uint16_t port)
    : handler_(std::move(handler)), port_(port) {
  listener_ = corvane::testing::BindLoopbackAt(address, SOCK_STREAM, port_);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  thread_ = std::thread([this, until] { Serve(until); });
}

TestHttpServer::TestHttpServer(Handler handler, std::chrono::seconds lifetime) : handler_(std::move(handler)) {
  listener_ = corvane::testing::BindLoopback(SOCK_STREAM, port_);
  auto until = std::chrono::steady_clock::now() + lifetime;
  thread_ = std::thread([this, until] { Serve(until); });
}

TestHttpServer::~TestHttpServer() {
  // The flag ends the thread's waits; the listener is closed only after the join, as Serve polls
  // it until then.
  stopping_.store(true);
  thread_.join();
  ::close(listener_);
}

std::string TestHttpServer::Url(std::string_view target, std::string_view host) const {
  return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(target);
}

std::vector<std::string> TestHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TestHttpServer::Serve(std::chrono::steady_clock::time_point until) {
  while (WaitFor(listener_, POLLIN, stopping_, until)) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string request = ReadRequest(fd, stopping_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the handler runs, so a client that has its answer finds its request in
      // Requests().
      requests_.push_back(request);
    }
    TestConnection connection(fd, std::move(request), stopping_);
    handler_(connection);
    ::close(fd);
  }
  stopping_.store(true);
}

// Nothing reads the bound socket: queries queue up in the system instead of being refused.
SilentNameServer::SilentNameServer() { socket_ = corvane::testing::BindLoopback(SOCK_DGRAM, port_); }

SilentNameServer::~SilentNameServer() { ::close(socket_); }

std::string SilentNameServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

// Adds no Content-Length; a caller that wants one passes it in headers.
std::string HttpAnswer(std::string_view statusLine, std::vector<std::string> headers, std::string_view body) {
  std::string answer(statusLine);
  answer += "\r\n";
  for (const std::string& header : headers) answer += header + "\r\n";
  answer += "\r\n";
  answer += body;
  return answer;
}

}  // namespace corvane::sitemodel::testing
