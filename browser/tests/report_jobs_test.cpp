// `lumetra --report --jobs N` prints what `--jobs 1` prints, byte for byte,
// and ends with the same status, on sites small and large, local and not.
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/report.h"
#include "browser/report_prefetch.h"
#include "platform/registry.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/server_config.h"
#include "sitemodel/tests/test_http_server.h"

namespace corvane::browser {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A server configuration in a private store whose "/" is `docs`, and a
// private folder for the temporary copies.
class JobsReport : public ::testing::Test {
 protected:
  void Configure(const fs::path& docs) {
    reg::RegKey root = reg::LocalMachine();
    reg::RegKey server;
    reg::RegKey tool;
    reg::RegCreateKey(root, sitemodel::kServerKey, server);
    reg::RegCreateKey(root, sitemodel::kLumetraToolKey, tool);
    reg::SetDword(server, "TCP Port", 80);
    reg::RegKey key;
    reg::RegCreateKey(server, "DocMap", key);
    reg::SetString(key, "/", docs.string() + "/");
    reg::RegCreateKey(server, "DirIndex", key);
    reg::SetString(key, "IndexDoc", "index.html");
    reg::RegCreateKey(server, "TypeMap", key);
    reg::SetString(key, ".html", "text/html");
    reg::SetString(key, ".gif", "image/gif");
    reg::SetString(key, ".png", "image/png");
  }

  // Text that makes a page large enough to be read ahead of the walk (the
  // walk reads small ones itself).
  static std::string Padding() {
    std::string text = "<p>";
    while (text.size() < kSmallestDocumentAhead) text += "words enough to be worth reading on another thread ";
    return text + "</p>";
  }

  // One walk of a large site; two of them fit the case's time limit.
  static constexpr std::chrono::seconds kLargeSiteLimit{140};

  corvane::testing::ProgramResult Report(const std::string& jobs, const std::vector<std::string>& args,
                                         std::chrono::seconds limit = 60s) {
    std::vector<std::string> words{"--report", "--jobs", jobs};
    words.insert(words.end(), args.begin(), args.end());
    return corvane::testing::RunProgram(corvane::testing::BuiltProgram("lumetra"), words, "",
                                        corvane::testing::Input::Pipe, limit);
  }

  // Runs the report alone and with eight jobs (or `jobCount`): the same bytes
  // and status. Answers the rows of the walk alone.
  std::string ExpectSameWithJobs(const std::vector<std::string>& args, std::chrono::seconds limit = 60s,
                                 const std::string& jobCount = "8") {
    SCOPED_TRACE(::testing::PrintToString(args));
    const corvane::testing::ProgramResult alone = Report("1", args, limit);
    EXPECT_NE(alone.exitStatus, -1) << "the walk alone did not end in time";
    if (alone.exitStatus == -1) return {};
    EXPECT_EQ(CopiesLeft(), 0) << "copies left behind";
    const corvane::testing::ProgramResult jobs = Report(jobCount, args, limit);
    EXPECT_EQ(jobs.exitStatus, alone.exitStatus) << jobs.err;
    EXPECT_EQ(jobs.out.size(), alone.out.size());
    EXPECT_TRUE(jobs.out == alone.out) << "the rows differ";
    EXPECT_EQ(CopiesLeft(), 0) << "copies left behind";
    return alone.out;
  }

  // Temporary copies ("lm" + counter) in the temporary folder, which also
  // holds the test's own sites.
  int CopiesLeft() const {
    int copies = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp_.path())) {
      if (entry.path().filename().string().starts_with("lm")) ++copies;
    }
    return copies;
  }

  corvane::testing::PrivateStore store_;
  corvane::testing::TempDir temp_;
  corvane::testing::ScopedEnv tmpdir_{"TMPDIR", temp_.path().string()};
};

// Another server's answers by target: pages with links and anchors, a
// missing page, redirections (one to another server, one for ever), an image.
sitemodel::testing::TestHttpServer::Handler FarSite(const uint16_t* otherPort) {
  return [otherPort](sitemodel::testing::TestConnection& connection) {
    const std::string target = connection.target();
    auto html = [&](std::string_view body) {
      connection.Send(sitemodel::testing::HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, body));
    };
    if (target == "/page.html") {
      html("<title>Far page</title><h2 id='there'>There</h2><a href='inner.html'>in</a><img src='pic.gif'>");
    } else if (target == "/second.html") {
      html("<title>Second</title><a name='spot'></a><p>text");
    } else if (target == "/moved.html") {
      connection.Send(sitemodel::testing::HttpAnswer("HTTP/1.0 301 Moved", {"Location: /second.html"}));
    } else if (target == "/away.html") {
      connection.Send(sitemodel::testing::HttpAnswer(
          "HTTP/1.0 302 Found", {"Location: http://127.0.0.1:" + std::to_string(*otherPort) + "/page.html"}));
    } else if (target == "/loop.html") {
      connection.Send(sitemodel::testing::HttpAnswer("HTTP/1.0 302 Found", {"Location: /loop.html"}));
    } else if (target == "/pic.gif") {
      connection.Send(sitemodel::testing::HttpAnswer("HTTP/1.0 200 OK", {"Content-type: image/gif"}, "GIF89a"));
    } else if (target == "/form") {
      html(connection.request().starts_with("POST ") ? "<title>Posted</title>" : "<title>Got</title>");
    } else {
      connection.Send(sitemodel::testing::HttpAnswer("HTTP/1.0 404 Not Found", {}, "gone"));
    }
  };
}

TEST_F(JobsReport, FixtureSiteGivesTheSameRowsAndStatus) {
  uint16_t secondPort = 0;
  sitemodel::testing::TestHttpServer second(FarSite(&secondPort));
  secondPort = second.port();
  sitemodel::testing::TestHttpServer first(FarSite(&secondPort));
  corvane::testing::TempDir site;
  Configure(site.path());
  const std::vector<std::string> far = {
      first.Url("/page.html"),  first.Url("/page.html#there"), first.Url("/page.html#nowhere"),
      first.Url("/gone.html"),  first.Url("/moved.html"),      first.Url("/away.html"),
      first.Url("/loop.html"),  first.Url("/pic.gif"),         second.Url("/second.html#spot"),
      second.Url("/page.html"), second.Url("/moved.html"),     "http://127.0.0.1:1/refused.html",
  };
  // Forty pages in five folders, each with links to pages here and there
  // (some missing), to the other servers, fragments, a BASE half-way on some
  // and a form whose method goes with its link.
  constexpr int kPages = 40;
  auto page = [](int n) { return "f" + std::to_string(n % 5) + "/p" + std::to_string(n) + ".html"; };
  std::string home = "<title>Home</title><img src='logo.gif' alt='logo'><a href='f0/'>folder</a>";
  for (int n = 0; n < 6; ++n) home += "<a href='" + page(n) + "'>start</a>";
  home += "<a href='" + far[0] + "'>far</a><a href='missing.html'>gone</a>";
  site.Write("index.html", home + Padding());
  site.Write("logo.gif", "GIF89a");
  site.Write("f0/index.html", "<title>Folder</title><a href='p0.html#top'>first</a><a href='../index.html'>up</a>");
  for (int n = 0; n < kPages; ++n) {
    std::string html = "<title>Page " + std::to_string(n) + "</title><a name='s1'></a><img src='../logo.gif'>";
    for (int l = 0; l < 10; ++l) {
      const int target = (n * 7 + l * 13) % (kPages + 4);  // the last four are missing
      if (l == 5 && n % 6 == 0) html += "<base href='http://localhost/f2/'>";
      if (l == 2 && n % 9 == 0) {
        html += "<form action='" + first.Url("/form") + "' method='post'><input type='submit' value='Go'></form>";
      }
      switch ((n + l) % 5) {
        case 0: html += "<a href='../" + page(target) + "#s1'>page</a>"; break;
        case 1: html += "<a href='" + far[(n + l) % far.size()] + "'>far</a>"; break;
        case 2: html += "<a href='/" + page(target) + "?from=" + std::to_string(n) + "'>query</a>"; break;
        case 3: html += "<a href='#nothing'>here</a>"; break;
        default: html += "<a href='../index.html'>home</a><a href='../f0/'>folder</a>"; break;
      }
    }
    site.Write(page(n), html + Padding());
  }
  const std::string root = "http://localhost/index.html";
  const std::vector<std::vector<std::string>> runs = {
      {root},
      {"--format", "json", root},
      {"--view", "filename", root},  // the temporary copies' names
      {"--depth", "2", "--format", "json", root},
      {"--anchors", "--format", "json", root},
      {"--no-remote", "--view", "url", root},
  };
  for (const std::vector<std::string>& args : runs) ExpectSameWithJobs(args);
}

// Forty other servers, fetched by fifteen jobs whose answers come in any
// order: pages that link each other's servers, images, redirections from
// one server to the next, bodies cut short and answers held back for a
// while. The temporary copies (--view filename, the JSON local_file) are
// named in walk order, so every row is the row of --jobs 1.
TEST_F(JobsReport, FortyOtherServersGiveTheSameRowsAndCopyNames) {
  constexpr int kServers = 40;
  constexpr int kPages = 40;
  std::vector<uint16_t> ports(kServers, 0);
  std::vector<std::unique_ptr<sitemodel::testing::TestHttpServer>> servers;
  for (int s = 0; s < kServers; ++s) {
    servers.push_back(
        std::make_unique<sitemodel::testing::TestHttpServer>([s, &ports](sitemodel::testing::TestConnection& c) {
          using sitemodel::testing::HttpAnswer;
          const std::string target = c.target();
          auto at = [&](int server, const std::string& path) {
            return "http://127.0.0.1:" + std::to_string(ports[static_cast<std::size_t>(server % kServers)]) + path;
          };
          if (target.starts_with("/i")) {
            c.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: image/gif"}, "GIF89a"));
          } else if (target.starts_with("/p")) {
            const int n = std::atoi(target.c_str() + 2);
            std::string html = "<title>Server " + std::to_string(s) + " page " + std::to_string(n) + "</title>";
            html += "<img src='/i" + std::to_string(n % 3) + ".gif'>";
            for (int j = 0; j < 3; ++j)
              html += "<a href='" + at(s * 7 + j * 3, "/p" + std::to_string((n + j) % 5)) + ".html'>x</a>";
            c.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, html + "<a href='/gone.html'>gone</a>"));
          } else if (target.starts_with("/r")) {
            c.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: " + at(s + 1, "/p1.html")}));
          } else if (target.starts_with("/c")) {
            // A body cut short: the head promises more than comes.
            c.Send("HTTP/1.0 200 OK\r\nContent-type: text/html\r\nContent-Length: 5000\r\n\r\n<title>cut</title>");
          } else if (target.starts_with("/s")) {
            c.Hold(std::chrono::milliseconds(20 * (s % 4)));
            c.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-type: text/html"}, "<title>held</title>"));
          } else {
            c.Send(HttpAnswer("HTTP/1.0 404 Not Found", {}, "gone"));
          }
        }));
    ports[static_cast<std::size_t>(s)] = servers.back()->port();
  }
  corvane::testing::TempDir site;
  Configure(site.path());
  auto far = [&](int server, const std::string& path) {
    return servers[static_cast<std::size_t>(server % kServers)]->Url(path);
  };
  std::string home = "<title>Home</title>";
  for (int i = 0; i < kPages; ++i)
    home += "<a href='" + far(i, "/p" + std::to_string(i % 5) + ".html") + "'>far</a><a href='p" + std::to_string(i) +
            ".html'>here</a>";
  site.Write("index.html", home);
  for (int i = 0; i < kPages; ++i) {
    std::string html = "<title>Page " + std::to_string(i) + "</title>";
    for (int j = 0; j < 12; ++j) {
      const int t = (i * 13 + j * 7) % 200;
      html += "<a href='" + far(t, "/p" + std::to_string(t % 5) + ".html") + "'>far</a>";
      html += "<img src='" + far(t + 3, "/i" + std::to_string(t % 3) + ".gif") + "'>";
      html += "<a href='p" + std::to_string((i + j) % kPages) + ".html'>here</a>";
      html += "<a href='" + far(t + 5, std::string("/") + "crs"[j % 3] + std::to_string(t % 4) + ".html") + "'>odd</a>";
    }
    site.Write("p" + std::to_string(i) + ".html", html);
  }
  const std::string root = "http://localhost/index.html";
  ExpectSameWithJobs({"--format", "json", root}, 60s, "15");
  const std::string names = ExpectSameWithJobs({"--view", "filename", root}, 60s, "15");
  // The walk made copies of other servers' documents, well beyond the first few names.
  EXPECT_NE(names.find("/lm1."), std::string::npos);
  EXPECT_NE(names.find("/lm100."), std::string::npos);
}

// The walk goes down one page into the next: the workers read ahead down
// that way, each page's first new link resolved as the walk will resolve it.
TEST_F(JobsReport, AWayDownOfPagesGivesTheSameRows) {
  corvane::testing::TempDir site;
  Configure(site.path());
  // Two folders of 300 pages each; each page links the next first, then
  // pages further on. Every 7th page of "a" has a BASE in its head naming
  // folder "b", where the same names lead on down another way; every 11th
  // has one half-way; every 13th links the next page twice.
  constexpr int kPages = 300;
  auto name = [](int n) { return "p" + std::to_string(n) + ".html"; };
  for (const std::string folder : {"a", "b"}) {
    for (int n = 0; n < kPages; ++n) {
      std::string html = "<title>" + folder + std::to_string(n) + "</title>";
      if (folder == "a" && n % 7 == 3) html += "<base href='http://localhost/b/'>";
      const int next = (n + 1) % kPages;
      html += "<a href='" + name(next) + "'>next</a>";
      if (n % 13 == 0) html += "<a href='" + name(next) + "'>again</a>";
      if (folder == "a" && n % 11 == 5) html += "<base href='http://localhost/b/'>";
      html += "<a href='" + name((n * 17 + 5) % kPages) + "'>on</a><a href='../index.html'>home</a>";
      site.Write(folder + "/" + name(n), html + Padding());
    }
  }
  site.Write("index.html", "<title>Home</title><a href='a/p0.html'>a</a><a href='b/p0.html'>b</a>");
  ExpectSameWithJobs({"--no-remote", "--format", "json", "http://localhost/index.html"});
  ExpectSameWithJobs({"--no-remote", "--depth", "40", "http://localhost/index.html"});
}

TEST_F(JobsReport, GeneratedSiteOfTenThousandPagesGivesTheSameRows) {
  corvane::testing::TempDir site;
  const std::string generate = "python3 '" + (corvane::testing::SourceDir() / "bench" / "gen_site.py").string() +
                               "' --shape web --pages 10000 '" + site.path().string() + "'";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  Configure(site.path());
  // JSON: the text outline of a walk this deep is two blanks a level on every row.
  // (Its links to other servers would wait on a network there is none of.)
  ExpectSameWithJobs({"--format", "json", "http://localhost/index.html"}, kLargeSiteLimit);
}

TEST_F(JobsReport, PythonDocumentationGivesTheSameRows) {
  const fs::path docs = "/usr/share/doc/python3.11/html";
  if (!fs::exists(docs / "index.html")) GTEST_SKIP() << "python3.11-doc is not installed: " << docs << " is missing";
  Configure(docs);
  ExpectSameWithJobs({"--no-remote", "--format", "json", "http://localhost/index.html"}, kLargeSiteLimit);
}

TEST(ReportJobsOption, TakesANumberFromOneToSixtyFour) {
  struct Case {
    std::vector<std::string> words;
    std::optional<uint32_t> jobs;  // none: refused
  };
  const std::vector<Case> cases = {
      {{"lumetra", "--jobs", "1"}, 1},      {{"lumetra", "--jobs=64"}, 64},
      {{"lumetra", "--jobs", "8", "u"}, 8}, {{"lumetra", "--jobs", "0"}, {}},
      {{"lumetra", "--jobs", "65"}, {}},    {{"lumetra", "--jobs", "-2"}, {}},
      {{"lumetra", "--jobs", "four"}, {}},  {{"lumetra", "--jobs", "2x"}, {}},
      {{"lumetra", "--jobs"}, {}},          {{"lumetra", "--jobs", "99999999999"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    ReportOptions options;
    std::string problem;
    const bool taken = ParseReportOptions(words, options, problem);
    EXPECT_EQ(taken, c.jobs.has_value()) << c.words.back();
    if (c.jobs) {
      EXPECT_EQ(options.jobs, c.jobs);
      EXPECT_EQ(ReportJobs(options), *c.jobs);
    } else {
      EXPECT_EQ(problem, "--jobs takes a number from 1 to 64") << c.words.back();
    }
  }
  // Without the option: one job per processor it may run on, never more than the most.
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const auto processors = static_cast<uint32_t>(CPU_COUNT(&allowed));
  EXPECT_EQ(ReportJobs(ReportOptions{}), std::min(processors, kMaxReportJobs));
}

TEST_F(JobsReport, ABadJobCountIsRefusedLikeTheOtherOptions) {
  const corvane::testing::ProgramResult run = Report("0", {"http://localhost/index.html"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "lumetra: --jobs takes a number from 1 to 64 (see lumetra --help)\n");
  EXPECT_TRUE(run.out.empty());
}

}  // namespace
}  // namespace corvane::browser
