// Links to other servers checked on worker threads ahead of the walk, and the
// answers applied on the main thread, against the servers the tests start on
// 127.0.0.1: a node must end up exactly as the main thread's own fetch leaves
// it, copy name and questions included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "parser/html_parser.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/app_state.h"
#include "sitemodel/http_fetch.h"
#include "sitemodel/name_lookup.h"
#include "sitemodel/node.h"
#include "sitemodel/prepared.h"
#include "sitemodel/remote_fetch.h"
#include "sitemodel/server_config.h"
#include "sitemodel/temp_file.h"
#include "sitemodel/tests/remote_check_run.h"
#include "sitemodel/tests/test_http_server.h"
#include "sitemodel/tests/test_tls_server.h"

namespace corvane::sitemodel {

using namespace corvane::parser;

namespace {

using corvane::sitemodel::testing::HttpAnswer;
using corvane::sitemodel::testing::TestCertificate;
using corvane::sitemodel::testing::TestConnection;
using corvane::sitemodel::testing::TestHttpServer;
using corvane::sitemodel::testing::TestTlsServer;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Half of these threads meet a held request and half a silent handshake in the interruption test,
// which picks the server by even and odd index: four of each.
constexpr int kWorkerThreads = 8;

// Everything a fetch leaves in the node, and the boxes it showed.
struct NodeOutcome {
  // The value FetchRemote or ApplyPreparedFetch returned. It is true even for a node that ends up
  // not verified, so it has to be read together with the flags.
  bool answer = false;
  uint32_t flags = 0;
  CheckOutcome reason;
  NodeKind kind = NodeKind::Unknown;
  std::string mime;
  FileStatus status;
  std::string url;
  std::string diagnostics;
  std::string copyName;  // in the temporary directory; "" for none
  std::string copyBytes;
  // Each box as "caption: text;", in the order shown, limited to those that appeared during this
  // node's own fetch.
  std::string boxes;
};

// The main thread's result is the reference and goes first. The checks are non-fatal, so one run
// reports every field that differs. A field added to NodeOutcome goes unnoticed until it gets a
// line here.
void ExpectSame(const NodeOutcome& sequential, const NodeOutcome& prepared) {
  EXPECT_EQ(prepared.answer, sequential.answer);
  EXPECT_EQ(prepared.flags, sequential.flags);
  EXPECT_EQ(prepared.reason, sequential.reason);
  EXPECT_EQ(prepared.kind, sequential.kind);
  EXPECT_EQ(prepared.mime, sequential.mime);
  EXPECT_EQ(prepared.status, sequential.status);
  EXPECT_EQ(prepared.url, sequential.url);
  EXPECT_EQ(prepared.diagnostics, sequential.diagnostics);
  EXPECT_EQ(prepared.copyName, sequential.copyName);
  EXPECT_EQ(prepared.copyBytes, sequential.copyBytes);
  EXPECT_EQ(prepared.boxes, sequential.boxes);
}

// Supplies both paths with the same starting point and the same way of reading a node, so that a
// difference between two outcomes comes from the path taken.
class WorkerFetch : public testing::RemoteCheckRun {
 protected:
  void SetUp() override {
    // A TLS context loads its CA store once, when its first secure link is made. The test
    // authority therefore has to be in place before any fetch.
    testing::TrustTestCertificateAuthority();
    // The tests expect exact copy names such as lm0.html, so numbering has to start afresh
    // whatever ran earlier in the process.
    ResetTempFileCounter();
    RemoteCheckRun::SetUp();
    OpenToolKey();
    store_.SetText("TypeMap", ".gif", "image/gif");
  }

  // Reads the copy's bytes from disk, so it has to run while the node still owns its file. The
  // caller counts the boxes before the fetch and passes that count in.
  NodeOutcome OutcomeOf(const CNode& node, bool answer, std::size_t boxesBefore) {
    NodeOutcome out;
    out.answer = answer;
    out.flags = node.flags();
    out.reason = node.reason();
    out.kind = node.kind();
    // A node without a type gives a null pointer, which std::string cannot take; it is recorded as
    // "".
    out.mime = node.mimeType() ? node.mimeType() : "";
    out.status = node.fileStatus();
    out.url = node.url();
    // Each entry becomes "line:severity:message;", so an expired certificate reads
    // "0:2:certificate has expired;". Joining them in list order makes the comparison sensitive to
    // order as well as content.
    for (const CHTMLerr* e = node.errorList(); e != nullptr; e = e->GetNextError()) {
      out.diagnostics +=
          std::to_string(e->GetLine()) + ":" + std::to_string(e->GetSeverity()) + ":" + e->GetMsg() + ";";
    }
    if (node.localFile() != nullptr) {
      EXPECT_EQ(fs::path(node.localFile()).parent_path(), temp_.path());
      out.copyName = fs::path(node.localFile()).filename().string();
      out.copyBytes = corvane::testing::ReadFile(node.localFile());
    }
    std::vector<MessageBoxRequest> boxes = boxes_.Boxes();
    // The list of boxes keeps growing through a test. Starting at the earlier count leaves out
    // those that belong to nodes fetched before this one.
    for (std::size_t i = boxesBefore; i < boxes.size(); ++i) out.boxes += boxes[i].caption + ": " + boxes[i].text + ";";
    return out;
  }

  // What is left in the temporary directory of the walk's copies and the
  // workers' folders.
  std::vector<std::string> CopiesInTemp() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp_.path())) {
      std::string name = entry.path().filename().string();
      if (name.starts_with("lm") || name.starts_with("lumetra-jobs-")) names.push_back(name);
    }
    // Directory iteration has no defined order, so the names are sorted before a test compares
    // them with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The targets fetched on kWorkerThreads threads at once, one fetcher each
  // (their secure links made from `sharedTls` when given).
  std::vector<PreparedFetch> FetchOnWorkers(const std::vector<RemoteTarget>& targets, WorkerCopyFolder& copies,
                                            TlsContext* sharedTls = nullptr) {
    // Read once on the calling thread; the workers share this constant copy and do not go to the
    // session themselves.
    const ExaminationSettings settings = ReadExaminationSettings(session_);
    // Sized in full before a thread starts. Each worker writes only the elements whose index it
    // drew, so no lock is needed as long as the vector is not resized meanwhile.
    std::vector<PreparedFetch> answers(targets.size());
    // Hands out each index once, whichever thread asks. With 16 targets and 8 threads, indices 0
    // to 15 are each fetched once, then every thread draws one number past the end and leaves its
    // loop, so the counter finishes at 24.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkerThreads; ++i) {
      workers.emplace_back([&] {
        RemoteFetcher fetcher(copies, nullptr, sharedTls);
        for (std::size_t at = next++; at < targets.size(); at = next++)
          answers[at] = fetcher.Fetch(targets[at], settings);
      });
    }
    // The threads hold references to the locals of this function, so all must have ended before it
    // returns. Joining also makes their answers visible to the caller.
    for (std::thread& worker : workers) worker.join();
    return answers;
  }
};

// Fetches the whole list on the main thread first, then twice through workers, and compares node
// by node. The fixed expectations at the end are needed because two paths that failed alike would
// still compare equal.
TEST_F(WorkerFetch, AnswersAppliedFromWorkersLeaveEachNodeAsTheMainThreadsFetchDoes) {
  // A document still unanswered at its deadline is cut there on both paths.
  ASSERT_EQ(reg::SetDword(App().registry.toolKey, kRemoteTimeLimitValue, 3), reg::kSuccess);
  const std::string page = "<html><title>p</title><body>hello</body></html>";
  TestHttpServer plain([&](TestConnection& connection) {
    const std::string target = connection.target();
    if (target == "/page.html") {
      connection.Send(HttpAnswer("HTTP/1.0 200 OK",
                                 {"Content-Type: text/html", "Content-Length: " + std::to_string(page.size()),
                                  "Last-Modified: Sunday, 06-Nov-94 08:49:37 GMT"},
                                 page));
    } else if (target == "/logo.gif") {
      connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: image/gif"}, "GIF89a"));
    } else if (target == "/moved.html") {
      connection.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: /page.html"}));
    } else if (target == "/loop.html") {
      // Points at itself, so only the limit on redirections ends the chain. The node is expected
      // to be broken, with the message for more than 10.
      connection.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: /loop.html"}));
    } else {
      connection.Send(HttpAnswer("HTTP/1.0 404 Not Found", {}));
    }
  });
  // The handlers refer to servers declared above them. Locals are destroyed in reverse order, so a
  // server that is redirected to outlives the one that sends its address; keep that order when
  // adding one.
  TestTlsServer secure(TestCertificate::Valid, [&](const std::string& request) {
    if (request.starts_with("GET /back.html ")) {
      return HttpAnswer("HTTP/1.0 302 Found", {"Location: " + plain.Url("/page.html")});
    }
    if (request.starts_with("GET /landing.html ")) {
      return HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, "secure landing");
    }
    return HttpAnswer("HTTP/1.0 404 Not Found", {});
  });
  TestHttpServer upgrade([&](TestConnection& connection) {
    // The step from a plain to a secure server; /back.html above covers the opposite one.
    connection.Send(HttpAnswer("HTTP/1.0 301 Moved", {"Location: " + secure.Url("/landing.html")}));
  });
  // "Redirect:" hands the rest of the chain to Locate, which the main thread follows.
  TestHttpServer handOver([&](TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Redirect: " + plain.Url("/logo.gif")}, "ignored"));
  });
  // Holds the connection for longer than the time limit set at the top, so the node ends as not
  // verified rather than broken.
  TestHttpServer slow([](TestConnection& connection) { connection.Hold(milliseconds(6000)); });
  auto answering = [](const std::string&) { return HttpAnswer("HTTP/1.0 200 OK", {}, "x"); };
  TestTlsServer expired(TestCertificate::Expired, answering);
  TestTlsServer otherHost(TestCertificate::OtherHost, answering);
  TestTlsServer selfSigned(TestCertificate::SelfSigned, answering);
  // The certificate is good but the server closes during the handshake. No verification error is
  // recorded, so TlsSession reports a network failure instead of an untrusted server, and the node
  // is expected to be not verified.
  TestTlsServer hangUp(TestCertificate::Valid, nullptr, TestTlsServer::Behaviour::CloseInHandshake);

  // The checks at the end go by position: 1 is the missing page, 8 the slow one, 14 the unknown
  // host. New addresses belong at the end. The first address comes again as the last, so one page
  // has to yield two separate copies.
  const std::vector<std::string> urls = {
      plain.Url("/page.html"),   plain.Url("/missing.html"), plain.Url("/moved.html"),
      upgrade.Url("/old.html"),  secure.Url("/back.html"),   secure.Url("/landing.html"),
      handOver.Url("/old.html"), plain.Url("/logo.gif"),     slow.Url("/slow.html"),
      plain.Url("/loop.html"),   expired.Url("/a.html"),     otherHost.Url("/a.html"),
      selfSigned.Url("/a.html"), hangUp.Url("/a.html"),      "http://no-such-host.invalid/x.html",
      plain.Url("/page.html"),
  };
  // A name already taken: both paths step over it.
  { std::ofstream(temp_.path() / "lm1.html") << "someone else's"; }

  std::vector<NodeOutcome> sequential;
  {
    std::vector<std::unique_ptr<CNode>> nodes;  // kept, so no copy name is freed meanwhile
    for (const std::string& url : urls) {
      nodes.push_back(NodeFor(url));
      const std::size_t before = boxes_.Count();
      const bool answer = FetchRemote(session_, *nodes.back());
      sequential.push_back(OutcomeOf(*nodes.back(), answer, before));
    }
  }

  // Each worker with TLS settings of its own, then all of them sharing one.
  TlsContext sharedTls;
  // The cast is needed because a braced list must have a single element type, and a bare nullptr
  // beside a TlsContext* would not compile.
  for (TlsContext* shared : {static_cast<TlsContext*>(nullptr), &sharedTls}) {
    SCOPED_TRACE(shared != nullptr ? "one TLS context shared" : "a TLS context each");
    // The nodes of the round before are gone and have given up their files, so numbering can
    // restart and produce the same names again.
    ResetTempFileCounter();
    std::vector<NodeOutcome> prepared;
    // Declared before the answers, so that it is destroyed after them and their copies go while
    // the folder still exists.
    WorkerCopyFolder copies;
    ASSERT_TRUE(copies.valid());
    std::vector<RemoteTarget> targets;
    // The node behind each target is a temporary that ends with this statement, so a target must
    // not depend on its node while the workers use it.
    for (const std::string& url : urls) targets.push_back(TargetOf(*NodeFor(url)));
    const std::size_t boxesBefore = boxes_.Count();
    std::vector<PreparedFetch> answers = FetchOnWorkers(targets, copies, shared);
    EXPECT_EQ(boxes_.Count(), boxesBefore) << "a worker showed a box";
    std::vector<std::unique_ptr<CNode>> nodes;
    for (std::size_t i = 0; i < urls.size(); ++i) {
      SCOPED_TRACE(urls[i]);
      EXPECT_TRUE(answers[i].complete);
      nodes.push_back(NodeFor(urls[i]));
      // Counted again for each node: the DNS box belongs to the unknown host alone, and it is
      // shown when the answer is applied, not while the worker fetches.
      const std::size_t before = boxes_.Count();
      // Applied in list order, whatever order the workers finished in. Copy names are given out at
      // this point, which is why they can match those of the sequential run.
      const bool answer = ApplyPreparedFetch(session_, *nodes.back(), std::move(answers[i]));
      prepared.push_back(OutcomeOf(*nodes.back(), answer, before));
    }
    // Every worker copy was handed on under its walk name.
    EXPECT_TRUE(fs::is_empty(copies.path()));
    for (std::size_t i = 0; i < urls.size(); ++i) {
      SCOPED_TRACE(urls[i]);
      ExpectSame(sequential[i], prepared[i]);
    }
  }
  // The cases did what they are there for.
  EXPECT_EQ(sequential[0].copyName, "lm0.html");
  // Position 1 is a 404 and leaves no copy, and lm1.html is already taken, so the second copy
  // skips from lm0 to lm2.
  EXPECT_EQ(sequential[2].copyName, "lm2.html");
  EXPECT_EQ(sequential[0].copyBytes, page);
  EXPECT_TRUE(sequential[1].flags & kFlagBroken);
  EXPECT_EQ(sequential[3].copyBytes, "secure landing");
  EXPECT_EQ(sequential[4].copyBytes, page);
  EXPECT_EQ(sequential[6].copyBytes, "GIF89a");
  EXPECT_TRUE(sequential[8].flags & kFlagNotVerified);
  EXPECT_TRUE(sequential[9].flags & kFlagBroken);
  EXPECT_EQ(sequential[9].diagnostics, "0:2:too many redirections (more than 10);");
  EXPECT_EQ(sequential[10].diagnostics, "0:2:certificate has expired;");
  EXPECT_EQ(sequential[11].diagnostics, "0:2:host name mismatch;");
  EXPECT_EQ(sequential[12].diagnostics, "0:2:self-signed certificate;");
  EXPECT_TRUE(sequential[13].flags & kFlagNotVerified);
  EXPECT_EQ(sequential[14].boxes, "DNS Problem: Perhaps you are disconnected from the Net.  Give up looking?;");
  // Only the walk's own copies, and the name that was taken, remain.
  EXPECT_EQ(CopiesInTemp(), std::vector<std::string>{"lm1.html"});
}

// Ends a fetch in the three places where it can sit waiting: in the handshake, before the head and
// in the middle of the body. Handshake and head are tried with both ways of ending it.
TEST_F(WorkerFetch, StopDuringAWorkersFetchEndsItPromptlyAndItsAnswerCannotBeUsed) {
  TestTlsServer silent(TestCertificate::Valid, nullptr, TestTlsServer::Behaviour::SilentHandshake);
  // A head, then a body that keeps coming: a stop cuts the copy short.
  TestHttpServer streaming([](TestConnection& connection) {
    if (!connection.Send("HTTP/1.0 200 OK\r\nContent-type: text/html\r\n\r\n")) return;
    // No Content-Length was sent, so the client cannot tell that the body has no end. The loop
    // finishes when the server is stopping or when sending fails.
    while (!connection.stopping() && connection.Send(std::string(1024, 'x'))) {
      std::this_thread::sleep_for(milliseconds(5));
    }
  });
  TestHttpServer holding([](TestConnection& connection) { connection.Hold(milliseconds(8000)); });
  TestHttpServer quick([](TestConnection& connection) { connection.Send(HttpAnswer("HTTP/1.0 404 Not Found", {})); });
  const ExaminationSettings settings = ReadExaminationSettings(session_);
  WorkerCopyFolder copies;
  struct Case {
    std::string url;
    bool byCancellation;  // the work's own flag rather than the fetcher's stop
  };
  const Case cases[] = {{silent.Url("/a.html"), false},
                        {streaming.Url("/endless.html"), false},
                        {holding.Url("/a.html"), false},
                        {silent.Url("/a.html"), true},
                        {holding.Url("/a.html"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + (c.byCancellation ? " (cancelled)" : " (stopped)"));
    RemoteFetcher fetcher(copies);
    const RemoteTarget target = TargetOf(*NodeFor(c.url));
    PreparedFetch answer;
    std::atomic<bool> cancelled{false};
    const auto started = Clock::now();
    std::thread worker([&] { answer = fetcher.Fetch(target, settings, &cancelled); });
    // Gives the worker time to connect and settle into its wait, so that the stop arrives during
    // the fetch.
    std::this_thread::sleep_for(milliseconds(300));
    if (c.byCancellation) {
      cancelled = true;
    } else {
      fetcher.RequestStop();
    }
    worker.join();
    // The 300 ms pause counts towards this limit. It lies well below the 8000 ms hold, so a fetch
    // that merely waited for the server would fail here.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
    EXPECT_FALSE(answer.complete);
    // The main thread's stop request was never touched.
    EXPECT_FALSE(PollStopRequest());
    // Overwriting the answer drops any part of a body it had received, so the folder has to be
    // empty afterwards.
    answer = PreparedFetch{};
    EXPECT_TRUE(fs::is_empty(copies.path()));
    // A cancelled piece of work leaves the fetcher fit for the next one.
    if (c.byCancellation) {
      // The server answers 404, yet the answer counts as complete: the word means that the
      // exchange ran to its end, not that the page exists.
      EXPECT_TRUE(fetcher.Fetch(TargetOf(*NodeFor(quick.Url("/a.html"))), settings).complete);
    }
  }
  EXPECT_EQ(boxes_.Count(), 0u);
}

// Shared by the test and the workers, and touched through atomic operations alone. Relaxed order
// is enough, since the flag announces no other data; the answers are read after the joins.
bool g_walkInterrupted = false;
bool WalkInterrupted() { return __atomic_load_n(&g_walkInterrupted, __ATOMIC_RELAXED); }

TEST_F(WorkerFetch, AnInterruptedWalkStopsEveryWorkerFetch) {
  TestHttpServer holding([](TestConnection& connection) { connection.Hold(milliseconds(8000)); });
  TestTlsServer silent(TestCertificate::Valid, nullptr, TestTlsServer::Behaviour::SilentHandshake);
  const ExaminationSettings settings = ReadExaminationSettings(session_);
  WorkerCopyFolder copies;
  std::vector<std::thread> workers;
  std::vector<PreparedFetch> answers(kWorkerThreads);
  const auto started = Clock::now();
  for (int i = 0; i < kWorkerThreads; ++i) {
    const std::string url = i % 2 == 0 ? holding.Url("/a.html") : silent.Url("/a.html");
    // The target is built in the capture list, so the main thread creates the node and its target
    // before the worker starts. The index is copied because the loop goes on changing it.
    workers.emplace_back([&, i, target = TargetOf(*NodeFor(url))] {
      RemoteFetcher fetcher(copies, WalkInterrupted);
      answers[i] = fetcher.Fetch(target, settings);
    });
  }
  std::this_thread::sleep_for(milliseconds(300));
  __atomic_store_n(&g_walkInterrupted, true, __ATOMIC_RELAXED);
  for (std::thread& worker : workers) worker.join();
  // Put back once every worker has ended and before the checks; left set, it would interrupt any
  // later fetch that uses this callback.
  __atomic_store_n(&g_walkInterrupted, false, __ATOMIC_RELAXED);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(4));
  for (const PreparedFetch& answer : answers) EXPECT_FALSE(answer.complete);
}

// An answer is used only when it fits the node in its slot and the address that node has now. One
// server provides two answers for the same address: the first is taken, the second is offered to a
// node whose address differs.
TEST_F(WorkerFetch, FetchRemoteTakesTheAnswerPreparedForItsNodeAndDropsOneThatDoesNotFit) {
  const ExaminationSettings settings = ReadExaminationSettings(session_);
  WorkerCopyFolder copies;
  RemoteFetcher fetcher(copies);
  PreparedFetch answer;
  PreparedFetch other;
  std::string url;
  {
    // The inner block ends the server's life before the prepared answers are offered, so a fetch
    // in place cannot succeed by accident.
    TestHttpServer server([](TestConnection& connection) {
      connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, "prepared"));
    });
    url = server.Url("/page.html");
    answer = fetcher.Fetch(TargetOf(*NodeFor(url)), settings);
    other = fetcher.Fetch(TargetOf(*NodeFor(url)), settings);
    ASSERT_TRUE(answer.complete);
    ASSERT_TRUE(answer.copy.present());
  }
  // The server is gone: only the prepared answer can give the node its page.
  auto node = NodeFor(url);
  {
    PreparedAnswer slot;
    slot.node = node.get();
    slot.fetch = std::move(answer);
    PreparedAnswerScope scope(std::move(slot));
    EXPECT_TRUE(FetchRemote(session_, *node));
    // Taking the answer empties the slot, so it cannot be applied a second time.
    EXPECT_FALSE(scope.answer().fetch.has_value());
  }
  EXPECT_FALSE(node->HasFlag(kFlagNotVerified));
  ASSERT_NE(node->localFile(), nullptr);
  // Two copies were made in the worker folder, yet the first walk name is still free: a worker's
  // copy does not use up a number.
  EXPECT_EQ(fs::path(node->localFile()).filename(), "lm0.html");
  EXPECT_EQ(corvane::testing::ReadFile(node->localFile()), "prepared");

  // Prepared for another address than the node has now: the node is fetched
  // in place (and the server is gone), the answer dropped with its copy.
  auto moved = NodeFor(url + "?changed");
  {
    PreparedAnswer slot;
    slot.node = moved.get();
    slot.fetch = std::move(other);
    PreparedAnswerScope scope(std::move(slot));
    EXPECT_TRUE(FetchRemote(session_, *moved));
  }
  EXPECT_TRUE(moved->HasFlag(kFlagNotVerified));
  EXPECT_EQ(moved->localFile(), nullptr);
  EXPECT_TRUE(fs::is_empty(copies.path()));
}

// Covers the two ways an unused copy can go: with the answer that owns it, or with the folder once
// the answer has let go of it.
TEST_F(WorkerFetch, AnAnswerNeverUsedLeavesNoFile) {
  TestHttpServer server([](TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, "never used"));
  });
  const ExaminationSettings settings = ReadExaminationSettings(session_);
  std::string folder;
  {
    WorkerCopyFolder copies;
    // Kept as a string because the folder object is gone when its path is checked at the end.
    folder = copies.path();
    RemoteFetcher fetcher(copies);
    auto node = NodeFor(server.Url("/page.html"));
    {
      // Left in the slot while the walk took another way (checking turned off).
      PreparedAnswer slot;
      slot.node = node.get();
      slot.fetch = fetcher.Fetch(TargetOf(*node), settings);
      ASSERT_TRUE(slot.fetch->copy.present());
      EXPECT_TRUE(fs::exists(slot.fetch->copy.path()));
      PreparedAnswerScope scope(std::move(slot));
    }
    EXPECT_TRUE(fs::is_empty(folder));
    // Kept by the walk until the folder goes: the folder takes it along.
    PreparedFetch kept = fetcher.Fetch(TargetOf(*node), settings);
    ASSERT_TRUE(kept.copy.present());
    // After this the answer no longer deletes the file when it is destroyed, so only the folder's
    // destructor is left to remove it.
    kept.copy.Release();
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(CopiesInTemp().empty());
}

TEST_F(WorkerFetch, TheSignalCleanUpRemovesTheWorkersFoldersWithTheirCopies) {
  WorkerCopyFolder first;
  WorkerCopyFolder second;
  ASSERT_TRUE(first.valid());
  ASSERT_TRUE(second.valid());
  EXPECT_NE(first.path(), second.path());
  std::vector<int> open;
  // Two copies in the first folder and one in the second, so the clean-up has to handle several
  // files in a folder as well as several folders.
  for (WorkerCopyFolder* folder : {&first, &first, &second}) {
    TempFile copy;
    ASSERT_TRUE(folder->Create(copy));
    EXPECT_EQ(fs::path(copy.path).parent_path(), fs::path(folder->path()));
    open.push_back(copy.fd);  // still being written, as a worker's would be
  }
  // An open descriptor does not keep a file's name in its directory, so the folders can go while
  // all three files are open. The folder objects are destroyed later and then find their
  // directories already removed.
  RemoveLiveTempFiles();
  EXPECT_FALSE(fs::exists(first.path()));
  EXPECT_FALSE(fs::exists(second.path()));
  for (int fd : open) ::close(fd);
  EXPECT_TRUE(CopiesInTemp().empty());
}

TEST_F(WorkerFetch, ACopyOnAnotherFileSystemThanTheWalksNameIsCopiedWhole) {
  const std::string body(300 * 1024, 'b');
  TestHttpServer server([&](TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, body));
  });
  const ExaminationSettings settings = ReadExaminationSettings(session_);
  // Created while TMPDIR still names the usual directory, so the worker's copy stays on that file
  // system when the walk's directory moves.
  WorkerCopyFolder copies;
  RemoteFetcher fetcher(copies);
  auto node = NodeFor(server.Url("/big.html"));
  PreparedFetch answer = fetcher.Fetch(TargetOf(*node), settings);
  ASSERT_TRUE(answer.complete);
  // The walk's temporary directory is now on a file system of its own: no rename reaches it.
  corvane::testing::SmallTmpfs elsewhere(4 * 1024 * 1024);
  if (!elsewhere.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  corvane::testing::ScopedEnv walkTemp("TMPDIR", elsewhere.path().string());
  EXPECT_TRUE(ApplyPreparedFetch(session_, *node, std::move(answer)));
  ASSERT_NE(node->localFile(), nullptr);
  EXPECT_EQ(fs::path(node->localFile()).parent_path(), elsewhere.path());
  EXPECT_EQ(corvane::testing::ReadFile(node->localFile()), body);
  EXPECT_TRUE(fs::is_empty(copies.path()));
  // The node was declared before the mount and would outlive it. Releasing it here removes its
  // copy while the file system is still there to be checked.
  node.reset();
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace
}  // namespace corvane::sitemodel
