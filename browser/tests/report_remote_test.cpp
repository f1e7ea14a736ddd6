// The report's options for links to other servers and for leaving links out,
// read from the command line and run by the program against servers the
// tests start on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "browser/report.h"
#include "platform/registry.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/link_selection.h"
#include "sitemodel/server_config.h"
#include "sitemodel/tests/test_http_server.h"

namespace corvane::browser {
namespace {

using sitemodel::kLumetraToolKey;
using sitemodel::kServerKey;
using sitemodel::testing::HttpAnswer;
using sitemodel::testing::TestConnection;
using sitemodel::testing::TestHttpServer;

TEST(RemoteReportOptions, EachIsReadAndABadValueIsRefused) {
  struct Case {
    std::vector<std::string> words;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{"--accept", "200..=299,403"}, true},
      {{"--accept=200"}, true},
      {{"--accept", "ok"}, false},
      {{"--accept"}, false},
      {{"--header", "Accept-Language: de"}, true},
      {{"--header", "no colon"}, false},
      {{"--user-agent", "Checker/1"}, true},
      {{"--user-agent", ""}, false},
      {{"--host-interval", "250"}, true},
      {{"--host-interval", "-5"}, false},
      {{"--host-interval", "600001"}, false},
      {{"--exclude", "^https?://archive\\."}, true},
      {{"--exclude", "(unclosed"}, false},
      {{"--include", "[a-"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front() + " " + (c.words.size() > 1 ? c.words[1] : ""));
    std::vector<std::string> words = {"lumetra"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back("http://a/");
    ReportOptions options;
    std::string problem;
    EXPECT_EQ(ParseReportOptions(words, options, problem), c.ok) << problem;
    if (c.ok) {
      EXPECT_EQ(words, (std::vector<std::string>{"lumetra", "http://a/"}));
    } else {
      EXPECT_EQ(problem.rfind(c.words.front().substr(0, c.words.front().find('=')) + " takes ", 0), 0u) << problem;
    }
  }
  std::vector<std::string> words = {"lumetra", "--header",     "A: 1",    "--header",        "B: 2", "--exclude",
                                    "x",       "--exclude",    "y",       "--include",       "z",    "--accept",
                                    "404",     "--user-agent", "Agent/3", "--host-interval", "10"};
  ReportOptions options;
  std::string problem;
  ASSERT_TRUE(ParseReportOptions(words, options, problem)) << problem;
  EXPECT_EQ(options.remote.headers, (std::vector<std::string>{"A: 1", "B: 2"}));
  EXPECT_EQ(options.links.exclude, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(options.links.include, (std::vector<std::string>{"z"}));
  EXPECT_EQ(options.remote.accept, (sitemodel::StatusSet{{404, 404}}));
  EXPECT_EQ(options.remote.userAgent, "Agent/3");
  EXPECT_EQ(options.remote.hostIntervalMs, 10u);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A site whose pages link one another and pages of a server on loopback.
class RemoteReport : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = corvane::testing::CreateStoreKey(kLumetraToolKey);
    config_.SetNumber("", "TCP Port", 80);
    config_.SetText("DocMap", "/", (site_ / "docs").string() + "/");
    config_.SetText("TypeMap", ".html", "text/html");
    site_.Write("docs/index.html", "<a href='a.html'>A</a><a href='old/b.html'>B</a><a href='" +
                                       server_.Url("/far.html") + "'>far</a><a href='" + server_.Url("/old/near.html") +
                                       "'>near</a>");
    site_.Write("docs/a.html", "<a href='old/b.html'>B</a>");
    site_.Write("docs/old/b.html", "<a href='c.html'>C</a>");
    site_.Write("docs/old/c.html", "");
  }

  corvane::testing::ProgramResult Report(std::vector<std::string> args) {
    args.insert(args.begin(), "--report");
    args.push_back("http://localhost/index.html");
    corvane::testing::ProgramSetup setup;
    setup.env = {"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string()};
    return corvane::testing::RunProgram(LUMETRA_PROGRAM, args, setup, std::chrono::seconds(120));
  }

  corvane::testing::ServerStore config_{kServerKey};
  const std::filesystem::path& store_ = config_.file();
  reg::RegKey tool_;
  corvane::testing::TempDir site_;
  corvane::testing::TempDir temp_;
  TestHttpServer server_{[](TestConnection& connection) {
    connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-Type: text/html"}, "<p>far</p>"));
  }};
};

TEST_F(RemoteReport, AnExcludedLinkIsNeitherWalkedNorFetchedAndIsNoProblem) {
  const std::string far = server_.Url("/far.html");
  const std::string near = server_.Url("/old/near.html");
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const std::size_t asked = server_.Requests().size();
    auto run = Report({"--jobs", jobs, "--exclude", "/old/", "--exclude", "far", "--include", "near"});
    EXPECT_EQ(run.exitStatus, kReportClean) << run.err;
    const std::vector<std::string> expected = {
        "http://localhost/index.html [HTML]", "  a.html [HTML]",
        "    old/b.html [HTML] Excluded",  // not walked: c.html never shows
        "  old/b.html [HTML] Excluded",       "  " + far + " [HTML] External Excluded",
        "  " + near + " [HTML] External",  // included: inclusion wins
    };
    EXPECT_EQ(Lines(run.out), expected);
    const std::vector<std::string> requests = server_.Requests();
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(requests.back().rfind("GET /old/near.html ", 0), 0u);
  }
}

TEST_F(RemoteReport, TheStoredSelectionHoldsUnlessAnOptionReplacesIt) {
  const std::string patterns("b\\.html\0far\0\0", 13);
  ASSERT_EQ(reg::RegSetValue(tool_, sitemodel::kExcludeLinksValue, reg::REG_MULTI_SZ,
                             reinterpret_cast<const uint8_t*>(patterns.data()), static_cast<uint32_t>(patterns.size())),
            reg::kSuccess);
  auto stored = Report({"--format", "json", "--no-remote"});
  EXPECT_EQ(stored.exitStatus, kReportClean) << stored.err;
  const std::vector<std::string> rows = Lines(stored.out);
  ASSERT_EQ(rows.size(), 6u) << stored.out;
  EXPECT_NE(rows[2].find("\"hyperlink\":\"old/b.html\""), std::string::npos);
  EXPECT_NE(rows[2].find("\"flags\":512,\"size\":0,\"modified\":0,\"twin\":false,\"repeat\":false,\"excluded\":true,"),
            std::string::npos)
      << rows[2];
  // --no-remote leaves the far link External as it always did; excluded, it says so.
  EXPECT_NE(rows[4].find("\"excluded\":true"), std::string::npos) << rows[4];
  EXPECT_EQ(rows[5].find("excluded"), std::string::npos) << rows[5];
  EXPECT_EQ(rows[0].find("excluded"), std::string::npos) << rows[0];

  // The option's patterns in place of the stored ones.
  auto replaced = Report({"--no-remote", "--exclude", "a\\.html$"});
  EXPECT_EQ(Lines(replaced.out).at(1), "  a.html [HTML] Excluded") << replaced.out;
  EXPECT_EQ(Lines(replaced.out).at(2), "  old/b.html [HTML]") << replaced.out;
}

TEST_F(RemoteReport, HeadersAndTheAgentGoWithEveryRequestOfTheRun) {
  auto run = Report({"--header", "Accept-Language: de", "--header", "X-Run: 1", "--user-agent", "Site Check/2"});
  EXPECT_EQ(run.exitStatus, kReportClean) << run.err;
  const std::vector<std::string> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string& request : requests) {
    EXPECT_NE(request.find("\r\nUser-Agent: Site Check/2\r\nHost: 127.0.0.1:" + std::to_string(server_.port()) +
                           "\r\nAccept-Language: de\r\nX-Run: 1\r\n\r\n"),
              std::string::npos)
        << request;
  }
}

}  // namespace
}  // namespace corvane::browser
