#include "sitemodel/http_fetch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parser/html_parser.h"
#include "platform/ascii_case.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/fetch_steps.h"
#include "sitemodel/http_head.h"
#include "sitemodel/locate.h"
#include "sitemodel/mapping.h"
#include "sitemodel/name_lookup.h"
#include "sitemodel/network_wait.h"
#include "sitemodel/node.h"
#include "sitemodel/remote_cache.h"
#include "sitemodel/remote_fetch.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"
#include "sitemodel/temp_file.h"
#include "sitemodel/tls_session.h"

namespace corvane::sitemodel {

using namespace corvane::parser;

namespace {

constexpr std::string_view kGiveUpWinsockText = "Give up looking for Winsock?";
constexpr std::string_view kGiveUpWinsockCaption = "No suitable Winsock";
constexpr std::string_view kCanceledCaption = "Connect Canceled";
constexpr std::string_view kDnsProblemText = "Perhaps you are disconnected from the Net.  Give up looking?";
constexpr std::string_view kDnsProblemCaption = "DNS Problem";

using sitemodel::ExchangeOutcome;
using sitemodel::FetchNext;
using sitemodel::FetchStep;

// Closes the descriptor on every return path of ExchangeOnce. Copying is deleted because two
// owners would close the same number twice, and the second close could hit a descriptor opened
// since.
class OwnedSocket {
 public:
  explicit OwnedSocket(int fd) : fd_(fd) {}
  ~OwnedSocket() { Close(); }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  int fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

using Clock = sitemodel::FetchClock;

using Deadline = std::optional<Clock::time_point>;

// The wait one read may take now: the read limit, or less when the
// document's deadline is nearer.
std::chrono::milliseconds ReadLimitNow(const Deadline& deadline) {
  if (!deadline) return kReadTimeout;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return std::max(std::chrono::milliseconds(0), std::min(kReadTimeout, left));
}

// Reads of one exchange, plain or through TLS, each waiting at most the read
// limit and never past the document's deadline.
class SocketSource : public ByteSource {
 public:
  SocketSource(int fd, TlsSession* tls, Deadline deadline) : fd_(fd), tls_(tls), deadline_(deadline) {}
  std::size_t Read(char* buffer, std::size_t size, WaitStatus& status) override {
    std::chrono::milliseconds limit = ReadLimitNow(deadline_);
    if (limit.count() <= 0) {
      deadlinePassed_ = true;
      status = WaitStatus::TimedOut;
      return 0;
    }
    std::size_t got = tls_ != nullptr ? tls_->Receive(buffer, size, status, limit)
                                      : ReceiveWithTimeout(fd_, buffer, size, status, limit);
    if (status == WaitStatus::TimedOut && deadline_ && Clock::now() >= *deadline_) deadlinePassed_ = true;
    return got;
  }
  // The document's deadline ended a read.
  bool deadlinePassed() const { return deadlinePassed_; }

 private:
  int fd_;
  TlsSession* tls_;
  Deadline deadline_;
  bool deadlinePassed_ = false;
};

bool AskGiveUp(std::string_view text, std::string_view caption) {
  return MessageBox(text, caption, MbIcon::Question, MbButtons::YesNo) == IDYES;
}

// Four decimal numbers separated by dots at the start of the host.
bool BeginsWithDottedQuad(std::string_view host) {
  // Text after the fourth number is ignored and the size of a number is not checked. "1.2.3" fails
  // in the fourth round, when no dot is left; "4ever.test" fails at the "e", where a dot is
  // needed.
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (host.empty() || host.front() != '.') return false;
      host.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < host.size() && host[digits] >= '0' && host[digits] <= '9') ++digits;
    if (digits == 0) return false;
    host.remove_prefix(digits);
  }
  return true;
}

bool IsTokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

void AppendEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    // Without the cast a char may be negative, and the shift would index before kHex. The bytes
    // 0xC3 0xA9 become "%C3%A9" and a blank "%20"; a "%" already in the text is copied, so escapes
    // are not encoded twice.
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error return; without
    // it SIGPIPE would by default end the process. A send may take only part of the data, hence
    // the loop.
    ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      data.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The request is tiny; a full send buffer means the peer is not reading.
      if (WaitUntilWritable(fd) != WaitStatus::Done) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Stopped is kept apart from Failed because ExchangeOnce treats them differently: a stop returns
// false and leaves the node unflagged, a failure marks it Not Verified.
enum class Connect { Connected, Failed, Stopped };

// RFC 8305 ("Happy Eyeballs"): the next address is tried this long after the
// one before it, unless that one failed sooner; the first to connect wins.
constexpr std::chrono::milliseconds kNextAttemptDelay{250};
// All the attempts together take at most the read limit.
constexpr std::chrono::milliseconds kConnectLimit = kReadTimeout;

// The resolver's order within each family, the families taking turns from
// the first address's on.
std::vector<IpAddress> TakingTurns(const std::vector<IpAddress>& addresses) {
  if (addresses.empty()) return {};
  std::vector<IpAddress> first;
  std::vector<IpAddress> other;
  for (const IpAddress& address : addresses) {
    (address.family == addresses.front().family ? first : other).push_back(address);
  }
  std::vector<IpAddress> order;
  for (std::size_t i = 0; i < std::max(first.size(), other.size()); ++i) {
    if (i < first.size()) order.push_back(first[i]);
    if (i < other.size()) order.push_back(other[i]);
  }
  return order;
}

// The attempts under way; each socket is closed unless it won.
class Attempts {
 public:
  ~Attempts() {
    for (int fd : fds_) ::close(fd);
  }
  std::vector<int>& fds() { return fds_; }
  int Take(std::size_t i) {
    const int fd = fds_[i];
    fds_.erase(fds_.begin() + static_cast<std::ptrdiff_t>(i));
    return fd;
  }
  void Drop(std::size_t i) { ::close(Take(i)); }

 private:
  std::vector<int> fds_;
};

CheckOutcome TimeoutOutcome(bool deadlinePassed);

struct Connection {
  Connect result = Connect::Failed;
  int fd = -1;
  CheckOutcome failure;  // why a Failed connection failed
};

// Connects to the first of the addresses that answers, starting a new
// attempt every kNextAttemptDelay (at once after a failure), within the
// connect limit and the document's deadline.
Connection ConnectToAny(const std::vector<IpAddress>& addresses, int32_t port, const Deadline& deadline) {
  Connection connection;
  if (port <= 0 || port > 65535) {
    connection.failure = Outcome(ReasonKind::ConnectionFailed, "port " + std::to_string(port) + " is out of range");
    return connection;
  }
  const std::vector<IpAddress> order = TakingTurns(addresses);
  connection.failure = Outcome(ReasonKind::ConnectionFailed, "no address to connect to");
  Clock::time_point end = Clock::now() + kConnectLimit;
  const bool deadlineFirst = deadline && *deadline < end;
  if (deadlineFirst) end = *deadline;
  Attempts attempts;
  std::size_t next = 0;
  Clock::time_point nextStart = Clock::now();
  // Starts the next address that can be started; a connect that finished at
  // once answers its socket.
  auto startNext = [&]() -> int {
    while (next < order.size()) {
      const IpAddress& address = order[next++];
      sockaddr_storage peer{};
      socklen_t length = 0;
      if (address.family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&peer);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&in6->sin6_addr, address.bytes.data(), 16);
        length = sizeof *in6;
      } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&peer);
        in->sin_family = AF_INET;
        in->sin_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&in->sin_addr, address.bytes.data(), 4);
        length = sizeof *in;
      }
      const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        connection.failure = ConnectionOutcome(errno);
        continue;
      }
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), length) == 0) return fd;
      if (errno == EINPROGRESS) {
        attempts.fds().push_back(fd);
        return -1;
      }
      connection.failure = ConnectionOutcome(errno);
      ::close(fd);
    }
    return -1;
  };
  for (;;) {
    if (attempts.fds().empty() || Clock::now() >= nextStart) {
      if (next < order.size()) {
        if (const int fd = startNext(); fd >= 0) {
          connection.result = Connect::Connected;
          connection.fd = fd;
          return connection;
        }
        nextStart = Clock::now() + kNextAttemptDelay;
      }
      if (attempts.fds().empty()) {
        if (next < order.size()) continue;
        return connection;  // every address failed
      }
    }
    const Clock::time_point now = Clock::now();
    if (now >= end) {
      connection.failure = deadlineFirst
                               ? TimeoutOutcome(true)
                               : Outcome(ReasonKind::ReadTimeout,
                                         "no connection within " + std::to_string(kConnectLimit.count() / 1000) + " s");
      return connection;
    }
    const Clock::time_point until = next < order.size() ? std::min(end, nextStart) : end;
    std::size_t ready = 0;
    switch (WaitUntilAnyWritable(attempts.fds(), std::chrono::ceil<std::chrono::milliseconds>(until - now), ready)) {
      case WaitStatus::Stopped: connection.result = Connect::Stopped; return connection;
      case WaitStatus::Done: {
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(attempts.fds()[ready], SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error == 0) {
          connection.result = Connect::Connected;
          connection.fd = attempts.Take(ready);
          return connection;
        }
        connection.failure = ConnectionOutcome(error);
        attempts.Drop(ready);
        nextStart = Clock::now();  // the next one at once
        break;
      }
      case WaitStatus::TimedOut: break;
      default: return connection;
    }
  }
}

// "[::1]" is the address ::1; other hosts are as written.
std::string WithoutBrackets(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

int64_t g_storedBodyLimitForTesting = 0;

// Stores the body into the node's temporary copy: what is buffered, then
// pieces until a read gives nothing or, with a known size, that many bytes;
// never more than the copy's limit.
void StoreBody(BufferedReader& reader, int fd, int64_t size, int64_t limit) {
  char piece[kBodyPieceBytes];
  int64_t stored = 0;
  bool writable = true;
  // A size of 0 means no length is known, and reading goes on to the end of the answer or the
  // limit. With a limit of 1001, a size of 300 reads at most 300 bytes, a size of 5000 or 0 at
  // most 1001.
  const int64_t total = size > 0 ? std::min(size, limit) : limit;
  while (stored < total) {
    const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(sizeof piece, total - stored));
    WaitStatus status;
    // The status is not examined here; ExchangeOnce asks the source afterwards whether the
    // deadline ended the body.
    std::size_t got = reader.Read(piece, want, status);
    if (got == 0) break;
    stored += static_cast<int64_t>(got);
    // A copy that cannot be written further keeps what it has; the rest of
    // the body is still read so the answer ends as the server meant.
    for (std::size_t done = 0; writable && done < got;) {
      ssize_t written = ::write(fd, piece + done, got - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        writable = false;
        break;
      }
      done += static_cast<std::size_t>(written);
    }
  }
}

// The type without its parameters ("text/html; charset=utf-8" is "text/html"):
// the type map knows only the bare types.
std::string_view BareMediaType(std::string_view mime) {
  // With no semicolon find gives npos, which min turns into the whole length. "text/html ;
  // charset=utf-8" is first cut to "text/html " and then loses the blank.
  mime = mime.substr(0, std::min(mime.size(), mime.find(';')));
  while (!mime.empty() && (mime.back() == ' ' || mime.back() == '\t')) mime.remove_suffix(1);
  return mime;
}

// A problem, why, and the why as the node's one diagnostic, so that its
// property sheet and the report's rows say it too.
void AddDiagnosedProblem(CNode& node, uint32_t bits, const CheckOutcome& why, const std::string& text) {
  node.AddProblem(bits, why);
  node.SetErrorList(nullptr);
  node.AppendError(0, kSeverityError, text.c_str());
}

bool FollowRedirection(Session& session, CNode& node, bool throughLocate) {
  if (session.fetchChain.redirections >= kMaxRedirections) {
    const CheckOutcome why = TooManyRedirectionsOutcome();
    AddDiagnosedProblem(node, kFlagBroken, why, OutcomeText(why));
    return true;
  }
  ++session.fetchChain.redirections;
  return throughLocate ? Locate(session, node) : FetchRemote(session, node);
}

FetchStep Step(FetchStep::Kind kind, std::string text = {}) {
  FetchStep step;
  step.kind = kind;
  step.text = std::move(text);
  return step;
}

// Why an answer that is neither a document nor a redirection is Broken.
CheckOutcome StatusOutcome(const HttpHead& head, uint64_t headBytes) {
  if (!head.statusCode()) {
    if (headBytes == 0) return Outcome(ReasonKind::ConnectionReset, "the connection ended before an answer");
    return Outcome(ReasonKind::HttpStatus, "no status line");
  }
  const auto code = static_cast<uint16_t>(std::clamp<int32_t>(*head.statusCode(), 0, 999));
  return Outcome(ReasonKind::HttpStatus, head.statusText(), code);
}

// Broken or Not Verified, and why.
FetchStep ProblemStep(uint32_t bits, CheckOutcome why) {
  FetchStep step = Step(FetchStep::Kind::AddFlags);
  step.bits = bits;
  step.why = std::move(why);
  return step;
}

FetchStep NotVerifiedStep(CheckOutcome why) { return ProblemStep(kFlagNotVerified, std::move(why)); }

// No answer in time: the read limit, or the document's deadline when that ended the read.
CheckOutcome TimeoutOutcome(bool deadlinePassed) {
  if (deadlinePassed) return Outcome(ReasonKind::Deadline, "the RemoteTimeLimit ran out before the answer was whole");
  return Outcome(ReasonKind::ReadTimeout, "no answer within " + std::to_string(kReadTimeout.count() / 1000) + " s");
}

FetchStep NumberStep(FetchStep::Kind kind, int64_t number) {
  FetchStep step = Step(kind);
  step.number = number;
  return step;
}

// The main thread's fetch: each step is applied to the node as it comes,
// the settings read from the store when they are needed.
class InPlaceRun : public sitemodel::FetchRun {
 public:
  InPlaceRun(Session& session, CNode& node) : session_(session), node_(node), remote_(ReadRemoteSettings(session)) {}
  CNode& node() override { return node_; }
  void Take(FetchStep step) override { sitemodel::ApplyFetchStep(session_, node_, step); }
  int OpenCopy() override { return sitemodel::OpenNodeCopy(node_).fd; }
  bool secureLinksChecked() override { return SecureLinksChecked(); }
  int64_t storedBodyLimit() override { return StoredBodyLimit(); }
  const RemoteSettings& remote() override { return remote_; }
  FetchChain& chain() override { return session_.fetchChain; }

 private:
  Session& session_;
  CNode& node_;
  RemoteSettings remote_;
};

// When each server (host and port) may be asked next, for the host interval:
// one table for every thread that fetches.
class ServerPacing {
 public:
  // The time this request may go: at once, or the interval after the one
  // before it; the next one is booked after it.
  Clock::time_point Book(const std::string& server, std::chrono::milliseconds interval) {
    std::lock_guard<std::mutex> hold(mutex_);
    const Clock::time_point now = Clock::now();
    Clock::time_point& next = next_[server];
    const Clock::time_point slot = std::max(now, next);
    next = slot + interval;
    return slot;
  }
  void Forget() {
    std::lock_guard<std::mutex> hold(mutex_);
    next_.clear();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, Clock::time_point> next_;
};

ServerPacing& Pacing() {
  static ServerPacing pacing;
  return pacing;
}

// Waits for the server's turn; false when the user stopped meanwhile.
bool WaitForServersTurn(const std::string& host, int32_t port, uint32_t intervalMs) {
  if (intervalMs == 0) return true;
  // One server in any letter case: one pause between its requests.
  const Clock::time_point slot =
      Pacing().Book(AsciiLower(host) + ":" + std::to_string(port), std::chrono::milliseconds(intervalMs));
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(slot - Clock::now());
  if (wait.count() <= 0) return true;
  return PauseFor(wait) != WaitStatus::Stopped;
}

// An answer that may go better when asked again: 429 (too many requests),
// 503 (unavailable), or a connection that ended before any answer came.
constexpr int32_t kTooManyRequests = 429;
constexpr int32_t kUnavailable = 503;
constexpr std::chrono::milliseconds kFirstRetryPause{1000};
// A Retry-After longer than this is taken as "not today": no retry.
constexpr std::chrono::milliseconds kLongestRetryPause{120000};

// What "Retry-After:" asks for: seconds, or a date; none when it says neither.
std::optional<std::chrono::milliseconds> RetryAfterPause(std::string_view value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (!value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::chrono::milliseconds(std::min<int64_t>(LeadingDecimal(value), INT32_MAX / 1000) * 1000);
  }
  const uint32_t date = ParseHttpDate(value);
  if (date == 0) return std::nullopt;
  const int64_t left = static_cast<int64_t>(date) - static_cast<int64_t>(std::time(nullptr));
  return std::chrono::milliseconds(std::clamp<int64_t>(left, 0, INT32_MAX / 1000) * 1000);
}

// Whether a pause before asking again still ends before the document's deadline.
bool PauseFits(std::chrono::milliseconds pause, const Deadline& deadline) {
  if (pause > kLongestRetryPause) return false;
  return !deadline || Clock::now() + pause < *deadline;
}

constexpr int64_t kSecondsPerDay = 86400;

// "the certificate of HOST expires on 2027-01-06", when it ends within the
// days given; none otherwise.
std::optional<std::string> CertificateWarning(const std::string& host, std::optional<int64_t> end, uint32_t days) {
  if (!end || days == 0) return std::nullopt;
  if (*end - static_cast<int64_t>(std::time(nullptr)) > static_cast<int64_t>(days) * kSecondsPerDay) {
    return std::nullopt;
  }
  const std::time_t when = static_cast<std::time_t>(*end);
  std::tm parts{};
  gmtime_r(&when, &parts);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &parts);
  return "the certificate of " + host + " expires on " + date;
}

}  // namespace

std::string BuildRequest(const Url& url, const char* method) {
  RemoteSettings settings;
  settings.userAgent = kUserAgent;
  return BuildRequest(url, method, settings, false);
}

void ForgetServerPacingForTesting() { Pacing().Forget(); }

std::string BuildRequest(const Url& url, const char* method, const RemoteSettings& settings, bool absoluteForm) {
  std::string verb = method != nullptr && *method != '\0' ? method : "GET";
  for (char c : verb) {
    if (!IsTokenChar(c)) {
      verb = "GET";
      break;
    }
  }
  std::string request = verb + " ";
  // To a proxy: the scheme and server first, the port when not the scheme's own.
  if (absoluteForm) {
    request += url.scheme() ? url.scheme() : "http";
    request += "://";
    AppendEncoded(request, url.host() ? url.host() : "");
    if (url.port() != DefaultPortOf(url.scheme() ? url.scheme() : "http")) request += ":" + std::to_string(url.port());
  }
  std::string_view path = url.path() && *url.path() ? url.path() : "/";
  AppendEncoded(request, path);
  if (url.file()) AppendEncoded(request, url.file());
  if (url.query()) {
    request += "?";
    AppendEncoded(request, url.query());
  }
  request += " HTTP/1.0\r\nUser-Agent: ";
  request += settings.userAgent;
  // Servers that host many sites on one address answer by this line.
  request += "\r\nHost: ";
  AppendEncoded(request, url.host() ? url.host() : "");
  if (url.port() != DefaultPortOf(url.scheme() ? url.scheme() : "http")) {
    request += ":" + std::to_string(url.port());
  }
  request += "\r\n";
  for (const std::string& line : settings.headers) request += line + "\r\n";
  request += "\r\n";
  return request;
}

int64_t StoredBodyLimit() {
  if (g_storedBodyLimitForTesting > 0) return g_storedBodyLimitForTesting;
  // Clamped before the cast, so however large the stored setting is, the result is at most
  // kMaxDocumentBytes + 1.
  uint64_t bytes = std::min<uint64_t>(ReadMaxDocumentSize(App().registry.toolKey), kMaxDocumentBytes);
  return static_cast<int64_t>(bytes) + 1;
}

void SetStoredBodyLimitForTesting(int64_t bytes) { g_storedBodyLimitForTesting = std::max<int64_t>(bytes, 0); }

CheckOutcome TooManyRedirectionsOutcome() {
  return Outcome(ReasonKind::TooManyRedirections,
                 "too many redirections (more than " + std::to_string(kMaxRedirections) + ")");
}

bool SecureLinksChecked() {
  uint32_t on = 1;
  // Any failure to read the value counts as switched on, not just a missing one.
  if (reg::QueryDword(App().registry.toolKey, kCheckSecureLinksValue, on) != reg::kSuccess) return true;
  return on != 0;
}

uint32_t RemoteTimeLimitSeconds() {
  uint32_t seconds = kDefaultRemoteTimeLimitSeconds;
  if (reg::QueryDword(App().registry.toolKey, kRemoteTimeLimitValue, seconds) != reg::kSuccess) {
    // Set again so that the result does not depend on what a failed query left in the variable.
    seconds = kDefaultRemoteTimeLimitSeconds;
  }
  return seconds;
}

namespace {

bool FetchRemoteOnce(Session& session, CNode& node) {
  if (session.fetchChain.depth == 0) {
    // What the node is told about its answer (a certificate near its end)
    // is about this answer alone.
    node.SetErrorList(nullptr);
    // A result kept from an earlier run, while it is young enough.
    if (TakeCachedResult(session, node)) return true;
    // The answer a worker prepared for this very request stands in for the network.
    if (std::optional<sitemodel::PreparedFetch> prepared = sitemodel::TakePreparedFetch(node)) {
      return sitemodel::ApplyPreparedFetch(session, node, std::move(*prepared));
    }
    session.fetchChain.deadline = sitemodel::DeadlineAfter(RemoteTimeLimitSeconds());
  }
  sitemodel::FetchChainScope chain(session.fetchChain);
  InPlaceRun run(session, node);
  ExchangeOutcome outcome = sitemodel::ExchangeOnce(run);
  switch (outcome.next) {
    case FetchNext::Answer: return outcome.answer;
    case FetchNext::FollowLocation: return FollowRedirection(session, node, false);
    case FetchNext::FollowRedirect: return FollowRedirection(session, node, true);
  }
  return outcome.answer;
}

}  // namespace

bool FetchRemote(Session& session, CNode& node) {
  if (session.fetchChain.depth != 0) return FetchRemoteOnce(session, node);
  const std::string asked = node.url();
  const bool answer = FetchRemoteOnce(session, node);
  if (!answer) ForgetNotedResult(node);
  // Remembered, so that the next link asking this URL is a twin of this node.
  if (answer && *node.url() != '\0' && asked != node.url()) {
    session.redirected.emplace(asked, node.url());
  }
  return answer;
}

FetchChainScope::FetchChainScope(FetchChain& chain) : chain_(chain) { ++chain_.depth; }

FetchChainScope::~FetchChainScope() {
  if (--chain_.depth == 0) chain_.redirections = 0;
}

void ContinueFetchChain(FetchChain& chain, int redirectionsFollowed, std::optional<FetchClock::time_point> deadline) {
  chain.redirections = redirectionsFollowed;
  chain.deadline = deadline;
}

// Zero gives no deadline at all, not one that has already passed.
std::optional<FetchClock::time_point> DeadlineAfter(uint32_t seconds) {
  if (seconds == 0) return std::nullopt;
  return Clock::now() + std::chrono::seconds(seconds);
}

namespace {

// The addresses of a host: an IPv6 address is its own answer, a dotted quad
// is looked up in reverse as the Part has it, a name for both families.
HostAnswer LookUp(NameLookup& library, const std::string& host) {
  const std::string bare = WithoutBrackets(host);
  IpAddress literal;
  literal.family = AF_INET6;
  if (bare != host && inet_pton(AF_INET6, bare.c_str(), literal.bytes.data()) == 1) {
    HostAnswer found;
    found.entry = HostEntry{bare, {literal}};
    found.status = WaitStatus::Done;
    return found;
  }
  return BeginsWithDottedQuad(host) ? WaitForHostByAddr(library, inet_addr(host.c_str()))
                                    : WaitForHostByName(library, host);
}

constexpr int32_t kProxyLoginWanted = 407;
constexpr int32_t kBadGateway = 502;
constexpr int32_t kGatewayTimeout = 504;

struct Tunnel {
  bool stopped = false;
  CheckOutcome failure;  // present when the proxy refused or failed
};

// Asks the proxy on `fd` for a tunnel to host:port and reads its answer a
// byte at a time, so that nothing of the server's own bytes is taken.
Tunnel OpenTunnel(int fd, const std::string& host, int32_t port, const RemoteSettings& settings,
                  const Deadline& deadline) {
  Tunnel tunnel;
  const std::string authority = host + ":" + std::to_string(port);
  std::string request = "CONNECT ";
  AppendEncoded(request, authority);
  request += " HTTP/1.0\r\nHost: ";
  AppendEncoded(request, authority);
  request += "\r\nUser-Agent: " + settings.userAgent + "\r\n\r\n";
  if (!SendAll(fd, request)) {
    tunnel.failure = ConnectionOutcome(errno);
    return tunnel;
  }
  SocketSource source(fd, nullptr, deadline);
  BufferedReader reader(source, 1);
  HttpHead head;
  for (;;) {
    WaitStatus status;
    std::string line = reader.ReadLine(status);
    if (status == WaitStatus::Stopped) {
      tunnel.stopped = true;
      return tunnel;
    }
    if (status == WaitStatus::TimedOut) {
      tunnel.failure = TimeoutOutcome(source.deadlinePassed());
      return tunnel;
    }
    if (reader.consumed() > static_cast<uint64_t>(kMaxHeadBytes)) {
      tunnel.failure = Outcome(ReasonKind::HeadTooLarge, "the answer's head is over 64 KB");
      return tunnel;
    }
    if (head.Take(line).field == HeadField::EndOfHead) break;
  }
  const int32_t code = head.statusCode().value_or(0);
  if (code < 200 || code > 299) {
    tunnel.failure = StatusOutcome(head, reader.consumed());
    tunnel.failure.detail = "no tunnel to " + authority + " (" + OutcomeText(tunnel.failure) + ")";
  }
  return tunnel;
}

// One attempt of an exchange: its outcome, or that it is worth another try
// after `pause` (nothing of it has reached the node then but its status text).
struct Attempt {
  ExchangeOutcome outcome;
  bool retry = false;
  std::chrono::milliseconds pause{0};
};

// Head steps wait here until the head is over: an answer asked again leaves
// nothing of itself in the node.
class HeldSteps {
 public:
  explicit HeldSteps(FetchRun& run) : run_(run) {}
  void Hold(FetchStep step) { steps_.push_back(std::move(step)); }
  void Release() {
    for (FetchStep& step : steps_) run_.Take(std::move(step));
    steps_.clear();
  }
  void Drop() { steps_.clear(); }

 private:
  FetchRun& run_;
  std::vector<FetchStep> steps_;
};

Attempt Answered(ExchangeOutcome outcome) {
  Attempt attempt;
  attempt.outcome = outcome;
  return attempt;
}

const ExchangeOutcome kStopped{FetchNext::Answer, false, true};

Attempt AttemptOnce(FetchRun& run, bool mayRetry, std::chrono::milliseconds nextPause) {
  CNode& node = run.node();
  const RemoteSettings& settings = run.remote();
  const Deadline deadline = run.chain().deadline;
  const bool secure = EqualsNoCase(node.scheme() ? node.scheme() : "", "https");
  // A redirection may lead to a secure link while those are not checked.
  if (secure && !run.secureLinksChecked()) {
    run.Take(NotVerifiedStep(Outcome(ReasonKind::NotChecked, "https links are not checked (CheckSecureLinks is 0)")));
    return {};
  }
  std::unique_ptr<NameLookup> library = NameLookup::Start(NetworkEventLoop());
  if (!library) {
    run.Take(Step(FetchStep::Kind::AskGiveUpLibrary));
    run.Take(NotVerifiedStep(Outcome(ReasonKind::NoNetworkLibrary, "the name lookup library could not start")));
    return Answered({FetchNext::Answer, false});
  }
  std::string host = node.host() ? node.host() : "";
  const std::string bare = WithoutBrackets(host);
  // Through a proxy when the environment names one for this server: the
  // proxy's name is the one looked up and connected to.
  const std::optional<ProxyServer> proxy = settings.proxies.For(node.scheme() ? node.scheme() : "", host, node.port());
  if (proxy && !proxy->problem.empty()) {
    run.Take(NotVerifiedStep(Outcome(ReasonKind::Proxy, proxy->problem)));
    return {};
  }
  const auto viaProxy = [&proxy](CheckOutcome why) {
    return Outcome(ReasonKind::Proxy, "the proxy " + proxy->Name() + ": " + OutcomeText(why));
  };
  run.Take(Step(FetchStep::Kind::Status, "Connecting to " + (proxy ? proxy->host : host) + "..."));
  HostAnswer found = LookUp(*library, proxy ? proxy->host : host);
  if (proxy && !found.entry) {
    if (found.status == WaitStatus::Stopped) return Answered(kStopped);
    run.Take(NotVerifiedStep(viaProxy(Outcome(ReasonKind::NameLookup, "its name could not be looked up"))));
    return {};
  }
  if (!found.entry) {
    if (found.status == WaitStatus::Stopped) {
      run.Take(Step(FetchStep::Kind::Canceled, host));
      return Answered(kStopped);
    }
    run.Take(Step(FetchStep::Kind::AskGiveUpLookup));
    std::string answer = found.status == WaitStatus::TimedOut
                             ? "no answer within " + std::to_string(kLookupTimeout.count() / 1000) + " s"
                         : found.errorCode != 0 ? LookupErrorText(found.errorCode)
                                                : std::string("no address");
    run.Take(NotVerifiedStep(Outcome(ReasonKind::NameLookup, host + ": " + answer)));
    return {};
  }
  if (!WaitForServersTurn(host, node.port(), settings.hostIntervalMs)) return Answered(kStopped);

  Connection connection = ConnectToAny(found.entry->addresses, proxy ? proxy->port : node.port(), deadline);
  switch (connection.result) {
    case Connect::Connected: break;
    case Connect::Stopped: return Answered(kStopped);
    case Connect::Failed:
      run.Take(NotVerifiedStep(proxy ? viaProxy(std::move(connection.failure)) : std::move(connection.failure)));
      return {};
  }
  OwnedSocket socket(connection.fd);
  HeldSteps held(run);
  std::unique_ptr<TlsSession> tls;
  if (secure && proxy) {
    Tunnel tunnel = OpenTunnel(socket.fd(), host, node.port(), settings, deadline);
    if (tunnel.stopped) return Answered(kStopped);
    if (tunnel.failure.present()) {
      run.Take(NotVerifiedStep(viaProxy(std::move(tunnel.failure))));
      return {};
    }
  }
  if (secure) {
    tls = std::make_unique<TlsSession>(socket.fd(), bare);
    switch (tls->Handshake([&deadline] { return ReadLimitNow(deadline); })) {
      case TlsHandshake::Done: break;
      case TlsHandshake::Stopped: return Answered(kStopped);
      case TlsHandshake::NetworkFailure:
        run.Take(NotVerifiedStep(Outcome(ReasonKind::Tls, "the TLS handshake failed")));
        return {};
      case TlsHandshake::NotTrusted: {
        FetchStep step = Step(FetchStep::Kind::NotTrusted, tls->reason());
        step.why = Outcome(ReasonKind::Tls, tls->reason());
        run.Take(std::move(step));
        return {};
      }
    }
    if (std::optional<std::string> warning =
            CertificateWarning(host, tls->CertificateEnd(), settings.certificateWarnDays)) {
      held.Hold(Step(FetchStep::Kind::Warning, std::move(*warning)));
    }
  }
  // A plain request through a proxy names the whole URL.
  const std::string request = BuildRequest(node.urlParts(), node.method(), settings, proxy && !secure);
  WaitStatus sendStatus = WaitStatus::Done;
  if (secure ? !tls->Send(request, sendStatus) : !SendAll(socket.fd(), request)) {
    if (sendStatus == WaitStatus::Stopped) return Answered(kStopped);
    run.Take(NotVerifiedStep(ConnectionOutcome(secure ? ECONNRESET : errno)));
    return {};
  }

  SocketSource source(socket.fd(), tls.get(), deadline);
  BufferedReader reader(source, kBodyPieceBytes);
  HttpHead head;
  int64_t size = 0;
  std::optional<std::chrono::milliseconds> retryAfter;
  for (bool inHead = true; inHead;) {
    WaitStatus status;
    std::string line = reader.ReadLine(status);
    if (status == WaitStatus::Stopped) {
      held.Release();
      return Answered(kStopped);
    }
    // No answer in time, past the deadline, or a head that never ends: the
    // answer could not be read.
    if (status == WaitStatus::TimedOut) {
      held.Release();
      run.Take(NotVerifiedStep(TimeoutOutcome(source.deadlinePassed())));
      return {};
    }
    if (reader.consumed() > static_cast<uint64_t>(kMaxHeadBytes)) {
      held.Release();
      run.Take(NotVerifiedStep(Outcome(ReasonKind::HeadTooLarge, "the answer's head is over 64 KB")));
      return {};
    }
    HeadLine parsed = head.Take(line);
    switch (parsed.field) {
      case HeadField::None: break;
      case HeadField::EndOfHead: inHead = false; break;
      case HeadField::ContentType: held.Hold(Step(FetchStep::Kind::MimeType, std::string(parsed.value))); break;
      case HeadField::LastModified:
        held.Hold(NumberStep(FetchStep::Kind::Modified, ParseHttpDate(parsed.value)));
        break;
      case HeadField::ContentLength:
        size = LeadingDecimal(parsed.value);
        held.Hold(NumberStep(FetchStep::Kind::Length, size));
        break;
      case HeadField::Redirect:
        held.Release();
        run.Take(Step(FetchStep::Kind::Redirect, std::string(parsed.value)));
        return Answered({FetchNext::FollowRedirect, true});
      case HeadField::Location: held.Hold(Step(FetchStep::Kind::Location, std::string(parsed.value))); break;
      case HeadField::RetryAfter: retryAfter = RetryAfterPause(parsed.value); break;
    }
  }

  const int32_t code = head.statusCode().value_or(0);
  // Nothing at all came back: the server reset or closed the connection
  // before answering, which says nothing about the page.
  const bool noAnswer = !head.statusCode() && reader.consumed() == 0;
  const bool worthAgain = noAnswer || ((code == kTooManyRequests || code == kUnavailable) && !settings.Sound(code));
  if (worthAgain && mayRetry) {
    const std::chrono::milliseconds pause = retryAfter.value_or(nextPause);
    if (PauseFits(pause, deadline)) {
      held.Drop();
      Attempt again;
      again.retry = true;
      again.pause = pause;
      return again;
    }
  }
  held.Release();
  // The proxy answers for itself: it wants a login, or could not reach the server.
  if (proxy && !secure && (code == kProxyLoginWanted || code == kBadGateway || code == kGatewayTimeout)) {
    run.Take(NotVerifiedStep(viaProxy(StatusOutcome(head, reader.consumed()))));
    return {};
  }
  if (noAnswer) {
    run.Take(NotVerifiedStep(StatusOutcome(head, reader.consumed())));
    return {};
  }
  if (code == 301 || code == 302) return Answered({FetchNext::FollowLocation, true});
  if (settings.Sound(code)) {
    if (int copy = run.OpenCopy(); copy >= 0) {
      StoreBody(reader, copy, size, run.storedBodyLimit());
      ::close(copy);
    }
    // Cut by the deadline: what arrived is not the document.
    if (source.deadlinePassed()) run.Take(NotVerifiedStep(TimeoutOutcome(true)));
    return {};
  }
  run.Take(ProblemStep(kFlagBroken, StatusOutcome(head, reader.consumed())));
  return {};
}

}  // namespace

// An answer 429 or 503, or none at all, is asked again up to the settings'
// retries, after Retry-After's pause or one that doubles from a second,
// while the document's deadline leaves room for it.
ExchangeOutcome ExchangeOnce(FetchRun& run) {
  const uint32_t retries = run.remote().retries;
  std::chrono::milliseconds pause = kFirstRetryPause;
  for (uint32_t attempt = 0;; ++attempt) {
    Attempt result = AttemptOnce(run, attempt < retries, pause);
    if (!result.retry) return result.outcome;
    if (PauseFor(result.pause) == WaitStatus::Stopped) return kStopped;
    pause *= 2;
  }
}

void ApplyAddressStep(CNode& node, const FetchStep& step) {
  if (step.kind == FetchStep::Kind::Redirect) {
    node.ParseUrl(step.text, nullptr);
  } else if (step.kind == FetchStep::Kind::Location) {
    // The Location names the whole next URL (RFC 9110), its query included:
    // a relative one resolves against the URL it answers, as a link does,
    // and one without a fragment keeps the link's own.
    const Url current = node.urlParts();
    bool interpretable = true;
    Url next = Url::Parse(step.text, &current, &interpretable);
    if (next.fragment() == nullptr) next.SetFragment(current.fragmentText());
    node.SetUrlParts(std::move(next));
    if (!interpretable) {
      std::string room;
      node.AddProblem(kFlagBroken,
                      Outcome(ReasonKind::BadUrl, "cannot interpret " + std::string(Url::ReadPart(step.text, room))));
    }
    node.ComposeUrl();
  }
}

void ApplyFetchStep(Session& session, CNode& node, const FetchStep& step) {
  switch (step.kind) {
    case FetchStep::Kind::Status: ShowStatus(session, step.text); break;
    case FetchStep::Kind::AddFlags: node.AddProblem(step.bits, step.why); break;
    case FetchStep::Kind::AskGiveUpLibrary:
      if (AskGiveUp(kGiveUpWinsockText, kGiveUpWinsockCaption)) session.remoteChecking = false;
      break;
    case FetchStep::Kind::AskGiveUpLookup:
      if (AskGiveUp(kDnsProblemText, kDnsProblemCaption)) session.remoteChecking = false;
      break;
    case FetchStep::Kind::Canceled:
      MessageBox("Connection to " + step.text + " canceled by user", kCanceledCaption, MbIcon::Stop, MbButtons::Ok);
      break;
    case FetchStep::Kind::NotTrusted:
      // The server is there but cannot be trusted: a broken link, and why.
      AddDiagnosedProblem(node, kFlagBroken, step.why, step.text);
      break;
    case FetchStep::Kind::Diagnosed: AddDiagnosedProblem(node, step.bits, step.why, step.text); break;
    case FetchStep::Kind::MimeType: node.SetMimeType(step.text); break;
    case FetchStep::Kind::Modified: {
      FileStatus fileStatus = node.fileStatus();
      fileStatus.modified = static_cast<uint32_t>(step.number);
      node.SetFileStatus(fileStatus);
      break;
    }
    case FetchStep::Kind::Length: {
      FileStatus fileStatus = node.fileStatus();
      fileStatus.size = static_cast<int32_t>(std::min<int64_t>(step.number, INT32_MAX));
      node.SetFileStatus(fileStatus);
      break;
    }
    case FetchStep::Kind::Redirect:
    case FetchStep::Kind::Location: ApplyAddressStep(node, step); break;
    case FetchStep::Kind::Copy: break;  // made by OpenNodeCopy, which needs the copy's descriptor
    case FetchStep::Kind::Warning: {
      // Each exchange of a chain to one server would tell it again.
      for (const CHTMLerr* e = node.errorList(); e != nullptr; e = e->GetNextError()) {
        if (e->GetMsg() != nullptr && step.text == e->GetMsg()) return;
      }
      node.AppendError(0, kSeverityWarning, step.text.c_str());
      break;
    }
  }
}

// Reached from ExchangeOnce only for codes 200 to 299, so a Broken mark from an earlier attempt no
// longer holds and is cleared. The caller owns the returned descriptor and must close it; on
// failure it is -1 and the node's local file is left as it was.
TempFile OpenNodeCopy(CNode& node) {
  node.ClearFlags(kFlagBroken);
  Classify(node);
  TempFile copy;
  if (CreateTempFile(LookupExtension(BareMediaType(node.mimeType() ? node.mimeType() : "")), copy)) {
    node.SetLocalFile(copy.path);
  } else {
    copy.fd = -1;
  }
  return copy;
}

}  // namespace corvane::sitemodel
