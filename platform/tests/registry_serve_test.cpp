// The server end of the store protocol, driven frame by frame over a socket
// pair: what it does with clients that break the protocol or go away.
#include "platform/registry_serve.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>

#include "platform/registry.h"
#include "platform/registry_protocol.h"
#include "platform/testsupport/test_support.h"

namespace corvane::reg {
namespace {

namespace protocol = corvane::reg::protocol;
using corvane::testing::TempDir;

// A server on one end of a socket pair, the test as its client on the other.
class ServerSession {
 public:
  // The pair must exist before the thread starts, since the thread uses fds_[1] for both reading
  // and writing. launch::async matters: a deferred call would not run until the result was asked
  // for, and a test waiting for an answer would hang. The store's path is copied into the thread,
  // but newest is a view, so its text must outlive the session.
  explicit ServerSession(const std::string& store, std::string_view newest = protocol::kHelloLists) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    result_ =
        std::async(std::launch::async, [this, store, newest] { return ServeStore(store, fds_[1], fds_[1], newest); });
  }
  ~ServerSession() {
    // Hanging up comes first because the server may be waiting for another request, and the wait
    // would then not end. The server's own descriptor is closed last, after the thread has stopped
    // using it. When Result was called the future is no longer valid, and there is nothing to wait
    // for.
    Hangup();
    if (result_.valid()) result_.wait();
    ::close(fds_[1]);
  }

  void SendRaw(const std::string& bytes) { ASSERT_TRUE(protocol::WriteAll(fds_[0], bytes)); }
  void Send(const protocol::Writer& request) { SendRaw(request.Frame()); }

  // The status of the next answer (its other fields are skipped).
  uint32_t Status() {
    std::string payload = Answer();
    // The outcome of U32 is ignored, so this starting value is what marks an answer that holds no
    // status.
    uint32_t status = 0xffffffff;
    protocol::Reader(payload).U32(status);
    return status;
  }
  // The next answer's payload ("" when none comes).
  std::string Answer() {
    std::string payload;
    bool eof = false;
    // A hangup and a broken frame both come out as "", so a caller cannot tell them apart here.
    return protocol::ReadFrame(fds_[0], payload, eof) ? payload : std::string();
  }

  void Hangup() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    // Result and the destructor both hang up. The -1 keeps the second call from closing a
    // descriptor number that may have been reused since.
    fds_[0] = -1;
  }
  // What ServeStore returned, once it has.
  int Result() {
    Hangup();
    // get() uses the future up, so this may be called once per session.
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
  // The order of the fields is part of the protocol: key, name, type, data.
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
    // This write is answered with success inside the open transaction, and the hangup then comes
    // with no Commit sent.
    session.Send(SetValue("half"));
    EXPECT_EQ(session.Status(), kSuccess);
    EXPECT_EQ(session.Result(), 0) << "hanging up is the normal end";
  }
  std::vector<ValueEntry> values;
  ASSERT_EQ(ListValues(root, values), kSuccess);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "before");
  // The write would fail if the abandoned transaction still held the store. The count of 2 below
  // also shows that "half" was not committed along with it.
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
  // CheckWritable is sent without fields elsewhere in the protocol's terms, so these four bytes
  // are left over after it has been read.
  protocol::Writer trailing = Request(protocol::Op::CheckWritable);
  trailing.U32(7);
  protocol::Writer forgedCount = Request(protocol::Op::OpenKey);
  forgedCount.I64(0);
  forgedCount.U32(0x7fffffff);  // names said to follow
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The raw cases give their lengths because they contain NULs. In the last one, taking the low
  // byte first, the prefix announces 16 bytes and one follows.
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
    // Hanging up between frames returns 0, so 1 tells a broken request from a normal end. For the
    // frame cut short, it is the hangup made by Result that reveals the missing bytes.
    EXPECT_EQ(session.Result(), 1) << c.what;
  }
  // This holds because the test does not open the store itself, which the other tests here do.
  EXPECT_FALSE(std::filesystem::exists(file)) << "no request reached the store";
}

TEST(ServeStore, OffersOfEitherVersionAndWholeListings) {
  TempDir dir;
  std::string file = (dir / "registry.db").string();
  RegKey root = OpenStoreFile(file);
  for (const char* name : {"b", "A"}) {
    RegKey child;
    ASSERT_EQ(RegCreateKey(root, name, child), kSuccess);
  }
  ASSERT_EQ(SetString(root, "y", "1"), kSuccess);
  ASSERT_EQ(SetString(root, "x", "2"), kSuccess);
  struct Case {
    const char* what;
    std::string_view newest, offered;
    uint32_t status;
    std::string_view answer;
  };
  // A server accepts an offer it knows by repeating it, and refuses a newer one by naming the
  // version it does speak.
  const Case cases[] = {
      {"second version to a server of the second", protocol::kHelloLists, protocol::kHelloLists, kSuccess,
       protocol::kHelloLists},
      {"first version to a server of the second", protocol::kHelloLists, protocol::kHello, kSuccess, protocol::kHello},
      {"second version to a server of the first", protocol::kHello, protocol::kHelloLists, kInvalidParameter,
       protocol::kHello},
  };
  for (const Case& c : cases) {
    ServerSession session(file, c.newest);
    protocol::Writer hello = Request(protocol::Op::Hello);
    hello.Bytes(c.offered);
    session.Send(hello);
    const std::string answerBytes = session.Answer();
    protocol::Reader answer(answerBytes);
    uint32_t status = 0;
    std::string text;
    ASSERT_TRUE(answer.U32(status) && answer.Bytes(text) && answer.AtEnd()) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(text, c.answer) << c.what;

    protocol::Writer listKeys = Request(protocol::Op::ListKeys);
    listKeys.I64(0);
    session.Send(listKeys);
    // The refused offer did not end the session; the listing request did, as an unknown operation.
    // In the second case the listing is still served although the first version was agreed, so
    // what counts is the server's own newest version.
    if (c.newest == protocol::kHello) {
      EXPECT_EQ(session.Result(), 1) << "a server of the first version knows no listing";
      continue;
    }
    const std::string keysBytes = session.Answer();
    protocol::Reader keys(keysBytes);
    std::vector<std::string> names;
    ASSERT_TRUE(keys.U32(status) && keys.Names(names) && keys.AtEnd()) << c.what;
    EXPECT_EQ(status, kSuccess);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b"}));
    protocol::Writer listValues = Request(protocol::Op::ListValues);
    listValues.I64(0);
    session.Send(listValues);
    const std::string valuesBytes = session.Answer();
    protocol::Reader values(valuesBytes);
    std::vector<ValueEntry> entries;
    ASSERT_TRUE(values.U32(status) && values.Values(entries) && values.AtEnd()) << c.what;
    ASSERT_EQ(entries.size(), 2u);
    // Values come back in the order they were set, y before x, while the keys above come back
    // sorted, although "b" was created first.
    EXPECT_EQ(entries[0].name + entries[0].text() + entries[1].name + entries[1].text(), "y1x2");
    protocol::Writer gone = Request(protocol::Op::ListKeys);
    // No key has this number. The request is well formed, so it gets a status and the session goes
    // on to end with 0.
    gone.I64(12345);
    session.Send(gone);
    EXPECT_EQ(session.Status(), kKeyDeleted) << "a key that is not there";
    EXPECT_EQ(session.Result(), 0);
  }
}

TEST(ServeStore, TransactionRequestsOutOfTurnAreAnsweredNotObeyed) {
  TempDir dir;
  ServerSession session((dir / "registry.db").string());
  // No Begin came before. Unlike a malformed frame, a well-formed request at the wrong time is
  // answered and the session continues, which the final 0 confirms.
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
