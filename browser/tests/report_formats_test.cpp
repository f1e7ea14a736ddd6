// The report's reasons, places and file formats, as the program prints them
// for a fixture site whose links fail in every way a check can tell, against
// servers the tests start on 127.0.0.1 and the project's own test CA. Each
// format is read back by a real reader: Python's csv and xml.etree, xmllint
// with a schema, and the HTML parser.
#include "browser/report_formats.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "browser/report.h"
#include "parser/html_parser.h"
#include "platform/registry.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/http_fetch.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/tests/test_http_server.h"
#include "sitemodel/tests/test_tls_server.h"

namespace corvane::browser {
namespace {

namespace fs = std::filesystem;
using corvane::testing::ProgramResult;
using sitemodel::kLumetraToolKey;
using sitemodel::kServerKey;
using sitemodel::testing::HttpAnswer;
using sitemodel::testing::TestCertificate;
using sitemodel::testing::TestConnection;
using sitemodel::testing::TestHttpServer;
using sitemodel::testing::TestTlsServer;

using corvane::testing::Lines;

// One link of the fixture page, on a line of its own, and the reason its row must carry.
struct LinkCase {
  std::string href;
  std::string kind;  // "" for a sound link
  std::string detail;
  int status = 0;
};

// The fixture site: its home page links one failure of each kind, a page
// with anchors, a sound page and an image; the servers stand behind the
// remote links; a second of RemoteTimeLimit cuts the one that never answers.
class ReportReasons : public ::testing::Test {
 protected:
  void SetUp() override {
    sitemodel::testing::TrustTestCertificateAuthority();
    tool_ = corvane::testing::CreateStoreKey(kLumetraToolKey);
    ASSERT_EQ(reg::SetDword(tool_, sitemodel::kRemoteTimeLimitValue, 1), reg::kSuccess);
    config_.SetNumber("", "TCP Port", 80);
    config_.SetText("DocMap", "/", (site_ / "docs").string() + "/");
    config_.SetText("TypeMap", ".html", "text/html");
    config_.SetText("TypeMap", ".gif", "image/gif");
    const std::string head(70 * 1024, 'h');
    cases_ = {
        {"sound.html", "", ""},
        {"missing.html", "no_local_file", "no file " + (site_ / "docs/missing.html").string()},
        {"/../secret.html", "above_root",
         (site_ / "secret.html").string() + " is outside " + (site_ / "docs").string() + "/"},
        {"http://", "bad_url", "cannot interpret http://"},
        {"http://h:0/", "bad_url", "cannot interpret http://h:0/"},  // a twin of the one above by its empty URL
        {"/~imagemap/nomap", "no_image_map", "no image map \"nomap\" in ImageMaps"},
        {"mailto:webmaster@localhost", "not_checked", "links with the scheme mailto are not checked"},
        {"sound.html#nowhere", "missing_anchor", "no anchor 'nowhere' in http://localhost/sound.html"},
        {plain_.Url("/gone.html"), "http_status", "404 Not Found", 404},
        {plain_.Url("/loop.html"), "too_many_redirections", "too many redirections (more than 10)"},
        {plain_.Url("/big-head.html"), "head_too_large", "the answer's head is over 64 KB"},
        {silent_.Url("/silent.html"), "deadline", "the RemoteTimeLimit ran out before the answer was whole"},
        {plain_.Url("/hang-up.html"), "connection_reset", "the connection ended before an answer"},
        {"http://127.0.0.1:1/closed.html", "connection_refused", "Connection refused"},
        {expired_.Url("/page.html"), "tls", "certificate has expired"},
        {"http://no-such-host.invalid/x.html", "name_lookup", ""},  // the resolver's words vary
        {plain_.Url("/fine.html"), "", ""},
    };
    std::string home = "<!DOCTYPE html>\n<html><head><title>Home</title></head><body>\n";
    for (const LinkCase& c : cases_) home += "<p><a href=\"" + c.href + "\">link</a></p>\n";
    home += "<img src=\"logo.gif\" alt=\"logo\">\n</body></html>\n";
    site_.Write("docs/index.html", home);
    site_.Write("docs/sound.html", "<title>Sound</title><h1 id=\"top\">Sound</h1><a href=\"index.html\">home</a>");
    site_.Write("docs/logo.gif", "GIF89a");
    site_.Write("secret.html", "not published");
  }

  ProgramResult Report(std::vector<std::string> args) {
    args.insert(args.begin(), {"--report", "--anchors"});
    args.push_back("http://localhost/index.html");
    corvane::testing::ProgramSetup setup;
    setup.env = {"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string()};
    return corvane::testing::RunProgram(LUMETRA_PROGRAM, args, setup, std::chrono::seconds(120));
  }

  // A file the report wrote with -o, read whole.
  std::string Written(const std::string& name) { return corvane::testing::ReadFile(out_.path() / name); }
  std::string OutPath(const std::string& name) { return (out_.path() / name).string(); }

  // A reader of the test's own (python3, xmllint): its exit status and output.
  static ProgramResult Read(const std::string& program, const std::vector<std::string>& args) {
    return corvane::testing::RunProgram(program, args, {}, std::chrono::seconds(60));
  }

  TestHttpServer plain_{[](TestConnection& connection) {
    const std::string target = connection.target();
    if (target == "/gone.html") {
      connection.Send("HTTP/1.0 404 Not Found\r\n\r\n");
    } else if (target == "/loop.html") {
      connection.Send(HttpAnswer("HTTP/1.0 302 Found", {"Location: /loop.html"}));
    } else if (target == "/big-head.html") {
      if (!connection.Send("HTTP/1.0 200 OK\r\n")) return;
      for (int i = 0; i < 70 && connection.Send("X-Filler: " + std::string(1000, 'f') + "\r\n"); ++i) {
      }
    } else if (target == "/fine.html") {
      connection.Send(HttpAnswer("HTTP/1.0 200 OK", {"Content-Type: text/html"}, "<title>Far</title><p>far</p>"));
    }  // "/hang-up.html": closed without a word
  }};
  // Apart: it serves one connection at a time, and this one keeps its connection.
  TestHttpServer silent_{[](TestConnection& connection) { connection.Hold(std::chrono::seconds(5)); }};
  TestTlsServer expired_{TestCertificate::Expired,
                         [](const std::string&) { return HttpAnswer("HTTP/1.0 200 OK", {}, "x"); }};
  corvane::testing::ServerStore config_{kServerKey};
  const fs::path& store_ = config_.file();
  reg::RegKey tool_;
  corvane::testing::TempDir site_;
  corvane::testing::TempDir temp_;
  corvane::testing::TempDir out_;
  std::vector<LinkCase> cases_;
};

TEST_F(ReportReasons, EachProblemCarriesItsReasonItsPageAndItsLine) {
  ProgramResult run = Report({"--format", "json"});
  EXPECT_EQ(run.exitStatus, kReportFoundBroken) << run.err;
  std::map<std::string, QJsonObject> rows;  // the home page's links by hyperlink
  for (const std::string& line : Lines(run.out)) {
    QJsonParseError error{};
    const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
    if (row["depth"].toInt() == 1) rows.emplace(row["hyperlink"].toString().toStdString(), row);
  }
  for (std::size_t i = 0; i < cases_.size(); ++i) {
    const LinkCase& c = cases_[i];
    SCOPED_TRACE(c.href);
    ASSERT_TRUE(rows.contains(c.href));
    const QJsonObject& row = rows[c.href];
    EXPECT_EQ(row["parent"].toString(), "http://localhost/index.html");
    EXPECT_EQ(row["line"].toInt(), static_cast<int>(i) + 3);  // one link a line, after the head's two
    EXPECT_EQ(row["column"].toInt(), 4);                      // after "<p>"
    if (c.kind.empty()) {
      EXPECT_TRUE(row["reason"].isNull()) << QJsonDocument(row).toJson().toStdString();
      continue;
    }
    const QJsonObject reason = row["reason"].toObject();
    EXPECT_EQ(reason["kind"].toString().toStdString(), c.kind);
    if (c.kind == "name_lookup") {
      EXPECT_TRUE(reason["detail"].toString().startsWith("no-such-host.invalid: "));
    } else {
      EXPECT_EQ(reason["detail"].toString().toStdString(), c.detail);
    }
    if (c.status != 0) {
      EXPECT_EQ(reason["status"].toInt(), c.status);
    } else {
      EXPECT_FALSE(reason.contains("status"));
    }
  }
  // The summary counts what the walk met.
  ASSERT_FALSE(Lines(run.err).empty());
  EXPECT_TRUE(std::regex_search(Lines(run.err).back(),
                                std::regex("^lumetra: \\d+ documents read, \\d+ links checked \\(\\d+ local, \\d+ "
                                           "remote\\), 15 problems \\(.*http_status 1.*\\) in \\d+\\.\\d s$")))
      << run.err;
}

TEST_F(ReportReasons, OnlyProblemsPrintsEachProblemWhereItStandsAndKeepsTheExitStatus) {
  ProgramResult text = Report({"--only", "problems"});
  EXPECT_EQ(text.exitStatus, kReportFoundBroken) << text.err;
  const std::vector<std::string> lines = Lines(text.out);
  ASSERT_EQ(lines.size(), 15u) << text.out;
  EXPECT_EQ(lines[0], "http://localhost/index.html:4:4: missing.html [HTML] Broken (no file " +
                          (site_ / "docs/missing.html").string() + ")");
  EXPECT_EQ(lines[7], "http://localhost/index.html:11:4: " + plain_.Url("/gone.html") +
                          " [Unknown] External Broken (404 Not Found)");
  ProgramResult json = Report({"--only", "problems", "--format", "json"});
  EXPECT_EQ(Lines(json.out).size(), 15u);
  for (const std::string& line : Lines(json.out)) EXPECT_EQ(line.find("\"reason\":null"), std::string::npos) << line;
}

// Everything but the time it took, which no two runs share.
std::string WithoutTimes(std::string text) {
  text = std::regex_replace(text, std::regex("time=\"[0-9.]+\""), "time=\"\"");
  return std::regex_replace(text, std::regex("<th>seconds</th><td>[0-9.]+</td>"), "<th>seconds</th><td></td>");
}

TEST_F(ReportReasons, EveryFormatIsReadByARealReaderAndOneJobWritesWhatEightDo) {
  const std::vector<std::string> formats = {"text", "json", "csv", "junit", "html", "sitemap"};
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    ProgramResult one = Report({"--format", format, "--jobs", "1", "-o", OutPath(format + ".1")});
    EXPECT_EQ(one.exitStatus, kReportFoundBroken) << one.err;
    EXPECT_EQ(one.out, "");  // the report went to the file
    ProgramResult eight = Report({"--format", format, "--jobs", "8", "-o", OutPath(format + ".8")});
    EXPECT_EQ(eight.exitStatus, kReportFoundBroken) << eight.err;
    EXPECT_EQ(WithoutTimes(Written(format + ".8")), WithoutTimes(Written(format + ".1")));
  }
  const std::string rows = std::to_string(Lines(Written("json.1")).size());

  // CSV: a header of the JSON keys, one record per node, reasons in their columns.
  ProgramResult csv = Read("/usr/bin/python3", {"-c", R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    text = f.read()
assert text.endswith('\r\n')
rows = list(csv.DictReader(text.splitlines(True)))
kinds = sorted(r['reason_kind'] for r in rows if r['reason_kind'] and r['depth'] == '1')
gone = [r for r in rows if r['hyperlink'].endswith('/gone.html')][0]
print(len(rows), len(kinds), gone['reason_status'], gone['reason_detail'], gone['parent'], gone['line'])
)",
                                                OutPath("csv.1")});
  EXPECT_EQ(csv.exitStatus, 0) << csv.err;
  EXPECT_EQ(csv.out, rows + " 15 404 404 Not Found http://localhost/index.html 11\n");

  // JUnit: the schema CI servers document, then a failure per problem with its reason.
  const fs::path fixtures = corvane::testing::SourceDir() / "browser/tests/fixtures";
  ProgramResult junitValid =
      Read("/usr/bin/xmllint", {"--noout", "--schema", (fixtures / "junit.xsd").string(), OutPath("junit.1")});
  EXPECT_EQ(junitValid.exitStatus, 0) << junitValid.err;
  ProgramResult junit = Read("/usr/bin/python3", {"-c", R"(
import sys, xml.etree.ElementTree as ET
suite = ET.parse(sys.argv[1]).getroot().find('testsuite')
cases = suite.findall('testcase')
failures = [c for c in cases if c.find('failure') is not None]
assert int(suite.get('tests')) == len(cases) and int(suite.get('failures')) == len(failures)
props = {p.get('name'): p.get('value') for p in suite.find('properties')}
gone = [c for c in failures if c.get('name').endswith('/gone.html')][0].find('failure')
print(len(cases), len(failures), props['problems'], gone.get('type'), gone.get('message'))
print(gone.text)
)",
                                                  OutPath("junit.1")});
  EXPECT_EQ(junit.exitStatus, 0) << junit.err;
  EXPECT_EQ(junit.out, rows + " 15 15 http_status 404 Not Found\nhttp://localhost/index.html:11:4: link \"" +
                           plain_.Url("/gone.html") + "\" [Unknown] External Broken: 404 Not Found\n");

  // The sitemap: its schema, and the sound local HTML documents once each.
  ProgramResult sitemapValid =
      Read("/usr/bin/xmllint", {"--noout", "--schema", (fixtures / "sitemap.xsd").string(), OutPath("sitemap.1")});
  EXPECT_EQ(sitemapValid.exitStatus, 0) << sitemapValid.err;
  ProgramResult sitemap = Read("/usr/bin/python3", {"-c", R"(
import sys, xml.etree.ElementTree as ET
ns = {'s': 'http://www.sitemaps.org/schemas/sitemap/0.9'}
for url in ET.parse(sys.argv[1]).getroot().findall('s:url', ns):
    print(url.find('s:loc', ns).text, len(url.find('s:lastmod', ns).text))
)",
                                                    OutPath("sitemap.1")});
  EXPECT_EQ(sitemap.exitStatus, 0) << sitemap.err;
  EXPECT_EQ(sitemap.out, "http://localhost/index.html 25\nhttp://localhost/sound.html 25\n");

  // The page: parsed without an error, no script, and each problem linked under its page.
  const std::string page = Written("html.1");
  static std::vector<std::string> errors;
  errors.clear();
  parser::HTMLErrorHandler previous = parser::HTMLSetErrorHand([](parser::error* record) {
    if (record->severity >= parser::kSeverityError) errors.emplace_back(record->message);
    return 0;
  });
  parser::HTMLFreeTree(parser::HTMLParseText(page.data(), page.size()));
  parser::HTMLSetErrorHand(previous);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("<h3><a href=\"http://localhost/index.html\">http://localhost/index.html</a></h3>"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"" + plain_.Url("/gone.html") + "\">"), std::string::npos);
  EXPECT_EQ(page.find("<a href=\"mailto:"), std::string::npos) << "only http and https become links";
}

TEST_F(ReportReasons, OutputReplacesTheFileWholeAndAFailedWriteSaysWhere) {
  const std::string file = OutPath("report.txt");
  site_.Write("docs/index.html", "<a href='sound.html'>sound</a>");
  { std::ofstream(file) << "an older report\n"; }
  ProgramResult run = Report({"-o", file});
  EXPECT_EQ(run.exitStatus, kReportClean) << run.err;
  EXPECT_EQ(Written("report.txt"), "http://localhost/index.html [HTML]\n  sound.html [HTML]\n    index.html [HTML]\n");
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(out_.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"report.txt"}) << "nothing is left beside it";

  const std::string nowhere = OutPath("no-such-folder/report.txt");
  ProgramResult failed = Report({"-o", nowhere});
  EXPECT_EQ(failed.exitStatus, kReportOutputFailed);
  EXPECT_NE(failed.err.find("lumetra: the report could not be written to " + nowhere + ": "), std::string::npos)
      << failed.err;
}

// A site larger than one sitemap file may hold: the file stays valid, and
// what is left out is counted and said.
TEST(SitemapFormat, DocumentsPastWhatOneFileHoldsAreLeftOutAndSaidSo) {
  std::vector<std::unique_ptr<sitemodel::CNode>> nodes;
  for (const char* name : {"a", "b", "c", "a", "d"}) {
    auto node = std::make_unique<sitemodel::CNode>();
    node->SetHyperlink(std::string("http://localhost/") + name + ".html", nullptr);
    node->SetKind(sitemodel::NodeKind::Html);
    node->SetLocalFile(std::string("/srv/site/") + name + ".html");
    nodes.push_back(std::move(node));
  }
  std::unique_ptr<RowFormatter> sitemap = MakeSitemapFormatter(2);
  std::string out;
  sitemap->Begin(out);
  for (const auto& node : nodes) {
    const ReportRow row{
        .node = *node, .depth = 1, .repeat = false, .anchorRecord = {}, .problem = false, .reason = {}, .first = {}};
    sitemap->Row(out, row);
  }
  sitemap->End(out, ReportSummary{});
  std::size_t entries = 0;
  for (std::size_t at = 0; (at = out.find("<url>", at)) != std::string::npos; ++at) ++entries;
  EXPECT_EQ(entries, 2u) << out;
  EXPECT_NE(out.find("<loc>http://localhost/a.html</loc>"), std::string::npos) << out;
  EXPECT_NE(out.find("<loc>http://localhost/b.html</loc>"), std::string::npos) << out;
  EXPECT_EQ(out.find("c.html"), std::string::npos) << out;
  // "a" again is the same document, not one more left out.
  EXPECT_NE(out.find("<!-- 2 more documents are not listed: a sitemap holds at most 2 URLs -->\n</urlset>\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace corvane::browser
