/*
 * Makes a test CA and certificates with OpenSSL at run time and serves HTTPS on loopback with one
 * of them. The single Authority is built on first use, writes its certificate to a file, names
 * that file in the environment and signs server certificates on demand. A TestTlsServer loads one
 * into its SSL_CTX, and its thread takes connections one after another, each either dropped, left
 * in silence or answered through the handler. The environment must be set before a client loads
 * its trusted certificates.
 */
#include "sitemodel/tests/test_tls_server.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "platform/testsupport/loopback.h"
#include "platform/testsupport/test_support.h"

namespace corvane::sitemodel::testing {
namespace {

constexpr std::chrono::seconds kLifetime{30};
constexpr std::chrono::seconds kConnectionWait{5};
constexpr long kDay = 24 * 60 * 60;

EVP_PKEY* NewKey() { return EVP_EC_gen("P-256"); }

// For a self-signed certificate the issuer is the certificate itself. The value is in OpenSSL's
// configuration syntax, such as "critical,CA:TRUE".
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) throw std::runtime_error("test certificate: bad extension");
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key`, signed by `issuerKey` (itself when issuer is null).
X509* NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long fromSeconds,
                     long toSeconds, const char* altNames, bool authority) {
  // The counter needs no lock of its own: calls come from Authority's constructor, which runs
  // once, or from Get with its mutex held.
  static long serial = 1;
  X509* cert = X509_new();
  // Versions count from zero: 2 means X.509 v3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert), fromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert), toSeconds);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // The subject is filled in first, since a self-signed certificate copies it as its issuer.
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer != nullptr ? issuer : cert;
  if (authority) {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, signer, NID_basic_constraints, "CA:FALSE");
    AddExtension(cert, signer, NID_subject_alt_name, altNames);
  }
  // The signature covers all the fields above, so it comes last; a later change would make it
  // invalid.
  X509_sign(cert, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
  return cert;
}

// Copies share these pointers; Authority's destructor frees them.
struct Made {
  X509* cert;
  EVP_PKEY* key;
};

// The temporary directory the program started with, taken before any test
// points TMPDIR at its own: the CA is read again by every thread that checks
// secure links, so it must outlive the test that happened to make it.
const std::optional<std::string> kStartupTempRoot = [] {
  const char* root = std::getenv("TMPDIR");
  // Copied into a string, because a later change of the environment can invalidate the pointer
  // from getenv. An unset variable stays distinct from an empty one.
  return root != nullptr ? std::optional<std::string>(root) : std::nullopt;
}();

corvane::testing::TempDir FolderOutsideTheTests() {
  corvane::testing::ScopedEnv root("TMPDIR", kStartupTempRoot);
  // The folder is made while `root` is still alive, so the startup TMPDIR decides where it goes.
  return corvane::testing::TempDir();
}

class Authority {
 public:
  Authority() {
    key_ = NewKey();
    // With no issuer the CA signs itself; the null altNames is not read for an authority.
    cert_ = NewCertificate(key_, "Lumetra Test CA", nullptr, nullptr, -kDay, 30 * kDay, nullptr, true);
    std::filesystem::path file = dir_ / "ca.pem";
    FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) throw std::runtime_error("test CA: cannot write");
    PEM_write_X509(out, cert_);
    // Closing writes out the buffered text before the variables below lead a reader to the file.
    std::fclose(out);
    setenv("SSL_CERT_FILE", file.c_str(), 1);
    // Replaced too, or OpenSSL's default lookup would still find the system's own CAs through its
    // certificate folder.
    setenv("SSL_CERT_DIR", dir_.path().c_str(), 1);
  }

  ~Authority() {
    for (auto& [which, made] : made_) {
      X509_free(made.cert);
      EVP_PKEY_free(made.key);
    }
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  Authority(const Authority&) = delete;
  Authority& operator=(const Authority&) = delete;

  // Makes each certificate once and keeps it. The reference stays valid while others are added,
  // since a std::map does not move its entries.
  const Made& Get(TestCertificate which) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = made_.find(which);
    if (found != made_.end()) return found->second;
    EVP_PKEY* key = NewKey();
    const char* local = "IP:127.0.0.1,DNS:localhost";
    X509* cert = nullptr;
    switch (which) {
      case TestCertificate::Valid:
        cert = NewCertificate(key, "127.0.0.1", cert_, key_, -kDay, 30 * kDay, local, false);
        break;
      case TestCertificate::Expired:
        // Valid from 30 days ago until one day ago, so only the dates are wrong.
        cert = NewCertificate(key, "127.0.0.1", cert_, key_, -30 * kDay, -kDay, local, false);
        break;
      case TestCertificate::EndsTomorrow:
        cert = NewCertificate(key, "127.0.0.1", cert_, key_, -kDay, kDay, local, false);
        break;
      case TestCertificate::OtherHost:
        // Signed by the CA and in date, so only the host name check can fail.
        cert =
            NewCertificate(key, "other.example.test", cert_, key_, -kDay, 30 * kDay, "DNS:other.example.test", false);
        break;
      case TestCertificate::SelfSigned:
        // Names and dates equal those of Valid; only the CA's signature is absent.
        cert = NewCertificate(key, "127.0.0.1", nullptr, nullptr, -kDay, 30 * kDay, local, false);
        break;
    }
    return made_.emplace(which, Made{cert, key}).first->second;
  }

 private:
  // Initialised before the constructor's body, which writes ca.pem into it.
  corvane::testing::TempDir dir_ = FolderOutsideTheTests();
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
  std::mutex mutex_;
  std::map<TestCertificate, Made> made_;
};

// Destroyed when the program ends, and its folder with it.
Authority& TheAuthority() {
  // Built once even if several threads call at the same time. Not for use from another source
  // file's global initialisers, where kStartupTempRoot may not be set yet.
  static Authority authority;
  return authority;
}

// A failed poll counts as not ready and is tried again until the deadline. With fd -1, which poll
// ignores, this is a sleep that a stop can cut short.
bool WaitReady(int fd, short events, const std::atomic<bool>& stopping, std::chrono::steady_clock::time_point until) {
  while (!stopping.load() && std::chrono::steady_clock::now() < until) {
    pollfd entry{fd, events, 0};
    if (::poll(&entry, 1, 20) > 0) return true;
  }
  return false;
}

}  // namespace

void TrustTestCertificateAuthority() { TheAuthority(); }

TestTlsServer::TestTlsServer(TestCertificate certificate, Handler handler, Behaviour behaviour)
    : handler_(std::move(handler)), behaviour_(behaviour) {
  const Made& made = TheAuthority().Get(certificate);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  // The context takes its own references to certificate and key, so freeing it leaves Authority's
  // intact.
  SSL_CTX_use_certificate(context, made.cert);
  SSL_CTX_use_PrivateKey(context, made.key);
  context_ = context;
  listener_ = corvane::testing::BindLoopback(SOCK_STREAM, port_);
  thread_ = std::thread([this] { Serve(); });
}

TestTlsServer::~TestTlsServer() {
  stopping_ = true;
  // The thread uses the listener and the context, so both are released only after it has ended.
  thread_.join();
  ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string TestTlsServer::Url(const std::string& target) const {
  return "https://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<std::string> TestTlsServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TestTlsServer::Serve() {
  // The library writes without MSG_NOSIGNAL: a client that went away must
  // not end the test program.
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGPIPE);
  // The mask holds for this thread alone, and a SIGPIPE from a write goes to the thread that
  // wrote.
  pthread_sigmask(SIG_BLOCK, &block, nullptr);
  const auto until = std::chrono::steady_clock::now() + kLifetime;
  while (WaitReady(listener_, POLLIN, stopping_, until)) {
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ServeOne(connection);
    ::close(connection);
  }
}

void TestTlsServer::ServeOne(int connection) {
  const auto until = std::chrono::steady_clock::now() + kConnectionWait;
  if (behaviour_ == Behaviour::CloseInHandshake) {
    char hello[512];
    // Waiting for the first bytes makes sure the client has begun its handshake before the close.
    if (WaitReady(connection, POLLIN, stopping_, until)) (void)::recv(connection, hello, sizeof hello, 0);
    return;
  }
  if (behaviour_ == Behaviour::SilentHandshake) {
    // Takes a fresh limit of 30 seconds, not the 5 of `until`; no other connection is accepted
    // meanwhile.
    WaitReady(-1, 0, stopping_, std::chrono::steady_clock::now() + kLifetime);
    return;
  }
  timeval limit{static_cast<time_t>(kConnectionWait.count()), 0};
  // The blocking TLS calls below do not look at stopping_; these limits keep a stalled client from
  // holding up the thread, and the destructor's join, for good.
  setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
  SSL_set_fd(ssl, connection);
  // When the client rejects the certificate the handshake fails: no request is recorded and the
  // handler is not called.
  if (SSL_accept(ssl) == 1) {
    std::string request;
    char chunk[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      int got = SSL_read(ssl, chunk, sizeof chunk);
      // A close, an error or a timeout ends the reading; what has arrived is still recorded and
      // handed to the handler.
      if (got <= 0) break;
      request.append(chunk, static_cast<std::size_t>(got));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    const std::string answer = handler_(request);
    // An empty answer sends no data, so the client sees the connection end without a response.
    if (!answer.empty()) SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
    // Tells the client that the data ended on purpose and was not cut off; the client's own notice
    // is not awaited.
    SSL_shutdown(ssl);
  }
  // SSL_set_fd leaves the descriptor with the caller, so Serve still closes it.
  SSL_free(ssl);
}

}  // namespace corvane::sitemodel::testing
