#include "sitemodel/tls_session.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <climits>
#include <ctime>

#include "sitemodel/network_context.h"
#include "sitemodel/network_wait.h"

namespace corvane::sitemodel {
namespace {

SSL_CTX* MakeClientContext() {
  SSL_CTX* made = SSL_CTX_new(TLS_client_method());
  if (made == nullptr) return made;
  SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
  SSL_CTX_set_default_verify_paths(made);  // honours SSL_CERT_FILE and SSL_CERT_DIR
  SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
  return made;
}

// The calling thread's context: a worker's own, else the program's, whose CA
// store is read once, when the first secure link is checked. The program's
// is never freed: sessions may still be ending while the program exits.
SSL_CTX* ClientContext() {
  if (sitemodel::NetworkContext* context = sitemodel::CurrentNetworkContext()) return context->tls().client();
  static auto* program = new TlsContext();
  return program->client();
}

bool IsAddress(const std::string& host) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

std::string VerificationReason(long result) {
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return "certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID: return "certificate is not yet valid";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return "host name mismatch";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return "self-signed certificate";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT: return "unable to get local issuer certificate";
    default: return X509_verify_cert_error_string(result);
  }
}

// The library writes to the socket without MSG_NOSIGNAL: a server that went
// away must not end the program with SIGPIPE. The signal is held while the
// library works and one it raised is taken back before the mask is restored.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &previous_);
  }
  ~SigpipeGuard() {
    if (!pendingBefore_) {
      sigset_t pending;
      sigemptyset(&pending);
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGPIPE);
        timespec now{0, 0};
        sigtimedwait(&only, nullptr, &now);
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t previous_;
  bool pendingBefore_ = false;
};

}  // namespace

TlsContext::~TlsContext() {
  if (context_ != nullptr) SSL_CTX_free(context_);
}

ssl_ctx_st* TlsContext::client() {
  if (!made_) {
    context_ = MakeClientContext();
    made_ = true;
  }
  return context_;
}

struct TlsSession::State {
  SSL* ssl = nullptr;
  ~State() {
    if (ssl != nullptr) SSL_free(ssl);
  }
};

TlsSession::TlsSession(int fd, const std::string& host) : state_(std::make_unique<State>()), fd_(fd) {
  SSL_CTX* context = ClientContext();
  if (context == nullptr) return;
  SSL* ssl = SSL_new(context);
  if (ssl == nullptr) return;
  state_->ssl = ssl;
  SSL_set_fd(ssl, fd);
  if (IsAddress(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    SSL_set1_host(ssl, host.c_str());
  }
}

TlsSession::~TlsSession() = default;

WaitStatus TlsSession::WaitFor(int sslError, std::chrono::milliseconds limit) {
  if (sslError == SSL_ERROR_WANT_READ) return WaitUntilReadable(fd_, limit);
  if (sslError == SSL_ERROR_WANT_WRITE) return WaitUntilWritable(fd_);
  return WaitStatus::NetworkError;
}

std::optional<int64_t> TlsSession::CertificateEnd() const {
  SSL* ssl = state_ ? state_->ssl : nullptr;
  if (ssl == nullptr) return std::nullopt;
  X509* certificate = SSL_get1_peer_certificate(ssl);
  if (certificate == nullptr) return std::nullopt;
  std::optional<int64_t> end;
  std::tm when{};
  if (ASN1_TIME_to_tm(X509_get0_notAfter(certificate), &when) == 1) end = static_cast<int64_t>(timegm(&when));
  X509_free(certificate);
  return end;
}

TlsHandshake TlsSession::Handshake(Limit limit) {
  SSL* ssl = state_->ssl;
  if (ssl == nullptr) return TlsHandshake::NetworkFailure;
  SigpipeGuard guard;
  for (;;) {
    ERR_clear_error();
    int done = SSL_connect(ssl);
    if (done == 1) return TlsHandshake::Done;
    int error = SSL_get_error(ssl, done);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      std::chrono::milliseconds left = limit();
      if (left.count() <= 0) return TlsHandshake::NetworkFailure;
      switch (WaitFor(error, left)) {
        case WaitStatus::Done: continue;
        case WaitStatus::Stopped: return TlsHandshake::Stopped;
        default: return TlsHandshake::NetworkFailure;
      }
    }
    long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK) {
      reason_ = VerificationReason(verified);
      return TlsHandshake::NotTrusted;
    }
    return TlsHandshake::NetworkFailure;
  }
}

bool TlsSession::Send(const std::string& bytes, WaitStatus& status) {
  SSL* ssl = state_->ssl;
  std::size_t sent = 0;
  status = WaitStatus::Done;
  if (ssl == nullptr) return false;
  SigpipeGuard guard;
  while (sent < bytes.size()) {
    ERR_clear_error();
    int wrote = SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
      continue;
    }
    status = WaitFor(SSL_get_error(ssl, wrote), kReadTimeout);
    if (status != WaitStatus::Done) return false;
  }
  return true;
}

std::size_t TlsSession::Receive(char* buffer, std::size_t size, WaitStatus& status, std::chrono::milliseconds limit) {
  SSL* ssl = state_->ssl;
  status = WaitStatus::Done;
  if (ssl == nullptr || size == 0) return 0;
  SigpipeGuard guard;
  // Like a plain read, it waits at most `limit` in all: a record may take
  // several waits to arrive whole. What the session holds needs none.
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    ERR_clear_error();
    int got = SSL_read(ssl, buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    if (got > 0) return static_cast<std::size_t>(got);
    int error = SSL_get_error(ssl, got);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      // The closing notice, or a connection cut without one: the data ends.
      return 0;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      status = WaitStatus::TimedOut;
      return 0;
    }
    status = WaitFor(error, left);
    if (status != WaitStatus::Done) return 0;
  }
}

}  // namespace corvane::sitemodel
