#include "sitemodel/tls_session.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/file_io.h"
#include "sitemodel/network_context.h"
#include "sitemodel/network_wait.h"

namespace corvane::sitemodel {
namespace {

// No CA bundle comes near this; a larger file is not read.
constexpr std::size_t kMaxCertificateFileBytes = 64u << 20;

// The certificates (and revocation lists) of a PEM file's bytes, into the store.
void AddCertificates(SSL_CTX* context, const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (infos == nullptr) return;
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 != nullptr) X509_STORE_add_cert(store, info->x509);
    if (info->crl != nullptr) X509_STORE_add_crl(store, info->crl);
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  ERR_clear_error();  // a duplicate certificate is no failure of the next call
}

// A name the library looks up in a certificate folder: eight hex digits,
// a dot, an optional "r" and a number.
bool IsHashedName(std::string_view name) {
  if (name.size() < 10 || name[8] != '.') return false;
  for (std::size_t i = 0; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  std::string_view rest = name.substr(9);
  if (!rest.empty() && rest.front() == 'r') rest.remove_prefix(1);
  return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the library may be left to open the folder's names when it needs
// them: none of those it would open leads to anything but a regular file.
bool FolderHoldsOnlyRegularFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return true;  // nothing the library could open there either
  bool regular = true;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsHashedName(entry->d_name)) continue;
    struct stat status {};
    const std::string path = folder + "/" + entry->d_name;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      regular = false;
      break;
    }
  }
  ::closedir(dir);
  return regular;
}

// The CA store where the library would look ($SSL_CERT_FILE and
// $SSL_CERT_DIR, else its own defaults), read as other input is: a file that
// is not a regular file (a FIFO would hold the walk for ever) is not read,
// nor a folder holding such a name. `problem` says what was left out.
void LoadCaStore(SSL_CTX* context, std::string& problem) {
  const char* fileSetting = std::getenv(X509_get_default_cert_file_env());
  const std::string file = fileSetting != nullptr ? fileSetting : X509_get_default_cert_file();
  std::string pem;
  const FileReadResult read =
      ReadWholeFile(file, pem, ReadLimits{.onlyRegularFiles = true, .maxBytes = kMaxCertificateFileBytes});
  if (read.ok()) {
    AddCertificates(context, pem);
  } else if (read.opened || read.notRegular) {
    problem = "the certificate file " + file + " is " + (read.notRegular ? "not a regular file" : read.Text());
  }  // a missing file is as the library takes it: nothing from it
  const char* folderSetting = std::getenv(X509_get_default_cert_dir_env());
  const std::string folders = folderSetting != nullptr ? folderSetting : X509_get_default_cert_dir();
  for (std::size_t at = 0; at <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', at), folders.size());
    const std::string folder = folders.substr(at, end - at);
    at = end + 1;
    if (folder.empty()) continue;
    if (FolderHoldsOnlyRegularFiles(folder)) {
      SSL_CTX_load_verify_locations(context, nullptr, folder.c_str());
    } else if (problem.empty()) {
      problem = "the certificate folder " + folder + " holds a name that is not a regular file";
    }
  }
  ERR_clear_error();
}

SSL_CTX* MakeClientContext(std::string& storeProblem) {
  SSL_CTX* made = SSL_CTX_new(TLS_client_method());
  if (made == nullptr) return made;
  SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
  LoadCaStore(made, storeProblem);
  SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
  return made;
}

// The calling thread's context: a worker's own, else the program's, whose CA
// store is read once, when the first secure link is checked. The program's
// is never freed: sessions may still be ending while the program exits.
TlsContext& CallingThreadsTls() {
  if (sitemodel::NetworkContext* context = sitemodel::CurrentNetworkContext()) return context->tls();
  static auto* program = new TlsContext();
  return *program;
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
  if (shared_ != nullptr) return shared_->client();
  std::call_once(made_, [this] { context_ = MakeClientContext(storeProblem_); });
  return context_;
}

struct TlsSession::State {
  SSL* ssl = nullptr;
  ~State() {
    if (ssl != nullptr) SSL_free(ssl);
  }
};

TlsSession::TlsSession(int fd, const std::string& host) : state_(std::make_unique<State>()), fd_(fd) {
  TlsContext& tls = CallingThreadsTls();
  SSL_CTX* context = tls.client();
  storeProblem_ = tls.storeProblem();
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
      if (!storeProblem_.empty()) reason_ += " (" + storeProblem_ + ")";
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
