// TLS over a connected non-blocking socket, for links with the scheme
// "https": TLS 1.2 or later, the server's name sent (SNI), and its
// certificate chain and name verified against the system's CA store
// ($SSL_CERT_FILE and $SSL_CERT_DIR name others; a certificate file that
// is not a regular file is not read, and the links say so). Every wait goes through
// the network waits, so the handshake and the reads keep the event loop
// running and honour Stop, the read limit and the document's deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sitemodel/app_state.h"

struct ssl_ctx_st;

namespace corvane::sitemodel {

// The client settings and CA store sessions are made from, read when the
// first session needs them (once, whichever threads ask at the same time).
// The program has one for its main thread; each worker thread's network
// context has its own, or uses one that a pool of workers shares.
class TlsContext {
 public:
  TlsContext() = default;
  // Sessions are made from `shared`, which must outlive this one.
  explicit TlsContext(TlsContext* shared) : shared_(shared) {}
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;
  // Null when the library cannot make one.
  ssl_ctx_st* client();
  // Why part of the CA store was not read ("the certificate file F is not
  // a regular file"), once client() has made it; empty when all of it was.
  const std::string& storeProblem() const { return shared_ != nullptr ? shared_->storeProblem() : storeProblem_; }

 private:
  TlsContext* shared_ = nullptr;
  std::once_flag made_;
  ssl_ctx_st* context_ = nullptr;
  std::string storeProblem_;
};

enum class TlsHandshake {
  Done,
  Stopped,         // the user's Stop
  NetworkFailure,  // no answer in time, the connection ended, not TLS at all
  NotTrusted,      // the certificate failed verification (reason())
};

class TlsSession {
 public:
  // For the connected socket `fd` (not owned) to the server named `host`.
  TlsSession(int fd, const std::string& host);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Each wait for the server is limited by `limit()` (the read limit, or less
  // when the deadline is near).
  using Limit = std::function<std::chrono::milliseconds()>;
  TlsHandshake Handshake(Limit limit);
  // Why verification failed ("certificate has expired", "host name mismatch", ...).
  const std::string& reason() const { return reason_; }
  // After a finished handshake: when the server's certificate ends, in
  // seconds since 1970; none when it cannot be told.
  std::optional<int64_t> CertificateEnd() const;

  // All of the bytes; false when the connection failed or the user stopped.
  bool Send(const std::string& bytes, WaitStatus& status);
  // Up to size bytes: what the session holds, else after one wait for the
  // socket. 0 with the wait's status when nothing came (end of data: Done).
  std::size_t Receive(char* buffer, std::size_t size, WaitStatus& status, std::chrono::milliseconds limit);

 private:
  // Waits as the library asks after a call that could not finish; Done when
  // it may be tried again.
  WaitStatus WaitFor(int sslError, std::chrono::milliseconds limit);

  struct State;
  std::unique_ptr<State> state_;
  int fd_;
  std::string reason_;
  std::string storeProblem_;  // of the context the session was made from
};

}  // namespace corvane::sitemodel
