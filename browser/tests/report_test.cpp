#include "browser/report.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/testsupport/loopback.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/anchors.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"
#include "sitemodel/tests/server_fixture.h"
#include "sitemodel/tests/test_http_server.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

TEST(JsonStrings, EscapesAndInvalidBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  for (const Case& c :
       {Case{"plain", "\"plain\""}, Case{"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
        Case{"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""}, Case{std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        Case{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        Case{"bad \xff byte", "\"bad \\u00ff byte\""}, Case{"cut \xc3", "\"cut \\u00c3\""},
        Case{"overlong \xc0\xaf", "\"overlong \\u00c0\\u00af\""},
        Case{"surrogate \xed\xa0\x80", "\"surrogate \\u00ed\\u00a0\\u0080\""},
        Case{"latin1 \xe9t\xe9", "\"latin1 \\u00e9t\\u00e9\""}}) {
    EXPECT_EQ(JsonString(c.in), c.out) << c.in;
  }
}

// How JSON strings were always written, a byte at a time: what the escaper
// the rows use must keep writing, byte for byte.
std::string JsonStringByteByByte(std::string_view text) {
  // Gives the length of the well-formed UTF-8 sequence starting at i, or 0 if there is none. The
  // lead byte picks the length: C2 to DF start two bytes, E0 to EF three, F0 to F4 four. C0, C1,
  // F5 and above, and a continuation byte standing first, fall through to 0.
  auto sequence = [&](std::size_t i) -> std::size_t {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // The range allowed for the second byte, narrowed below for four leads. After E0 and F0 a
    // smaller byte would be an overlong form, after ED a byte above 9F would be a surrogate, and
    // after F4 a byte above 8F would pass U+10FFFF. Later bytes take the full range 80 to BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return 0;
    }
    // The length test must come first: it keeps byte(i + 1) from reading past the end. For "cut
    // \xc3" the lead asks for two bytes where one is left, so the answer is 0 and the lead is
    // escaped alone.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
      if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
  };
  std::string out = "\"";
  // The loop header has no increment because a step may cover one byte or a whole sequence; each
  // branch sees to its own advance.
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (std::size_t length = sequence(i); length > 0) {
      out.append(text.substr(i, length));
      i += length;
      // Skips the ++i at the end of the loop. Without it the byte after a multibyte character
      // would be lost.
      continue;
    } else {
      // One byte is escaped here and the next is judged afresh. ED A0 80 therefore gives three
      // escapes: ED fails because A0 is above its limit of 9F, and A0 and 80 then stand as
      // continuation bytes without a lead.
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    }
    ++i;
  }
  return out + '"';
}

TEST(JsonStrings, TheRowsEscaperWritesWhatTheByteByByteOneWrote) {
  std::vector<std::string> texts = {"",
                                    "\"",
                                    "\\",
                                    "\"\"\\\\",
                                    "end\\",
                                    "\"start",
                                    std::string(1, '\0'),
                                    std::string("a\0b", 3),
                                    "\x1f\x20\x7e\x7f\x80",
                                    "tab\there\r\n",
                                    "\xc3\xa9",
                                    "\xc3",
                                    "\xc3\xa9\xc3",
                                    "\xe2\x82",
                                    "\xe2\x82\xac",
                                    "\xe0\x9f\x80",
                                    "\xe0\xa0\x80",
                                    "\xed\x9f\xbf",
                                    "\xed\xa0\x80",
                                    "\xef\xbf\xbf",
                                    "\xf0\x8f\xbf\xbf",
                                    "\xf0\x90\x80\x80",
                                    "\xf4\x8f\xbf\xbf",
                                    "\xf4\x90\x80\x80",
                                    "\xf5\x80\x80\x80",
                                    "\xc1\xbf",
                                    "\xc2\x80",
                                    "\xf0\x9f\x98",
                                    "\xf0\x9f\x98\x80\x80",
                                    "\xfe\xff",
                                    "mixed \xc3\xa9\"\\\x01\xff \xe2\x82\xac\n end",
                                    std::string(5000, 'x') + "\xc3" + std::string(5000, '\xa9')};
  // Random texts weighted toward the bytes that matter: every lead and
  // continuation byte, controls, quotes and backslashes, plain letters.
  std::mt19937 random(2027);
  const std::string awkward =
      "\"\\\n\r\t\x01\x1f\x7f aZ\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xed\xef\xf0\xf4\xf5\xff";
  for (int n = 0; n < 3000; ++n) {
    std::string text(random() % 24, ' ');
    for (char& c : text) c = random() % 3 == 0 ? static_cast<char>(random() % 256) : awkward[random() % awkward.size()];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const std::string expected = JsonStringByteByByte(text);
    ASSERT_EQ(JsonString(text), expected) << QByteArray::fromStdString(text).toHex().toStdString();
    std::string appended = "row so far";
    AppendJsonString(appended, text);
    ASSERT_EQ(appended, "row so far" + expected);
  }
}

// The words come in a fixed order, whatever order the flags are joined in: Inlined stands last
// although Broken has another place in the expression.
TEST(ReportRows, StateWordsFollowTheIconOrder) {
  EXPECT_EQ(StateWords(0), "");
  EXPECT_EQ(StateWords(kFlagBroken), "Broken");
  EXPECT_EQ(StateWords(kFlagExternal | kFlagVirtual | kFlagMapped | kFlagBroken | kFlagInlined),
            "External Virtual Mapped Broken Inlined");
  // Never both: Not Verified wins.
  EXPECT_EQ(StateWords(kFlagExternal | kFlagNotVerified | kFlagBroken), "External Not Verified");
}

TEST(ReportRows, TextRowIndentsAndShowsMissingTexts) {
  CNode node;
  node.SetHyperlink("a.html", nullptr);
  node.SetTitle("Two\nlines");
  // A problem's row ends with its reason.
  EXPECT_EQ(TextRow(node, 2, NodeField::Hyperlink), "    a.html [Unknown] Broken (cannot interpret a.html)");
  EXPECT_EQ(TextRow(node, 0, NodeField::Title), "Two lines [Unknown] Broken (cannot interpret a.html)");
  EXPECT_EQ(TextRow(node, 1, NodeField::Label), "  [none] [Unknown] Broken (cannot interpret a.html)");
  EXPECT_EQ(TextRow(node, 0, NodeField::Url), "[none] [Unknown] Broken (cannot interpret a.html)");
  CNode sound;
  sound.SetHyperlink("http://localhost/b.html", nullptr);
  EXPECT_EQ(TextRow(sound, 0, NodeField::Hyperlink, false, "no anchor 'x' in http://localhost/b.html"),
            "http://localhost/b.html [Unknown] (no anchor 'x' in http://localhost/b.html)");
}

// One command line and what parsing should make of it. The words left over are compared only when
// parsing is expected to succeed, so failing cases leave them empty.
struct OptionCase {
  std::vector<std::string> words;
  bool ok;
  std::vector<std::string> rest;
};

TEST(ReportOptions, TakenOutOfTheCommandLine) {
  const std::vector<OptionCase> cases = {
      {{"lumetra", "--no-remote", "http://a/"}, true, {"lumetra", "http://a/"}},
      {{"lumetra", "--format", "json", "-r", "m", "u"}, true, {"lumetra", "-r", "m", "u"}},
      // The face is chosen before: its switch is no option of the report.
      {{"lumetra", "--report"}, false, {}},
      {{"lumetra", "--view=title", "--depth", "3", "--no-remote"}, true, {"lumetra"}},
      {{"lumetra", "--format", "xml"}, false, {}},
      {{"lumetra", "--format"}, false, {}},
      {{"lumetra", "--depth", "-1"}, false, {}},
      {{"lumetra", "--depth", "two"}, false, {}},
      {{"lumetra", "--view", "everything"}, false, {}},
      {{"lumetra", "--colour"}, false, {}},
      {{"lumetra", "--only", "problems", "-o", "out.xml", "--format=junit", "u"}, true, {"lumetra", "u"}},
      {{"lumetra", "--output=out.csv", "--format", "csv"}, true, {"lumetra"}},
      {{"lumetra", "--only", "broken"}, false, {}},
      {{"lumetra", "--only"}, false, {}},
      {{"lumetra", "-o"}, false, {}},
      {{"lumetra", "--output="}, false, {}},
      // A sitemap lists sound documents: the problems alone make none.
      {{"lumetra", "--only", "problems", "--format", "sitemap"}, false, {}},
      // --watch prints rows as they change, text or JSON, on standard output.
      {{"lumetra", "--watch", "--format", "json", "u"}, true, {"lumetra", "u"}},
      {{"lumetra", "--watch", "--only", "problems"}, true, {"lumetra"}},
      {{"lumetra", "--watch", "--format", "csv"}, false, {}},
      {{"lumetra", "--watch", "-o", "out.txt"}, false, {}},
      {{"lumetra", "--watch=yes"}, false, {}},
  };
  for (const OptionCase& c : cases) {
    std::vector<std::string> words = c.words;
    ReportOptions options;
    std::string problem;
    EXPECT_EQ(ParseReportOptions(words, options, problem), c.ok) << c.words.back();
    if (c.ok) {
      EXPECT_EQ(words, c.rest);
    } else {
      EXPECT_FALSE(problem.empty());
    }
  }
  std::vector<std::string> words = {"lumetra", "--format", "json", "--view", "url", "--depth", "2", "--no-remote"};
  ReportOptions options;
  std::string problem;
  ASSERT_TRUE(ParseReportOptions(words, options, problem));
  EXPECT_EQ(options.format, ReportFormat::Json);
  EXPECT_EQ(options.view, NodeField::Url);
  EXPECT_EQ(options.maxDepth.value_or(99), 2u);
  EXPECT_TRUE(options.noRemote);
  EXPECT_FALSE(options.onlyProblems);
  EXPECT_FALSE(options.outputFile);

  words = {"lumetra", "--format", "html", "--only=problems", "-o", "report.html"};
  ASSERT_TRUE(ParseReportOptions(words, options, problem));
  EXPECT_EQ(options.format, ReportFormat::Html);
  EXPECT_TRUE(options.onlyProblems);
  EXPECT_EQ(options.outputFile.value_or(""), "report.html");
}

// --- the program itself -------------------------------------------------------

using ProgramRun = corvane::testing::ProgramResult;

// Lumetra with this process's environment plus `env`.
corvane::testing::ProgramSetup LumetraSetup(const std::vector<std::string>& env,
                                            corvane::testing::Output output = corvane::testing::Output::Pipes) {
  corvane::testing::ProgramSetup setup;
  setup.env = env;
  setup.output = output;
  return setup;
}

// Runs lumetra to its end. The limit only stops a run that hangs.
constexpr std::chrono::seconds kLumetraTimeLimit{120};
ProgramRun Lumetra(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   corvane::testing::Output output = corvane::testing::Output::Pipes) {
  return corvane::testing::RunProgram(LUMETRA_PROGRAM, args, LumetraSetup(env, output), kLumetraTimeLimit);
}

using corvane::testing::Lines;

// A small site with a cycle, a repeated page, a missing page, an image and a
// link to another server, served by the configuration in a private store.
class ReportSite : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane::testing::CreateStoreKey(kLumetraToolKey);
    config_.SetNumber("", "TCP Port", 80);
    config_.SetText("DocMap", "/", (site_ / "docs").string() + "/");
    config_.SetText("TypeMap", ".html", "text/html");
    config_.SetText("TypeMap", ".gif", "image/gif");
    site_.Write("docs/index.html",
                "<title>Home</title><a href='a.html'>A</a><a href='sub/b.html'>B</a>"
                "<a href='missing.html'>gone</a><img src='logo.gif' alt='Logo'>"
                "<a href='http://127.0.0.1:1/far.html'>far</a>");
    site_.Write("docs/a.html", "<title>A page</title><a href='index.html'>home</a><a href='sub/b.html'>B</a>");
    site_.Write("docs/sub/b.html", "<title>B page</title><a href='../a.html'>A</a>");
    site_.Write("docs/logo.gif", "GIF89a");
  }

  // The report switch goes first and the caller's words follow. The program gets its own TMPDIR,
  // so a test can look into temp_ afterwards and blame whatever is left on this run.
  ProgramRun Report(std::vector<std::string> args) {
    args.insert(args.begin(), "--report");
    return Lumetra(args, {"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string()});
  }

  corvane::testing::ServerStore config_{kServerKey};
  // A reference to the path that config_ holds, so config_ has to be declared before it.
  const std::filesystem::path& store_ = config_.file();
  corvane::testing::TempDir site_;
  corvane::testing::TempDir temp_;
};

TEST_F(ReportSite, TextOutlineWalksEveryDocumentOnce) {
  ProgramRun run = Report({"--no-remote", "http://localhost/index.html"});
  EXPECT_EQ(run.exitStatus, kReportFoundBroken) << run.err;
  const std::vector<std::string> expected = {
      "http://localhost/index.html [HTML]",
      "  a.html [HTML]",
      "    index.html [HTML]",  // the root again: a twin, not walked
      "    sub/b.html [HTML]",
      "      ../a.html [HTML]",  // back up the cycle
      "  sub/b.html [HTML]",     // a twin of the one met under a.html
      "  missing.html [HTML] Broken (no file " + (site_ / "docs/missing.html").string() + ")",
      "  logo.gif [Image] Inlined",
      "  http://127.0.0.1:1/far.html [Unknown] External",
  };
  EXPECT_EQ(Lines(run.out), expected);
  // The summary follows on standard error.
  ASSERT_FALSE(Lines(run.err).empty());
  EXPECT_TRUE(Lines(run.err).back().starts_with(
      "lumetra: 4 documents read, 8 links checked (7 local, 1 remote), 1 problem (no_local_file 1) in "))
      << run.err;
}

// The lines a terminal shows of the text: a carriage return goes back to the
// line's start, ESC [ K erases from the cursor on.
std::vector<std::string> TerminalLines(const std::string& text) {
  // Plays the text into lines as a terminal would. With "Parsing", a carriage return, the erase
  // sequence and then "a.html", the line is first filled, then cut to column 0, and ends as
  // "a.html". One empty line is there from the start so that lines.back() is valid at the first
  // character.
  std::vector<std::string> lines{""};
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string& line = lines.back();
    if (text[i] == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (text[i] == '\r') {
      column = 0;
    } else if (text.compare(i, 3, "\x1b[K") == 0) {
      // The column never passes the line's length, since each character written moves it by one
      // and a carriage return sets it to 0. The resize can therefore only shorten the line.
      line.resize(column);
      // Two more characters are skipped here and the third by the loop's own increment.
      i += 2;
    } else {
      // After a carriage return, characters replace the old ones one at a time; what lies beyond
      // them stays visible unless it is erased. A progress text longer than the row written over
      // it would thus show up as a difference.
      if (column < line.size()) line[column] = text[i];
      else line += text[i];
      ++column;
    }
  }
  // A last newline, or a progress line erased at the end, leaves an empty line that Lines would
  // not report; dropping it makes the two comparable.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

TEST_F(ReportSite, AReaderThatGoesAwayEndsTheWalkWithStatusOne) {
  // `lumetra --report | head`: the pipe closes before the rows are written.
  ProgramRun run = Lumetra({"--report", "--no-remote", "http://localhost/index.html"},
                           {"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string()},
                           corvane::testing::Output::ReaderGone);
  // Writing to a closed pipe raises SIGPIPE, which ends a program by default. The run has to end
  // by its own exit instead, or there would be no status or message to check.
  ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exitStatus, kReportOutputFailed);
  EXPECT_NE(run.err.find("lumetra: the report could not be written"), std::string::npos);
}

TEST_F(ReportSite, OnATerminalTheRowsStandClearOfTheProgressLine) {
  const std::vector<std::string> args{"--report", "--no-remote", "http://localhost/index.html"};
  const std::vector<std::string> env{"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string()};
  // Standard output and error on one terminal, as a user starts it.
  std::string shown = Lumetra(args, env, corvane::testing::Output::Terminal).out;
  ASSERT_NE(shown.find("Parsing"), std::string::npos) << "no progress shown: " << shown;
  ProgramRun plain = Lumetra(args, env);
  std::vector<std::string> expected = Lines(plain.out);
  expected.push_back(Lines(plain.err).back());  // the summary, where the progress line was
  EXPECT_EQ(TerminalLines(shown), expected);
}

TEST_F(ReportSite, ViewsDepthAndACleanExit) {
  ProgramRun titles = Report({"--no-remote", "--view", "title", "--depth", "1", "http://localhost/index.html"});
  EXPECT_EQ(Lines(titles.out),
            (std::vector<std::string>{"Home [HTML]", "  A page [HTML]", "  B page [HTML]",
                                      "  [none] [HTML] Broken (no file " + (site_ / "docs/missing.html").string() + ")",
                                      "  [none] [Image] Inlined", "  [none] [Unknown] External"}));
  EXPECT_EQ(titles.exitStatus, kReportFoundBroken);

  ProgramRun clean = Report({"--no-remote", "--view=url", "--depth", "1", "http://localhost/sub/b.html"});
  EXPECT_EQ(clean.exitStatus, kReportClean) << clean.err;
  EXPECT_EQ(Lines(clean.out)[1], "  http://localhost/a.html [HTML]");

  ProgramRun files = Report({"--no-remote", "--view", "filename", "--depth", "0", "http://localhost/index.html"});
  EXPECT_EQ(Lines(files.out), std::vector<std::string>{(site_ / "docs/index.html").string() + " [HTML]"});

  ProgramRun root = Report({"--no-remote", "--depth", "0", "http://localhost/index.html"});
  EXPECT_EQ(Lines(root.out).size(), 1u);
  EXPECT_EQ(root.exitStatus, kReportClean);  // the missing page was not printed
}

TEST_F(ReportSite, JsonHasOneObjectPerNodeWithTheAgreedKeys) {
  ProgramRun run = Report({"--no-remote", "--format", "json", "http://localhost/index.html"});
  EXPECT_EQ(run.exitStatus, kReportFoundBroken) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 9u);
  const QStringList keys = {"column",     "depth",     "diagnostics", "first_column", "first_line", "first_parent",
                            "flags",      "hyperlink", "kind",        "kind_name",    "label",      "line",
                            "local_file", "mime",      "modified",    "parent",       "reason",     "repeat",
                            "size",       "title",     "twin",        "url"};
  std::vector<QJsonObject> nodes;
  for (const std::string& line : lines) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
    QStringList got = doc.object().keys();
    got.sort();
    EXPECT_EQ(got, keys) << line;
    nodes.push_back(doc.object());
  }
  const QJsonObject& root = nodes[0];
  EXPECT_EQ(root["depth"].toInt(), 0);
  EXPECT_EQ(root["title"].toString(), "Home");
  EXPECT_EQ(root["mime"].toString(), "text/html");
  EXPECT_EQ(root["kind_name"].toString(), "HTML");
  EXPECT_EQ(root["local_file"].toString().toStdString(), (site_ / "docs/index.html").string());
  EXPECT_GT(root["size"].toInt(), 0);
  EXPECT_GT(root["modified"].toDouble(), 1e9);
  EXPECT_TRUE(root["label"].isNull());
  EXPECT_FALSE(root["twin"].toBool());
  EXPECT_TRUE(root["diagnostics"].isArray());

  EXPECT_TRUE(root["reason"].isNull());
  EXPECT_TRUE(root["parent"].isNull());
  EXPECT_TRUE(root["line"].isNull());

  EXPECT_TRUE(nodes[2]["twin"].toBool());  // index.html under a.html
  EXPECT_EQ(nodes[2]["title"].toString(), "Home");
  EXPECT_EQ(nodes[2]["parent"].toString(), "http://localhost/a.html");
  EXPECT_EQ(nodes[2]["line"].toInt(), 1);
  EXPECT_EQ(nodes[2]["column"].toInt(), 22);
  EXPECT_TRUE(nodes[2]["first_parent"].isNull());  // the root, met first as the start page
  // sub/b.html under the root repeats the one first met under a.html.
  EXPECT_TRUE(nodes[5]["twin"].toBool());
  EXPECT_EQ(nodes[5]["first_parent"].toString(), "http://localhost/a.html");
  EXPECT_EQ(nodes[5]["first_column"].toInt(), 51);
  const QJsonObject& missing = nodes[6];
  EXPECT_EQ(missing["flags"].toInt(), static_cast<int>(kFlagBroken));
  EXPECT_EQ(missing["label"].toString(), "gone");
  EXPECT_EQ(missing["size"].toInt(), 0);
  EXPECT_EQ(missing["reason"].toObject()["kind"].toString(), "no_local_file");
  EXPECT_EQ(missing["reason"].toObject()["detail"].toString().toStdString(),
            "no file " + (site_ / "docs/missing.html").string());
  EXPECT_FALSE(missing["reason"].toObject().contains("status"));
  EXPECT_EQ(missing["parent"].toString(), "http://localhost/index.html");
  const QJsonObject& logo = nodes[7];
  EXPECT_EQ(logo["kind"].toInt(), 1);
  EXPECT_EQ(logo["flags"].toInt(), static_cast<int>(kFlagInlined));
  EXPECT_EQ(logo["label"].toString(), "Logo");
  EXPECT_EQ(logo["size"].toInt(), 6);
}

// Link forms of real documentation sites: "./" links, a program page reached
// with extra path whose relative links map back to it, a start page whose
// BASE names another server.
class ReportDotSite : public ReportSite {
 protected:
  void SetUp() override {
    // The base fixture creates the tool's key and the first mappings and pages, to which the
    // following lines add.
    ReportSite::SetUp();
    config_.SetText("ConsExeMap", "/cgi-bin/", (site_ / "cgi").string());
    site_.Write("docs/dot/index.html",
                "<a href='./'>up</a><a href='./index.html'>self</a><a href='./page.html'>page</a>"
                "<a href='/cgi-bin/grow.html/a/b.html'>grow</a><a href='..'>parent</a>");
    // The slashes after # and ? must not count as path when a link is resolved. Both core.html
    // links name the same file, the second by another URL, which is what earns it the word Repeat
    // instead of making it a twin.
    site_.Write("docs/dot/page.html",
                "<a href='./page.html'>again</a><a href='../dot/./index.html'>home</a>"
                "<a href='core.html#</directory>'>slash in fragment</a><a href='core.html?next=/x/y'>query</a>");
    site_.Write("docs/dot/core.html", "<title>Core</title>");
    // Reached as /cgi-bin/grow.html/a/b.html, this page turns its link a/b.html into
    // /cgi-bin/grow.html/a/a/b.html, the next time into /a/a/a/b.html, and so on. Each URL is new,
    // so comparing URLs alone would never end the walk; recognising the program file again does.
    site_.Write("cgi/grow.html", "<a href='a/b.html'>deeper</a><a href='c.html'>other</a>");
    site_.Write("docs/based.html", "<base href='http://elsewhere.invalid/docs/'><a href='x.html'>x</a>");
  }
};

TEST_F(ReportDotSite, DotLinksAndProgramPathsEndWithEachDocumentWalkedOnce) {
  ProgramRun run = Report({"--no-remote", "http://localhost/dot/index.html"});
  EXPECT_EQ(run.exitStatus, kReportClean) << run.err;
  const std::vector<std::string> expected = {
      "http://localhost/dot/index.html [HTML]",
      "  ./ [HTML Dir]",
      "  ./index.html [HTML]",  // the page itself: a twin
      "  ./page.html [HTML]",
      "    ./page.html [HTML]",
      "    ../dot/./index.html [HTML]",
      "    core.html#</directory> [HTML]",
      "    core.html?next=/x/y [HTML] Repeat",  // another URL of the document just walked
      "  /cgi-bin/grow.html/a/b.html [HTML] Virtual",
      "    a/b.html [HTML] Virtual Repeat",  // the same program file again
      "    c.html [HTML] Virtual Repeat",
      "  .. [Unknown]",  // the folder above, inside the document root
  };
  EXPECT_EQ(Lines(run.out), expected);

  // Both formats walk the same site, so row i of one is row i of the other, and the JSON key must
  // be true exactly where the text row ends in Repeat.
  ProgramRun json = Report({"--no-remote", "--format", "json", "http://localhost/dot/index.html"});
  std::vector<std::string> rows = Lines(json.out);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(rows[i])).object();
    EXPECT_EQ(row["repeat"].toBool(), expected[i].ends_with(" Repeat")) << rows[i];
  }
}

// The start page stays the local page it was read from: its BASE moves its
// links (and its URL text) elsewhere, not the page.
TEST_F(ReportDotSite, AStartPageWithABaseElsewhereStillHasItsLinksWalked) {
  ProgramRun run = Report({"--no-remote", "http://localhost/based.html"});
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"http://localhost/based.html [HTML]", "  x.html [Unknown] External"}))
      << run.err;
}

// Links as today's pages write them, as servers and browsers read them: a
// protocol-relative style sheet, schemes without a server, a folder link and
// "./" in a subfolder, a relative BASE, a blank inside a link to a file with
// a blank, escaped non-ASCII names of a file and a folder, a missing folder,
// a Latin-1 page whose link holds 0x8E, a query before a fragment and an
// escaped separator.
class ReportPeerSite : public ReportSite {
 protected:
  void SetUp() override {
    ReportSite::SetUp();
    config_.SetText("DirIndex", "IndexDoc", "index.html");
    config_.SetText("TypeMap", ".txt", "text/plain");
    site_.Write("docs/peers/index.html",
                "<title>Peers</title><link rel=stylesheet href='//cdn.invalid/style.css'>"
                "<a href='javascript:void(0)'>js</a><a href='tel:+15550100'>call</a><a href='sub/'>sub</a>"
                "<a href=' a b.html '>blank</a><a href='caf%C3%A9.html'>cafe</a><a href='%C3%84rger/'>folder</a>"
                "<a href='nosuchdir/'>missing</a><a href='latin.html'>latin</a>"
                "<a href='caf%C3%A9.html?x=1#top'>query</a><a href='a%2Fb.html'>slash</a>");
    site_.Write("docs/peers/sub/index.html", "<title>Sub</title><a href='./'>here</a><a href='based.html'>based</a>");
    site_.Write("docs/peers/sub/based.html", "<title>Based</title><base href='inner/'><a href='t.txt'>text</a>");
    site_.Write("docs/peers/sub/inner/t.txt", "t");
    site_.Write("docs/peers/a b.html", "<title>blank</title>");
    site_.Write("docs/peers/caf\xC3\xA9.html", "<title>cafe</title><p id=top>x");
    site_.Write("docs/peers/\xC3\x84rger/index.html", "<title>folder</title>");
    site_.Write("docs/peers/latin.html",
                "<title>latin \xE9</title><a href='\x8E.html'>\x8E\x9D</a><img src='x\x9D.gif' alt='\x8E'>");
    site_.Write("docs/peers/\x8E.html", "x");
    site_.Write("docs/peers/x\x9D.gif", "GIF89a");
  }
};

TEST_F(ReportPeerSite, LinksAreReadAsServersAndBrowsersReadThem) {
  ProgramRun run = Report({"--no-remote", "http://localhost/peers/index.html"});
  EXPECT_EQ(run.exitStatus, kReportFoundBroken) << run.err;
  const std::vector<std::string> expected = {
      "http://localhost/peers/index.html [HTML]",
      "  //cdn.invalid/style.css [Unknown] External",  // another server, by the page's scheme
      "  javascript:void(0) [HTML] External Not Verified (links with the scheme javascript are not checked)",
      "  tel:+15550100 [HTML] External Not Verified (links with the scheme tel are not checked)",
      "  sub/ [HTML]",
      "    ./ [HTML]",  // the folder itself: a twin of sub/
      "    based.html [HTML]",
      "      t.txt [Text]",  // below the BASE, which lies below the page
      "   a b.html  [HTML]",
      "  caf%C3%A9.html [HTML]",
      "  %C3%84rger/ [HTML]",
      "  nosuchdir/ [HTML Dir] Broken (no such folder " + (site_ / "docs/peers/nosuchdir").string() + ")",
      "  latin.html [HTML]",
      "    \x8E.html [HTML]",
      "    x\x9D.gif [Image] Inlined",
      "  caf%C3%A9.html?x=1#top [HTML] Repeat",
      "  a%2Fb.html [HTML] Broken (an escaped separator or NUL in the path /peers/a%2Fb.html)",
  };
  EXPECT_EQ(Lines(run.out), expected);

  ProgramRun json = Report({"--no-remote", "--view", "url", "--format", "json", "http://localhost/peers/index.html"});
  std::map<std::string, QJsonObject> byLink;
  for (const std::string& row : Lines(json.out)) {
    QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(row)).object();
    byLink[object["hyperlink"].toString().toStdString()] = object;
  }
  const std::vector<std::pair<std::string, std::string>> urls = {
      {"//cdn.invalid/style.css", "http://cdn.invalid/style.css"},
      {"./", "http://localhost/peers/sub/"},
      {"t.txt", "http://localhost/peers/sub/inner/t.txt"},
      {" a b.html ", "http://localhost/peers/a%20b.html"},
      {"caf%C3%A9.html?x=1#top", "http://localhost/peers/caf%C3%A9.html?x=1"},
  };
  for (const auto& [link, url] : urls) EXPECT_EQ(byLink[link]["url"].toString().toStdString(), url) << link;
  // The Latin-1 page's bytes stay as written, in the link and in the labels.
  EXPECT_EQ(byLink["\u008e.html"]["label"].toString(), QString::fromUtf8("\u008e\u009d"));
  EXPECT_EQ(byLink["x\u009d.gif"]["label"].toString(), QString::fromUtf8("\u008e"));
  EXPECT_EQ(byLink["\u008e.html"]["flags"].toInt(), 0);
}

// The report of the site configured, from its home page, other servers left
// unchecked: the exit status, then the rows; the whole tree kept or not,
// fragments checked or not.
std::string WalkKeepingOrNot(bool keepWholeTree, ReportFormat format, bool anchors) {
  Session session;
  session.remoteChecking = false;
  ReportOptions options;
  options.format = format;
  options.keepWholeTree = keepWholeTree;
  options.anchors = anchors;
  // Gathering before the root is parsed, as the program does.
  std::unique_ptr<AnchorIndex> index = anchors ? std::make_unique<AnchorIndex>(session) : nullptr;
  std::unique_ptr<CNode> root = CreateRoot(session, std::string("http://localhost/index.html"));
  std::ostringstream out;
  const int status = WalkReport(session, *root, options, out, nullptr, index.get());
  return std::to_string(status) + "\n" + out.str();
}

// Writes a site of the benchmarks' generator into `folder`.
bool GenerateSite(const std::string& shape, int pages, const std::string& folder) {
  // A failure is both recorded and returned: the caller asserts on the result, so no walk is made
  // over a site that was only partly written.
  const std::string script = (corvane::testing::SourceDir() / "bench/gen_site.py").string();
  corvane::testing::ProgramResult run = corvane::testing::RunProgram(
      "/usr/bin/python3", {script, "--shape", shape, "--pages", std::to_string(pages), folder}, "",
      corvane::testing::Input::Pipe, std::chrono::seconds(120));
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return run.exitStatus == 0;
}

// A generated site of pages with links of the usual forms (relative, "./",
// "../", fragments, the page itself, images, missing pages, forms, a BASE
// halfway through a page): the walk that
// lets printed branches go prints exactly what the walk keeping the whole
// tree prints.
TEST(ReportWalk, LettingWalkedBranchesGoChangesNoRow) {
  sitemodel::testing::ServerFixture server;
  server.SetPort(80);
  server.Set("DocMap", "/", server.Path("site") + "/");
  server.Set("DirIndex", "IndexDoc", "index.html");
  server.Set("TypeMap", ".html", "text/html");
  server.Set("TypeMap", ".gif", "image/gif");
  constexpr int kPages = 160;
  std::mt19937 random(19);
  auto page = [](int n) { return "d" + std::to_string(n % 7) + "/p" + std::to_string(n) + ".html"; };
  server.Write("site/logo.gif", "GIF89a");
  std::string home = "<title>Home</title>";
  for (int n = 0; n < 8; ++n) home += "<a href='" + page(n) + "'>start</a>";
  server.Write("site/index.html", home);
  for (int n = 0; n < kPages; ++n) {
    std::string html = "<title>Page " + std::to_string(n) + "</title><img src='../logo.gif' alt='logo'>";
    for (int l = 0; l < 12; ++l) {
      // A BASE halfway moves the later links; a form's method goes with its link.
      if (l == 6 && n % 17 == 0) html += "<base href='http://localhost/d3/'>";
      if (l == 3 && n % 13 == 0) html += "<form action='p5.html' method='post'><input type='submit' value='Go'></form>";
      const int target = static_cast<int>(random() % (kPages + 8));  // some are missing
      switch (random() % 6) {
        case 0: html += "<a href='./p" + std::to_string(target) + ".html'>same folder</a>"; break;
        case 1: html += "<a href='#part" + std::to_string(l) + "'>here</a>"; break;
        case 2: html += "<a href='/" + page(target) + "?from=/" + std::to_string(n) + "'>query</a>"; break;
        case 3: html += "<a href='../index.html'>home</a>"; break;
        default: html += "<a href='../" + page(target) + "#top'>page</a>"; break;
      }
    }
    server.Write("site/" + page(n), html);
  }
  for (ReportFormat format : {ReportFormat::Json, ReportFormat::Text}) {
    const std::string kept = WalkKeepingOrNot(true, format, false);
    EXPECT_GT(Lines(kept).size(), static_cast<std::size_t>(kPages) * 5);
    EXPECT_EQ(WalkKeepingOrNot(false, format, false), kept);
  }
  // Fragments naming no anchor ("#part3") give records of the rows' own,
  // which twins of their nodes must not show.
  const std::string anchored = WalkKeepingOrNot(true, ReportFormat::Json, true);
  EXPECT_NE(anchored.find("no anchor 'part"), std::string::npos);
  EXPECT_EQ(WalkKeepingOrNot(false, ReportFormat::Json, true), anchored);
}

// The generated sites of the benchmarks, small: every page linking every
// other, a chain 2,000 pages deep, a web of random links. Letting printed
// branches go prints what keeping the whole tree prints.
TEST(ReportWalk, LettingWalkedBranchesGoChangesNoRowOnGeneratedSites) {
  struct Site {
    const char* shape;
    int pages;
    std::size_t rows;  // at least
  };
  for (const Site& site : {Site{"all", 200, 40000}, Site{"chain", 2000, 5000}, Site{"web", 1000, 20000}}) {
    SCOPED_TRACE(std::string(site.shape) + " " + std::to_string(site.pages));
    sitemodel::testing::ServerFixture server;
    ASSERT_TRUE(GenerateSite(site.shape, site.pages, server.Path("site")));
    server.SetPort(80);
    server.Set("DocMap", "/", server.Path("site") + "/");
    server.Set("DirIndex", "IndexDoc", "index.html");
    server.Set("TypeMap", ".html", "text/html");
    server.Set("TypeMap", ".png", "image/png");
    const std::string kept = WalkKeepingOrNot(true, ReportFormat::Json, false);
    EXPECT_GT(Lines(kept).size(), site.rows);
    EXPECT_EQ(WalkKeepingOrNot(false, ReportFormat::Json, false), kept);
    EXPECT_EQ(WalkKeepingOrNot(false, ReportFormat::Json, true), WalkKeepingOrNot(true, ReportFormat::Json, true));
  }
}

// Each fatal case ends with status 1 and its reason on standard error. The cases are a start page
// without scheme and host, an -r with no machine after it, a store file that does not exist in a
// fresh folder, and an option without its value. Standard output stays empty for the bad URL, so a
// reader of the rows gets no error text among them.
TEST_F(ReportSite, UninterpretableUrlAndMissingConfigurationAreFatal) {
  ProgramRun url = Report({"docs/index.html"});
  EXPECT_EQ(url.exitStatus, 1);
  EXPECT_EQ(url.err, "Fatal Error: Can't interpret URL\n'docs/index.html'\n");
  EXPECT_EQ(url.out, "");

  ProgramRun noMachine = Report({"http://localhost/", "-r"});
  EXPECT_EQ(noMachine.exitStatus, 1);
  EXPECT_EQ(noMachine.err, "Fatal Error: No remote server registry supplied for -r switch\n");

  corvane::testing::TempDir empty;
  ProgramRun notInstalled = Lumetra({"--report"}, {"CORVANE_REGISTRY=" + (empty / "none.db").string()});
  EXPECT_EQ(notInstalled.exitStatus, 1);
  EXPECT_EQ(notInstalled.err, "Fatal Error: The Corvane server must be installed to create a Web window\n");

  ProgramRun badOption = Report({"--depth"});
  EXPECT_EQ(badOption.exitStatus, 1);
  EXPECT_NE(badOption.err.find("--depth"), std::string::npos);
}

// The display variables are emptied because the program otherwise inherits those of the desktop
// the tests run on, and would open a window. The message must be one line, with nothing on
// standard output.
TEST_F(ReportSite, WithoutReportOrDisplayTheWindowFaceSaysThereIsNoDisplay) {
  ProgramRun run = Lumetra({"http://localhost/index.html"},
                           {"CORVANE_REGISTRY=" + store_.string(), "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Lines(run.err).size(), 1u);
  EXPECT_NE(run.err.find("no display"), std::string::npos);
  EXPECT_EQ(run.out, "");
}

// The window libraries belong to the window face alone: the report face, the
// one CI and cron run, loads none of them on any of its paths, and the
// windows come in a module of their own only when they are wanted.
TEST_F(ReportSite, OnlyTheWindowFaceLoadsTheWindowLibraries) {
  struct Case {
    std::vector<std::string> args;
    int exitStatus;
    bool windows;
  };
  const Case cases[] = {
      {{"--help"}, 0, false},
      {{"--report", "--no-remote", "http://localhost/index.html"}, kReportFoundBroken, false},
      // checks its link to another server (a refused connection) and reads ahead with jobs
      {{"--report", "--format", "json", "--jobs", "2", "http://localhost/index.html"}, kReportFoundBroken, false},
      {{"--report", "--bogus"}, 1, false},
      // no display: the windows are loaded, find none and end
      {{"http://localhost/index.html"}, 1, true},
  };
  for (const Case& c : cases) {
    const std::string line = ::testing::PrintToString(c.args);
    ProgramRun run =
        Lumetra(c.args, {"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string(),
                         corvane::testing::kTraceLoadedLibraries, "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(run.exitStatus, c.exitStatus) << line;
    const std::vector<std::string> libraries = corvane::testing::LoadedLibraries(run.err);
    ASSERT_TRUE(corvane::testing::LoadsLibrary(libraries, "libc.so")) << line << ": the loader named no libraries";
    EXPECT_EQ(corvane::testing::LoadsLibrary(libraries, "libQt"), c.windows) << line;
    EXPECT_EQ(corvane::testing::LoadsLibrary(libraries, "libcorvane_lumetra_window"), c.windows) << line;
  }
}

TEST_F(ReportSite, ReportOptionsWithoutReportAreRefused) {
  ProgramRun run =
      Lumetra({"--format", "json", "http://localhost/index.html"}, {"CORVANE_REGISTRY=" + store_.string()});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Lines(run.err).size(), 1u);
  EXPECT_NE(run.err.find("--report"), std::string::npos);
  EXPECT_EQ(run.out, "");
}

// Help names no store in its environment: it must succeed without a configured server.
TEST_F(ReportSite, HelpExplainsTheFace) {
  ProgramRun run = Lumetra({"--help"}, {});
  EXPECT_EQ(run.exitStatus, 0);
  for (const char* word : {"--format", "--view", "--depth", "--no-remote", "-r MACHINE", "Exit status"}) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  }
}

// One HTTP/1.0 answer on a loopback port, then the server ends by itself.
class OneShotServer {
 public:
  // `connected` runs as the client's connection is taken.
  explicit OneShotServer(std::string answer, std::function<void()> connected = {}) {
    // The listener is bound before the thread starts, so port() is known and a client can connect
    // as soon as the constructor returns.
    listener_ = corvane::testing::BindLoopback(SOCK_STREAM, port_);
    thread_ = std::thread([this, answer = std::move(answer), connected = std::move(connected)] {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 10000) != 1) return;  // bounded: nobody came
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      // Runs before the request is read and the answer sent. The client is thus held waiting until
      // the callback returns, and the callback sees or changes things at a known point of the
      // walk.
      if (connected) connected();
      char buffer[2048];
      std::string request;
      // Reads until the blank line that ends the request head, however it is split between
      // packets. Five seconds of silence or a closed connection end the loop too, so the thread
      // cannot hang here.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd in{connection, POLLIN, 0};
        if (poll(&in, 1, 5000) != 1) break;
        ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      request_ = request;
      // MSG_NOSIGNAL turns a client that has left into an error result; without it SIGPIPE could
      // end the whole test program.
      send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      // The answers give no length, so closing the connection is what tells the client that the
      // body is complete.
      close(connection);
    });
  }
  ~OneShotServer() {
    // The shutdown wakes a thread still waiting for a client, so the join need not last the full
    // ten seconds. The descriptor is closed after the join because the thread uses it until then.
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  // The thread stores the request before it sends the answer, and without a lock. Read it once the
  // client has had its answer.
  const std::string& request() const { return request_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::string request_;
};

// An output that keeps each write apart; readable from another thread.
class WriteRecorder : public std::streambuf {
 public:
  // Returns a copy made under the lock, because the server's thread asks while the walk may be
  // writing.
  std::vector<std::string> Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 protected:
  // Each call becomes one entry, which shows where the output was cut. Accepting the full count
  // tells the stream that all was written.
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    std::lock_guard lock(mutex_);
    writes_.emplace_back(text, static_cast<std::size_t>(count));
    return count;
  }
  // The stream has no buffer of its own, so a character put singly arrives here and is recorded as
  // a write of one character. An end-of-file argument carries no character and is answered with
  // success.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return xsputn(&one, 1) == 1 ? c : traits_type::eof();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> writes_;
};

std::string Joined(const std::vector<std::string>& writes) {
  std::string all;
  for (const std::string& write : writes) all += write;
  return all;
}

TEST(ReportOutput, RowsGoOutWholeAndAreWrittenBeforeTheWalkWaitsOnAnotherServer) {
  sitemodel::testing::ServerFixture server;
  server.SetPort(80);
  server.Set("DocMap", "/", server.Path("site") + "/");
  server.Set("TypeMap", ".html", "text/html");
  WriteRecorder recorder;
  std::ostream out(&recorder);
  std::vector<std::string> writtenWhenConnected;
  OneShotServer far("HTTP/1.0 200 OK\r\nContent-type: text/html\r\n\r\n<title>Far</title>",
                    [&] { writtenWhenConnected = recorder.Writes(); });
  server.Write("site/index.html", "<a href='a.html'>A</a><a href='b.html'>B</a><a href='http://127.0.0.1:" +
                                      std::to_string(far.port()) + "/far.html'>far</a>");
  server.Write("site/a.html", "<title>A</title>");
  server.Write("site/b.html", "<title>B</title>");

  ReportOptions options;
  options.jobs = 1;  // no worker asks the server before the walk comes to it
  Session session;
  std::unique_ptr<CNode> root = CreateRoot(session, std::string("http://localhost/index.html"));
  ASSERT_EQ(WalkReport(session, *root, options, out, nullptr, nullptr), kReportClean);
  const std::string before = "http://localhost/index.html [HTML]\n  a.html [HTML]\n  b.html [HTML]\n";
  EXPECT_EQ(Joined(writtenWhenConnected), before);
  const std::vector<std::string> writes = recorder.Writes();
  EXPECT_EQ(Joined(writes),
            before + "  http://127.0.0.1:" + std::to_string(far.port()) + "/far.html [HTML] External\n");
  for (const std::string& write : writes) EXPECT_TRUE(write.ends_with('\n')) << "a row cut between writes: " << write;
}

TEST(ReportStore, AChangeToTheServersKeysDuringTheWalkCountsForTheLinksAfterIt) {
  sitemodel::testing::ServerFixture server;
  server.SetPort(80);
  server.Set("DocMap", "/", server.Path("site") + "/");
  server.Set("TypeMap", ".html", "text/html");
  // While the walk waits on the other server, another program maps .txt files as
  // HTML, and the answer comes later than the walk's reads of the store may lag.
  OneShotServer far("HTTP/1.0 200 OK\r\nContent-type: text/html\r\n\r\n<title>Far</title>", [] {
    corvane::testing::ProgramResult added = corvane::testing::RunProgram(
        CORVANE_REG_PROGRAM,
        {"add", "HKLM\\" + std::string(kServerKey) + "\\TypeMap", "/v", ".txt", "/d", "text/html"});
    EXPECT_EQ(added.exitStatus, 0) << added.err;
    std::this_thread::sleep_for(reg::kSnapshotAgeLimit * 2);
  });
  server.Write("site/index.html", "<a href='before.txt'>before</a><a href='http://127.0.0.1:" +
                                      std::to_string(far.port()) + "/far.html'>far</a><a href='after.txt'>after</a>");
  server.Write("site/before.txt", "<title>Before</title>");
  server.Write("site/after.txt", "<title>After</title>");

  ReportOptions options;
  options.jobs = 1;
  options.view = NodeField::Title;
  Session session;
  std::unique_ptr<CNode> root = CreateRoot(session, std::string("http://localhost/index.html"));
  std::ostringstream out;
  WalkReport(session, *root, options, out, nullptr, nullptr);
  EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{"[none] [HTML]", "  [none] [Unknown]", "  Far [HTML] External",
                                                        "  After [HTML]"}));
}

// The far page is fetched and read for its title and kind, but its link further.html gets no row:
// two lines are printed, the start page and the far page.
TEST_F(ReportSite, OtherServersPagesAreCheckedButNotFollowed) {
  OneShotServer server(
      "HTTP/1.0 200 OK\r\nContent-type: text/html\r\n\r\n<title>Far away</title><a href='further.html'>on</a>");
  site_.Write("docs/out.html", "<a href='http://127.0.0.1:" + std::to_string(server.port()) + "/far.html'>far</a>");
  ProgramRun run = Report({"--format", "json", "http://localhost/out.html"});
  EXPECT_EQ(run.exitStatus, kReportClean) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  QJsonObject far = QJsonDocument::fromJson(QByteArray::fromStdString(lines[1])).object();
  EXPECT_EQ(far["title"].toString(), "Far away");
  EXPECT_EQ(far["flags"].toInt(), static_cast<int>(kFlagExternal));
  EXPECT_EQ(far["kind_name"].toString(), "HTML");
  EXPECT_NE(server.request().find("GET /far.html HTTP/1.0\r\n"), std::string::npos);
  // The fetched copy went with its node when the program ended.
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path())) << "temporary copies left behind";
}

TEST_F(ReportSite, CtrlCStopsAWalkThatWaitsOnTheNetwork) {
  // A server that takes the connection and never answers: the walk waits on
  // its read until Ctrl-C.
  uint16_t port = 0;
  int listener = corvane::testing::BindLoopback(SOCK_STREAM, port);
  site_.Write("docs/slow.html", "<a href='http://127.0.0.1:" + std::to_string(port) + "/never.html'>never</a>");

  corvane::testing::StartedProgram lumetra(
      LUMETRA_PROGRAM, {"--report", "http://localhost/slow.html"},
      LumetraSetup({"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string()}));

  // Waiting for the connection shows that the walk has reached the network before the signal is
  // sent. A signal sent too early would test a program that is still starting.
  pollfd ready{listener, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 10000), 1) << "lumetra never connected";
  int connection = accept(listener, nullptr, nullptr);
  usleep(300000);  // into the read wait, which starts by clearing any earlier stop request
  lumetra.Signal(SIGINT);
  // At once, as a rule; should the request land before the read wait began
  // (which clears it), the walk still ends when that read gives up.
  ProgramRun run = lumetra.Wait(std::chrono::seconds(15));
  if (run.exitStatus == -1) ADD_FAILURE() << "Ctrl-C did not stop the walk";
  close(connection);
  close(listener);
  // Ctrl-C has to lead to an orderly end with a status of its own, not to the default death by
  // SIGINT.
  ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exitStatus, kReportStopped);
  EXPECT_NE(run.err.find("stopped"), std::string::npos);
}

TEST_F(ReportSite, ARefusedConnectionIsNotVerified) {
  ProgramRun run = Report({"http://localhost/index.html"});
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_FALSE(lines.empty()) << run.err;
  EXPECT_EQ(lines.back(), "  http://127.0.0.1:1/far.html [Unknown] External Not Verified (Connection refused)");
}

TEST_F(ReportSite, APageBeyondTheLargestDocumentSettingIsNotParsed) {
  // The link stands within the first 1000 bytes and the padding takes the page past the limit set
  // below. A single row then shows that the document was left unparsed as a whole, not read up to
  // the limit.
  site_.Write("docs/big.html", "<a href='a.html'>A</a>" + std::string(2000, ' '));
  ASSERT_EQ(reg::SetDword(corvane::testing::CreateStoreKey(kLumetraToolKey), "MaxDocumentSize", 1000), reg::kSuccess);
  ProgramRun run = Report({"--format", "json", "--no-remote", "http://localhost/big.html"});
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
  QJsonObject page = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
  ASSERT_EQ(page["diagnostics"].toArray().size(), 1);
  EXPECT_EQ(page["diagnostics"].toArray()[0].toObject()["message"].toString(), "the document is too large to parse");
}

// An id and an A's name both count as anchors, and #top is accepted although no element bears it.
// The plain guide.html link is a twin of the one with the missing fragment and must not show that
// link's record. A fragment on an image is not checked.
TEST_F(ReportSite, AnchorsChecksEachFragmentAgainstItsDocument) {
  site_.Write("docs/guide.html", "<title>Guide</title><h2 id='maps'>Maps</h2><a name='legend'></a><p>text</p>");
  site_.Write("docs/frag.html",
              "<p id='here'>x</p>"
              "<a href='guide.html#nowhere'>first meeting, missing</a>"
              "<a href='guide.html'>no fragment: a twin of the one above</a>"
              "<a href='guide.html#maps'>an id</a>"
              "<a href='guide.html#legend'>an A's name</a>"
              "<a href='guide.html#top'>the top</a>"
              "<a href='#here'>this page</a>"
              "<a href='#gone'>this page, missing</a>"
              "<a href='logo.gif#part'>not HTML</a>");
  struct Expected {
    const char* hyperlink;
    const char* record;  // "" for none
  };
  const std::string guide = "http://localhost/guide.html";
  const std::vector<Expected> expected = {
      {"http://localhost/frag.html", ""},
      {"guide.html#nowhere", "no anchor 'nowhere' in http://localhost/guide.html"},
      {"guide.html", ""},
      {"guide.html#maps", ""},
      {"guide.html#legend", ""},
      {"guide.html#top", ""},
      {"#here", ""},
      {"#gone", "no anchor 'gone' in http://localhost/frag.html"},
      {"logo.gif#part", ""},
  };
  ProgramRun run = Report({"--anchors", "--format", "json", "--no-remote", "http://localhost/frag.html"});
  EXPECT_EQ(run.exitStatus, kReportFoundBroken) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), expected.size()) << run.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
    SCOPED_TRACE(expected[i].hyperlink);
    EXPECT_EQ(row["hyperlink"].toString().toStdString(), expected[i].hyperlink);
    // All anchor messages of a row are joined before the comparison, so a message given twice
    // fails as surely as a missing one. Other diagnostics of the row are passed over.
    QStringList records;
    for (const QJsonValue& d : row["diagnostics"].toArray()) {
      if (d.toObject()["message"].toString().startsWith("no anchor")) {
        records << d.toObject()["message"].toString();
        EXPECT_EQ(d.toObject()["severity"].toInt(), 2);
      }
    }
    EXPECT_EQ(records.join("|").toStdString(), expected[i].record);
    // A missing anchor makes the run's exit status report a fault while the node itself is not
    // marked Broken: the document is there.
    EXPECT_EQ(row["flags"].toInt() & static_cast<int>(kFlagBroken), 0) << "the flags stay as they are";
  }

  // Without the option nothing is checked, and nothing counts.
  ProgramRun plain = Report({"--no-remote", "http://localhost/frag.html"});
  EXPECT_EQ(plain.exitStatus, kReportClean) << plain.err;
}

TEST_F(ReportSite, AnchorsAreAlsoCheckedInAFetchedPage) {
  sitemodel::testing::TestHttpServer server([](sitemodel::testing::TestConnection& connection) {
    connection.Send("HTTP/1.0 200 OK\r\nContent-type: text/html\r\n\r\n<h2 id='known'>Known</h2>");
  });
  site_.Write("docs/out.html", "<a href='" + server.Url("/far.html#known") + "'>found</a><a href='" +
                                   server.Url("/far.html#unknown") + "'>missing</a>");
  ProgramRun run = Report({"--anchors", "--format", "json", "http://localhost/out.html"});
  EXPECT_EQ(run.exitStatus, kReportFoundBroken) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  // The parser's own diagnostics of the page stay beside the anchor's.
  auto anchorRecords = [](const std::string& line) {
    std::vector<std::string> records;
    for (const QJsonValue& d :
         QJsonDocument::fromJson(QByteArray::fromStdString(line)).object()["diagnostics"].toArray()) {
      std::string message = d.toObject()["message"].toString().toStdString();
      if (message.starts_with("no anchor")) records.push_back(message);
    }
    return records;
  };
  EXPECT_TRUE(anchorRecords(lines[1]).empty());
  EXPECT_EQ(anchorRecords(lines[2]), std::vector<std::string>{"no anchor 'unknown' in " + server.Url("/far.html")});
  EXPECT_EQ(server.Requests().size(), 1u) << "the second link is the first one's twin";
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

// --- other servers that never end, and signals --------------------------------

// The names in a folder.
std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A site of `links` links to one server that answers each request with an
// endless body, checked with a small document limit.
class EndlessLinks : public ReportSite {
 protected:
  void Configure(int links, uint32_t maxDocumentSize) {
    ASSERT_EQ(reg::SetDword(corvane::testing::CreateStoreKey(kLumetraToolKey), "MaxDocumentSize", maxDocumentSize),
              reg::kSuccess);
    std::string page;
    for (int i = 0; i < links; ++i)
      page += "<a href='" + server_.Url("/stream" + std::to_string(i) + ".txt") + "'>s</a>";
    site_.Write("docs/streams.html", page);
  }

  // Copies in the temporary folder right now.
  std::size_t CopiesNow() const {
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(temp_.path(), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      if (it->path().filename().string().starts_with("lm")) ++count;
    }
    return count;
  }

  std::atomic<std::size_t> mostCopiesSeen_{0};
  std::atomic<int> streaming_{0};
  // Paced bodies never reach the document limit while a test looks, so a
  // copy stays open from the first piece until the walk is stopped.
  std::atomic<bool> paced_{false};
  sitemodel::testing::TestHttpServer server_{[this](sitemodel::testing::TestConnection& connection) {
    // Before this answer's copy exists: the copies of the earlier ones.
    mostCopiesSeen_ = std::max<std::size_t>(mostCopiesSeen_, CopiesNow());
    if (!connection.Send("HTTP/1.0 200 OK\r\nContent-type: text/plain\r\n\r\n")) return;
    ++streaming_;
    const std::string piece(16 * 1024, 'x');
    while (connection.Send(piece)) {
      if (paced_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }};
};

// Each body is cut at 256 KB, and twelve requests follow one another. As the server counts the
// copies before it answers, 0 means that the copy of link n was gone when link n + 1 was asked
// for. A cut body does not count as broken.
TEST_F(EndlessLinks, EachCopyGoesAsSoonAsTheWalkIsDoneWithItsNode) {
  constexpr int kLinks = 12;
  Configure(kLinks, 256 * 1024);
  // One job: each link is fetched when the walk reaches it.
  ProgramRun run = Report({"--jobs", "1", "http://localhost/streams.html"});
  EXPECT_EQ(run.exitStatus, kReportClean) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 1u + kLinks);
  EXPECT_EQ(server_.Requests().size(), static_cast<std::size_t>(kLinks));
  EXPECT_EQ(mostCopiesSeen_.load(), 0u) << "earlier copies were still on disk when the next link was fetched";
  EXPECT_EQ(CopiesNow(), 0u);
}

// How long a walk may take to reach the stream, or its copy to appear.
constexpr std::chrono::seconds kReachTheStream{10};

// Starts the walk over endless links with that many jobs and waits until the
// server streams a body and `inBody` holds (by default: at once).
std::unique_ptr<corvane::testing::StartedProgram> StartStreaming(
    const std::vector<std::string>& env, const std::atomic<int>& streaming, const char* jobs = "1",
    const std::function<bool()>& inBody = [] { return true; }) {
  auto lumetra = std::make_unique<corvane::testing::StartedProgram>(
      LUMETRA_PROGRAM, std::vector<std::string>{"--report", "--jobs", jobs, "http://localhost/streams.html"},
      LumetraSetup(env));
  corvane::testing::WaitUntil([&] { return streaming.load() > 0 && inBody(); }, kReachTheStream);
  return lumetra;
}

// How long a signalled walk may take to end before it is killed.
constexpr std::chrono::seconds kEndAfterSignal{10};

TEST_F(EndlessLinks, EveryEndingSignalLeavesNoCopyBehind) {
  Configure(3, 64 << 20);
  const std::vector<std::string> env = {"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string()};
  // SIGQUIT ends a program with a core file: none for these.
  rlimit savedCore{};
  getrlimit(RLIMIT_CORE, &savedCore);
  rlimit noCore = savedCore;
  noCore.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &noCore);
  paced_ = true;
  for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(strsignal(signalNumber));
    streaming_ = 0;
    std::unique_ptr<corvane::testing::StartedProgram> lumetra =
        StartStreaming(env, streaming_, "1", [this] { return CopiesNow() == 1; });
    ASSERT_GT(streaming_.load(), 0) << "the walk never reached the stream";
    EXPECT_EQ(CopiesNow(), 1u);
    lumetra->Signal(signalNumber);
    ProgramRun run = lumetra->Wait(kEndAfterSignal);
    EXPECT_NE(run.exitStatus, -1) << "the signal did not end the walk";
    EXPECT_EQ(run.signal, signalNumber) << "status " << run.exitStatus;
    EXPECT_EQ(CopiesNow(), 0u) << "temporary copies left behind";
  }
  setrlimit(RLIMIT_CORE, &savedCore);
}

TEST_F(EndlessLinks, WithJobsAnEndingSignalLeavesNothingInTheTemporaryFolder) {
  // The bodies stream into the workers' folder ahead of the walk.
  Configure(3, 64 << 20);
  const std::vector<std::string> env = {"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string()};
  const std::set<std::string> before = Entries(temp_.path());
  paced_ = true;
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signalNumber));
    streaming_ = 0;
    std::unique_ptr<corvane::testing::StartedProgram> lumetra =
        StartStreaming(env, streaming_, "4", [&] { return Entries(temp_.path()).size() > before.size(); });
    ASSERT_GT(streaming_.load(), 0) << "the walk never reached the stream";
    EXPECT_GT(Entries(temp_.path()).size(), before.size()) << "no copy under way";
    lumetra->Signal(signalNumber);
    ProgramRun run = lumetra->Wait(kEndAfterSignal);
    ASSERT_NE(run.exitStatus, -1) << "the signal did not end the walk";
    if (signalNumber == SIGINT) {
      EXPECT_EQ(run.exitStatus, kReportStopped);
    } else {
      EXPECT_EQ(run.signal, signalNumber) << "status " << run.exitStatus;
    }
    EXPECT_EQ(Entries(temp_.path()), before) << "copies or the workers' folder left behind";
  }
}

TEST_F(EndlessLinks, CtrlCDuringTheLastNodesBodyStillStopsTheWalk) {
  // One link, read as fast as loopback goes: Ctrl-C comes while its body is
  // read, between the reads, and must still count.
  Configure(1, 64 << 20);
  const std::vector<std::string> env = {"CORVANE_REGISTRY=" + store_.string(), "TMPDIR=" + temp_.path().string()};
  // Where in the read loop the signal lands varies from run to run, so several attempts are made.
  // Since this is the last node, no later link could notice a stop request missed during its body.
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE(attempt);
    streaming_ = 0;
    std::unique_ptr<corvane::testing::StartedProgram> lumetra = StartStreaming(env, streaming_);
    ASSERT_GT(streaming_.load(), 0);
    lumetra->Signal(SIGINT);
    ProgramRun run = lumetra->Wait(kEndAfterSignal);
    EXPECT_NE(run.exitStatus, -1);
    ASSERT_EQ(run.signal, 0) << "status " << run.exitStatus;
    EXPECT_EQ(run.exitStatus, kReportStopped);
    EXPECT_NE(run.err.find("stopped"), std::string::npos);
    EXPECT_EQ(CopiesNow(), 0u);
  }
}

}  // namespace
}  // namespace corvane::browser
