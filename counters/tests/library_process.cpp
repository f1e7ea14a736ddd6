#include "counters/tests/library_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "counters/tallon.h"
#include "counters/tests/alloc_counter.h"
#include "platform/testsupport/test_support.h"

namespace corvane::counters::testing {
namespace {

constexpr uint32_t kOpOpen = 1;
constexpr uint32_t kOpCollect = 2;
constexpr uint32_t kOpClose = 3;
// Limits each wait for more bytes, not the whole reply.
constexpr int kReplyTimeoutMs = 10000;

// Followed in the pipe by nameChars wide characters without a terminator. hasName tells a null
// name from an empty one, since nameChars is 0 for both.
struct Request {
  uint32_t op;
  uint32_t hasName;
  uint32_t nameChars;
  uint32_t bufferBytes;
};

// bufferBytes is the number of raw bytes that follow, while byteCount is what the library
// reported; the two differ whenever the buffer is larger than the object.
struct ReplyHead {
  uint32_t status;
  uint32_t byteCount;
  uint32_t objectCount;
  uint32_t bufferBytes;
  int64_t advanced;
  uint64_t allocations;
};

// A write may accept only part of the data, so the loop goes on from where it stopped. False can
// mean that part was already sent.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A negative timeout waits without limit, as the child does between requests. End of file counts
// as failure, which is how the child learns that the parent has closed its pipe.
bool ReadAll(int fd, void* data, size_t size, int timeoutMs) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    if (timeoutMs >= 0) {
      pollfd pfd{fd, POLLIN, 0};
      const int ready = ::poll(&pfd, 1, timeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
    }
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The child's side: load the library, then serve requests until the pipe closes.
[[noreturn]] void Serve(const std::filesystem::path& library, int in, int out) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto open = handle ? reinterpret_cast<OpenWwwPerformanceDataFn>(dlsym(handle, "OpenWwwPerformanceData")) : nullptr;
  auto collect =
      handle ? reinterpret_cast<CollectWwwPerformanceDataFn>(dlsym(handle, "CollectWwwPerformanceData")) : nullptr;
  auto close = handle ? reinterpret_cast<CloseWwwPerformanceDataFn>(dlsym(handle, "CloseWwwPerformanceData")) : nullptr;
  const char* why = dlerror();
  const std::string hello =
      (open && collect && close) ? "" : std::string("cannot load: ") + (why ? why : "no entry points");
  const uint32_t helloSize = static_cast<uint32_t>(hello.size());
  WriteAll(out, &helloSize, sizeof helloSize);
  WriteAll(out, hello.data(), hello.size());
  if (!hello.empty()) _exit(1);

  Request request{};
  std::vector<wchar_t> name;
  std::vector<uint8_t> buffer;
  while (ReadAll(in, &request, sizeof request, -1)) {
    ReplyHead reply{};
    if (request.op == kOpCollect) {
      // The extra character is the terminator, which the pipe does not carry.
      name.assign(request.nameChars + 1, L'\0');
      if (!ReadAll(in, name.data(), request.nameChars * sizeof(wchar_t), -1)) break;
      buffer.assign(request.bufferBytes, kUntouched);
      void* data = buffer.data();
      reply.byteCount = request.bufferBytes;
      // A filler value, so a call that never sets the count is noticed.
      reply.objectCount = 0xDEADBEEF;
      // Name and buffer are ready by now, so the difference counts only allocations made during
      // the library call.
      const uint64_t before = AllocationsSoFar();
      reply.status = collect(request.hasName ? name.data() : nullptr, &data, &reply.byteCount, &reply.objectCount);
      reply.allocations = AllocationsSoFar() - before;
      reply.advanced = static_cast<uint8_t*>(data) - buffer.data();
      reply.bufferBytes = request.bufferBytes;
    } else {
      // bufferBytes stays 0 here, so the reply is the head alone even when an earlier collect left
      // data in the buffer.
      reply.status = request.op == kOpOpen ? open(nullptr) : close();
    }
    if (!WriteAll(out, &reply, sizeof reply) || !WriteAll(out, buffer.data(), reply.bufferBytes)) break;
  }
  _exit(0);
}

}  // namespace

std::filesystem::path BuildTree() {
  // An empty variable counts as unset. Otherwise two parent steps drop the program's name and then
  // its folder.
  if (const char* dir = std::getenv("CORVANE_BUILD_DIR"); dir != nullptr && *dir != '\0') return dir;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

std::filesystem::path BuiltLibrary() { return BuildTree() / "lib" / "libtallon.so"; }

LibraryProcess::LibraryProcess(const std::filesystem::path& library) {
  int down[2];
  int up[2];
  if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child closes the parent's ends first: if it kept the write end of its own request pipe, it
  // would never see end of file. Serve does not return, so the child cannot run on into the
  // parent's code.
  if (pid_ == 0) {
    ::close(down[1]);
    ::close(up[0]);
    Serve(library, down[0], up[1]);
  }
  ::close(down[0]);
  ::close(up[1]);
  toChild_ = down[1];
  fromChild_ = up[0];
  uint32_t helloSize = 0;
  if (!ReadAll(fromChild_, &helloSize, sizeof helloSize, kReplyTimeoutMs)) {
    loadError_ = "the child did not answer";
    return;
  }
  loadError_.resize(helloSize);
  ReadAll(fromChild_, loadError_.data(), helloSize, kReplyTimeoutMs);
}

LibraryProcess::~LibraryProcess() {
  ::close(toChild_);
  ::close(fromChild_);
  // Allows 500 waits of 10 ms, about five seconds, before the kill. The waitpid calls also reap
  // the child, so no zombie is left.
  for (int waited = 0; waited < 500; ++waited) {  // the child ends when its pipe closes
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    ::usleep(10000);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

void LibraryProcess::Send(const void* data, size_t size) {
  if (!WriteAll(toChild_, data, size)) throw std::runtime_error("the library's process is gone");
}

void LibraryProcess::Receive(void* data, size_t size) {
  if (!ReadAll(fromChild_, data, size, kReplyTimeoutMs))
    throw std::runtime_error("the library's process did not answer");
}

// Neither open nor close sends a name or gets a buffer back, so the head is the whole reply.
uint32_t LibraryProcess::Simple(uint32_t op) {
  const Request request{op, 0, 0, 0};
  Send(&request, sizeof request);
  ReplyHead reply{};
  Receive(&reply, sizeof reply);
  return reply.status;
}

uint32_t LibraryProcess::Open() { return Simple(kOpOpen); }
uint32_t LibraryProcess::Close() { return Simple(kOpClose); }

CollectReply LibraryProcess::Collect(const std::optional<std::wstring>& valueName, uint32_t bufferBytes) {
  const Request request{kOpCollect, valueName ? 1u : 0u, valueName ? static_cast<uint32_t>(valueName->size()) : 0u,
                        bufferBytes};
  Send(&request, sizeof request);
  if (valueName) Send(valueName->data(), valueName->size() * sizeof(wchar_t));
  ReplyHead head{};
  Receive(&head, sizeof head);
  CollectReply reply;
  reply.status = head.status;
  reply.byteCount = head.byteCount;
  reply.objectCount = head.objectCount;
  reply.advanced = head.advanced;
  reply.allocations = head.allocations;
  // Sized by the full buffer, not by byteCount, so tests can also check the bytes past the
  // reported end.
  reply.buffer.resize(head.bufferBytes);
  Receive(reply.buffer.data(), reply.buffer.size());
  return reply;
}

// Looks from outside through /proc, so it sends no request and leaves the pipes alone. If the map
// cannot be read the answer is false.
bool LibraryProcess::BlockMapped() const {
  std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // The library maps read-only; the publisher's writable mapping came along with the fork.
    if (line.find("/WWW_COUNTER_BLOCK") != std::string::npos && line.find(" r--s ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace corvane::counters::testing
