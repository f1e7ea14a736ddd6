// The client end of the store protocol: a child process (ssh, or the
// configured command) on one end of a socket pair. Every wait is bounded, and
// a server that dies or talks nonsense breaks the connection for good.
#include "platform/registry_remote.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/command_line.h"
#include "platform/registry_protocol.h"

extern char** environ;

namespace corvane::reg {
namespace {

using protocol::Op;
using protocol::Reader;
using protocol::Writer;
using Clock = std::chrono::steady_clock;

// BatchMode keeps ssh from prompting for a password, and `--` ends its options, so the word put in
// place of %s is taken as the host.
constexpr std::string_view kDefaultCommand = "ssh -o BatchMode=yes -- %s corvane-reg serve";
// After its input closes, a server gets this long to finish before it is killed.
constexpr auto kExitGrace = std::chrono::milliseconds(2000);

// A value counts only when the whole text is a number from 1 to 3600000 (one hour): "2500" gives
// 2500, while "5s", "0" and "3600001" fall back to the default of 10000.
int RemoteTimeoutMs() {
  if (const char* env = std::getenv("CORVANE_REMOTE_TIMEOUT_MS"); env && *env) {
    char* end = nullptr;
    long ms = std::strtol(env, &end, 10);
    if (end && *end == '\0' && ms > 0 && ms <= 3600000) return static_cast<int>(ms);
  }
  return kDefaultRemoteTimeoutMs;
}

class RemoteStore : public Store {
 public:
  ~RemoteStore() override { Disconnect(false); }

  uint32_t Start(const std::vector<std::string>& argv) {
    timeoutMs_ = RemoteTimeoutMs();
    if (argv.empty()) return kBadNetPath;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return kBadNetPath;
    fd_ = sv[0];
    int childEnd = sv[1];
    if (childEnd <= STDERR_FILENO) {
      // dup2 onto itself would keep close-on-exec; move it out of the way.
      int moved = ::fcntl(childEnd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      ::close(childEnd);
      childEnd = moved;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childEnd, STDOUT_FILENO);
    pid_t pid = -1;
    int rc = childEnd < 0 ? EBADF : ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (childEnd >= 0) ::close(childEnd);
    if (rc != 0) {
      Disconnect(true);
      return kBadNetPath;
    }
    pid_ = pid;

    std::lock_guard lock(mu_);
    // The newest version first; an older server answers with its own, which
    // is offered next (the first version lists entry by entry, the first two
    // hold no consistent reads).
    std::string_view offer = protocol::kHelloSnapshots;
    for (int tries = 0;; ++tries) {
      std::string answer;
      const uint32_t status = Greet(offer, answer);
      if (status == kSuccess && answer == offer) break;
      const bool older = answer == protocol::kHello || (answer == protocol::kHelloLists && offer != answer);
      if (!older || (status != kSuccess && status != kInvalidParameter) || tries == 2) {
        Disconnect(true);
        return kBadNetPath;
      }
      offer = answer == protocol::kHello ? protocol::kHello : protocol::kHelloLists;
      // A server that takes the offer in its own older words speaks those.
      if (status == kSuccess) break;
    }
    lists_ = offer != protocol::kHello;
    snapshots_ = offer == protocol::kHelloSnapshots;
    return kSuccess;
  }

  uint32_t CheckWritable() override {
    Writer req;
    req.U8(static_cast<uint8_t>(Op::CheckWritable));
    return StatusOnly(req);
  }

  uint32_t OpenKey(int64_t parent, const std::vector<std::string>& names, bool create, int64_t& id,
                   bool& created) override {
    Writer req;
    req.U8(static_cast<uint8_t>(Op::OpenKey));
    req.I64(parent);
    req.Names(names);
    req.U8(create ? 1 : 0);
    uint8_t made = 0;
    uint32_t st = Exchange(req, [&](Reader& in) { return in.I64(id) && in.U8(made); });
    created = made != 0;
    return st;
  }

  uint32_t QueryValue(int64_t key, std::string_view name, uint32_t& type, std::vector<uint8_t>& data) override {
    Writer req;
    req.U8(static_cast<uint8_t>(Op::QueryValue));
    req.I64(key);
    req.Bytes(name);
    return Exchange(req, [&](Reader& in) { return in.U32(type) && in.Bytes(data); });
  }

  uint32_t SetValue(int64_t key, std::string_view name, uint32_t type, const uint8_t* data, uint32_t size) override {
    Writer req;
    req.U8(static_cast<uint8_t>(Op::SetValue));
    req.I64(key);
    req.Bytes(name);
    req.U32(type);
    req.Bytes(data, size);
    return StatusOnly(req);
  }

  // The server serves its own passes; which handle asks does not cross the pipe.
  uint32_t EnumValue(int64_t key, uint32_t index, uint64_t /*handle*/, std::string& name, uint32_t& type,
                     std::vector<uint8_t>& data) override {
    Writer req;
    req.U8(static_cast<uint8_t>(Op::EnumValue));
    req.I64(key);
    req.U32(index);
    return Exchange(req, [&](Reader& in) { return in.Bytes(name) && in.U32(type) && in.Bytes(data); });
  }

  uint32_t EnumKey(int64_t key, uint32_t index, uint64_t /*handle*/, std::string& name) override {
    Writer req;
    req.U8(static_cast<uint8_t>(Op::EnumKey));
    req.I64(key);
    req.U32(index);
    return Exchange(req, [&](Reader& in) { return in.Bytes(name); });
  }

  uint32_t ListValues(int64_t key, std::vector<ValueEntry>& out) override {
    if (!lists_) return Store::ListValues(key, out);
    Writer req;
    req.U8(static_cast<uint8_t>(Op::ListValues));
    req.I64(key);
    uint32_t st = Exchange(req, [&](Reader& in) { return in.Values(out); });
    // kMoreData arrives with an empty list when the listing would not fit in one frame. The
    // exchange itself went well, so the connection is still usable, and mu_ is free again before
    // the base class makes its own calls.
    if (st != kMoreData) return st;
    out.clear();
    return Store::ListValues(key, out);
  }

  uint32_t ListKeys(int64_t key, std::vector<std::string>& out) override {
    if (!lists_) return Store::ListKeys(key, out);
    Writer req;
    req.U8(static_cast<uint8_t>(Op::ListKeys));
    req.I64(key);
    uint32_t st = Exchange(req, [&](Reader& in) { return in.Names(out); });
    if (st != kMoreData) return st;
    out.clear();
    return Store::ListKeys(key, out);
  }

  uint32_t DeleteValue(int64_t key, std::string_view name) override {
    Writer req;
    req.U8(static_cast<uint8_t>(Op::DeleteValue));
    req.I64(key);
    req.Bytes(name);
    return StatusOnly(req);
  }

  uint32_t DeleteKey(int64_t parent, const std::vector<std::string>& names) override {
    Writer req;
    req.U8(static_cast<uint8_t>(Op::DeleteKey));
    req.I64(parent);
    req.Names(names);
    return StatusOnly(req);
  }

  // Only a ConsistentRead crosses the pipe: a ReadSnapshot's scope is a
  // saving of the local store's, and another machine's answers each call.
  bool HoldSnapshot(bool ageless) override {
    if (!ageless || !snapshots_) return false;
    Writer req;
    req.U8(static_cast<uint8_t>(Op::HoldSnapshot));
    uint8_t held = 0;
    return Exchange(req, [&](Reader& in) { return in.U8(held); }) == kSuccess && held != 0;
  }

  void ReleaseSnapshot(bool ageless) noexcept override {
    if (!ageless || !snapshots_) return;
    try {
      Simple(Op::ReleaseSnapshot);
    } catch (...) {
      // Out of memory for the request: the server lets go when the client goes.
    }
  }

  uint32_t Begin() override { return Simple(Op::Begin); }
  uint32_t Commit() override { return Simple(Op::Commit); }
  uint32_t Rollback() override { return Simple(Op::Rollback); }

 private:
  // Offers protocol `version`: the answer's status and text, or
  // kRegistryIoFailed when there is none.
  uint32_t Greet(std::string_view version, std::string& answer) {
    Writer hello;
    hello.U8(static_cast<uint8_t>(Op::Hello));
    hello.Bytes(version);
    std::string payload;
    if (Call(hello, payload) != kSuccess) return kRegistryIoFailed;
    Reader in(payload);
    uint32_t status = 0;
    if (!in.U32(status) || !in.Bytes(answer) || !in.AtEnd()) return kRegistryIoFailed;
    return status;
  }

  uint32_t Simple(Op op) {
    Writer req;
    req.U8(static_cast<uint8_t>(op));
    return StatusOnly(req);
  }

  uint32_t StatusOnly(const Writer& req) {
    // Reads no fields, so a single byte after the status makes AtEnd fail in Exchange and ends the
    // connection.
    return Exchange(req, [](Reader&) { return true; });
  }

  // One request and its answer: the answer's status, or kRegistryIoFailed
  // when the transport fails or the answer does not decode.
  template <class Fields>
  uint32_t Exchange(const Writer& req, Fields&& fields) {
    // Held from the send to the decoded answer: frames carry no request number, so an answer
    // belongs to a request only by its order.
    std::lock_guard lock(mu_);
    std::string payload;
    if (Call(req, payload) != kSuccess) return kRegistryIoFailed;
    Reader in(payload);
    uint32_t status = 0;
    // `fields` runs whatever the status is, since the server sends the same fields with an error:
    // a missing value arrives as kFileNotFound, REG_NONE and empty data. It must read them all, or
    // AtEnd fails.
    if (!in.U32(status) || !fields(in) || !in.AtEnd()) {
      Disconnect(true);
      return kRegistryIoFailed;
    }
    return status;
  }

  // The caller holds mu_, which is not recursive. One deadline covers the send, the length and the
  // payload together. Any failure disconnects, because a late answer left in the socket would be
  // taken for the answer to the next request.
  uint32_t Call(const Writer& req, std::string& payload) {
    if (fd_ < 0) return kRegistryIoFailed;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    std::string frame = req.Frame();
    char head[4];
    uint32_t len = 0;
    // The length is checked before the resize: a garbled header could otherwise ask for almost 4
    // GiB. The limit itself, 67108864 bytes, still passes.
    bool ok = Send(frame, deadline) && Receive(head, sizeof(head), deadline) &&
              Reader(std::string_view(head, sizeof(head))).U32(len) && len <= protocol::kMaxFrameBytes;
    if (ok) {
      payload.resize(len);
      ok = len == 0 || Receive(payload.data(), len, deadline);
    }
    if (!ok) {
      Disconnect(true);
      return kRegistryIoFailed;
    }
    return kSuccess;
  }

  // Waits for `events` on the socket until the deadline.
  bool Wait(short events, Clock::time_point deadline) {
    while (true) {
      // Worked out anew on each turn, so interrupted polls do not extend the wait. Less than one
      // millisecond left rounds down to 0 and counts as expired.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_, events, 0};
      int rc = ::poll(&p, 1, static_cast<int>(left));
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0) return false;
      // A hang-up counts as ready: received bytes may still be waiting, and the next send or recv
      // reports the real end.
      return (p.revents & events) != 0 || (p.revents & POLLHUP) != 0;
    }
  }

  bool Send(std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
      if (!Wait(POLLOUT, deadline)) return false;
      // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end
      // the process; MSG_DONTWAIT keeps the blocking socket from waiting past the deadline. After
      // a partial send the loop goes on with the rest.
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  bool Receive(char* buf, size_t n, Clock::time_point deadline) {
    size_t got = 0;
    while (got < n) {
      if (!Wait(POLLIN, deadline)) return false;
      ssize_t r = ::recv(fd_, buf + got, n - got, MSG_DONTWAIT);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }

  // Closes the connection and reaps the server. `kill`: it misbehaved, so it
  // gets no grace period.
  void Disconnect(bool kill) {
    // Closing the socket is what asks the server to stop: it sees end of file, and ServeStore
    // rolls back what is open and returns. Once fd_ and pid_ are -1, another call does nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // The server is the child of the process that connected, not of a fork of it.
    if (pid_ <= 0 || owner_ != ::getpid()) return;
    if (!kill) {
      auto until = Clock::now() + kExitGrace;
      while (Clock::now() < until) {
        pid_t r = ::waitpid(pid_, nullptr, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) {
          pid_ = -1;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  std::mutex mu_;
  const pid_t owner_ = ::getpid();
  int fd_ = -1;
  pid_t pid_ = -1;
  int timeoutMs_ = kDefaultRemoteTimeoutMs;
  bool lists_ = false;      // the server answers whole listings
  bool snapshots_ = false;  // and holds consistent reads
};

}  // namespace

std::vector<std::string> RemoteCommand(std::string_view machine) {
  const char* env = std::getenv("CORVANE_REMOTE_REGISTRY");
  std::vector<std::string> words = SplitProgramCommand(env && *env ? std::string_view(env) : kDefaultCommand);
  for (std::string& word : words) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
      // The template is already cut into words, so a machine name with a space stays in one
      // argument. Building `out` separately keeps a "%s" inside the name from being expanded
      // again. "%s:x" with "box" gives "box:x".
      if (word.compare(i, 2, "%s") == 0) {
        out += machine;
        ++i;
      } else {
        out += word[i];
      }
    }
    word = std::move(out);
  }
  return words;
}

uint32_t ConnectRemoteStore(std::string_view machine, std::shared_ptr<Store>& store) {
  // "\\name" is how the name is often typed; the server is the same.
  if (machine.substr(0, 2) == "\\\\") machine.remove_prefix(2);
  // A program such as ssh could take a leading '-' as an option, and a NUL would cut the argument
  // short once it becomes a C string.
  if (machine.empty() || machine.front() == '-' || machine.find('\0') != std::string_view::npos)
    return kInvalidParameter;
  auto remote = std::make_shared<RemoteStore>();
  uint32_t st = remote->Start(RemoteCommand(machine));
  if (st != kSuccess) return st;
  store = std::move(remote);
  return kSuccess;
}

}  // namespace corvane::reg
