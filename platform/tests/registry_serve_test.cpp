// The server end of the store protocol, driven frame by frame over a socket
// pair: what it does with clients that break the protocol or go away.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>

#include "platform/registry.h"
#include "platform/registry_protocol.h"
#include "platform/registry_serve.h"
#include "platform/testsupport/test_support.h"

namespace corvane::reg {
namespace {

namespace protocol = corvane::reg::protocol;
using corvane::testing::TempDir;

// A server on one end of a socket pair, the test as its client on the other.
class ServerSession {
 public:
  explicit ServerSession(const std::string& store) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    result_ = std::async(std::launch::async, [this, store] { return ServeStore(store, fds_[1], fds_[1]); });
  }
  ~ServerSession() {
    Hangup();
    if (result_.valid()) result_.wait();
    ::close(fds_[1]);
  }

  void SendRaw(const std::string& bytes) { ASSERT_TRUE(protocol::WriteAll(fds_[0], bytes)); }
  void Send(const protocol::Writer& request) { SendRaw(request.Frame()); }

  // The status of the next answer (its other fields are skipped).
  uint32_t Status() {
    std::string payload;
    bool eof = false;
    if (!protocol::ReadFrame(fds_[0], payload, eof)) return 0xffffffff;
    uint32_t status = 0xffffffff;
    protocol::Reader(payload).U32(status);
    return status;
  }

  void Hangup() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }
  // What ServeStore returned, once it has.
  int Result() {
    Hangup();
    return result_.get();
  }

 private:
  int fds_[2] = {-1, -1};
  std::future<int> result_;
};

protocol::Writer Request(protocol::Op op) {
  protocol::Writer w;
  w.U8(static_cast<uint8_t>(op));
  return w;
}

protocol::Writer SetValue(const std::string& name) {
  protocol::Writer w = Request(protocol::Op::SetValue);
  w.I64(0);  // the root key
  w.Bytes(name);
  w.U32(REG_SZ);
  w.Bytes("x");
  return w;
}

TEST(ServeStore, ClientGoneMidTransactionLeavesNothingBehind) {
  TempDir dir;
  std::string file = (dir / "registry.db").string();
  // Held across the session, so the server's connection to the file
  // outlives it, as in any process that keeps the store open.
  RegKey root = OpenStoreFile(file);
  {
    ServerSession session(file);
    session.Send(SetValue("before"));
    EXPECT_EQ(session.Status(), kSuccess);
    session.Send(Request(protocol::Op::Begin));
    EXPECT_EQ(session.Status(), kSuccess);
    session.Send(SetValue("half"));
    EXPECT_EQ(session.Status(), kSuccess);
    EXPECT_EQ(session.Result(), 0) << "hanging up is the normal end";
  }
  std::vector<ValueEntry> values;
  ASSERT_EQ(ListValues(root, values), kSuccess);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "before");
  EXPECT_EQ(SetString(root, "after", "y"), kSuccess);
  ASSERT_EQ(ListValues(OpenStoreFile(file), values), kSuccess);
  EXPECT_EQ(values.size(), 2u);
}

TEST(ServeStore, MalformedRequestsEndTheSession) {
  TempDir dir;
  std::string file = (dir / "registry.db").string();
  protocol::Writer unknownOp;
  unknownOp.U8(0xee);
  protocol::Writer truncated = Request(protocol::Op::QueryValue);
  truncated.I64(0);
  truncated.U32(100);  // a name of 100 bytes that never comes
  protocol::Writer trailing = Request(protocol::Op::CheckWritable);
  trailing.U32(7);
  protocol::Writer forgedCount = Request(protocol::Op::OpenKey);
  forgedCount.I64(0);
  forgedCount.U32(0x7fffffff);  // names said to follow
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"unknown operation", unknownOp.Frame()},
      {"field past the end", truncated.Frame()},
      {"bytes after the fields", trailing.Frame()},
      {"forged name count", forgedCount.Frame()},
      {"frame longer than allowed", std::string("\xff\xff\xff\x7f", 4)},
      {"empty frame", std::string(4, '\0')},
      {"frame cut short by the hangup", std::string("\x10\0\0\0\x02", 5)},
  };
  for (const Case& c : cases) {
    ServerSession session(file);
    session.SendRaw(c.bytes);
    EXPECT_EQ(session.Result(), 1) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(file)) << "no request reached the store";
}

TEST(ServeStore, TransactionRequestsOutOfTurnAreAnsweredNotObeyed) {
  TempDir dir;
  ServerSession session((dir / "registry.db").string());
  session.Send(Request(protocol::Op::Commit));
  EXPECT_EQ(session.Status(), kInvalidParameter);
  session.Send(Request(protocol::Op::Rollback));
  EXPECT_EQ(session.Status(), kInvalidParameter);
  protocol::Writer hello = Request(protocol::Op::Hello);
  hello.Bytes("corvane-store 99");
  session.Send(hello);
  EXPECT_EQ(session.Status(), kInvalidParameter) << "another version is told so";
  EXPECT_EQ(session.Result(), 0);
}

}  // namespace
}  // namespace corvane::reg
