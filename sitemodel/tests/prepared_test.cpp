/*
 * Checks that a document parsed ahead of time, away from its node, leaves the node as a parse in
 * place would. PrepareDocument turns a file and its settings into a PreparedDocument, a
 * PreparedAnswer pairs that with a node, and a PreparedAnswerScope makes it current for
 * ParseDocument to find. The scope must be alive during the parse, and as the answer is moved into
 * it, the outcome is read through scope.answer(). Nodes and anchor indexes are flattened to text
 * for comparison. Other tests cover threads preparing at once, state kept apart by session, and
 * the settings read from the registry.
 */
#include "sitemodel/prepared.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "parser/html_parser.h"
#include "platform/registry.h"
#include "server_fixture.h"
#include "sitemodel/anchors.h"
#include "sitemodel/expand.h"
#include "sitemodel/link_selection.h"
#include "sitemodel/locate.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"

namespace corvane::sitemodel {

using namespace corvane::parser;

namespace {

// Used as the size limit for the pages, in bytes: SetUp stores it as the maximum document size,
// and the oversize and exactly-at-limit pages are built around it.
constexpr uint32_t kSmallestDocument = 2000;

// Null gets a visible text of its own, because building a std::string from a null pointer is
// undefined and because an absent value must not compare equal to an empty one.
std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string("<absent>"); }

// Everything a parse leaves on a node, as one text to compare.
std::string Describe(const CNode& node) {
  std::string out = "url=" + Text(node.url()) + " title=" + Text(node.title()) + "\nerrors:";
  for (const CHTMLerr* e = node.errorList(); e != nullptr; e = e->GetNextError()) {
    // Each record is written as line, severity and message, in list order, so a reordered list
    // counts as a difference too.
    out += " [" + std::to_string(e->GetLine()) + ":" + std::to_string(e->GetSeverity()) + ":" + e->GetMsg() + "]";
  }
  out += "\nchildren:";
  for (const CNode* c = node.firstChild(); c != nullptr; c = c->nextSibling()) {
    // A child whose parent pointer is not this node is marked as stray, so a wrong parent shows up
    // as a difference in the text.
    out += "\n  " + Text(c->hyperlink()) + " | " + Text(c->url()) + " | " + Text(c->label()) + " | " +
           std::to_string(c->flags()) + " | " + Text(c->method()) + (c->parent() == &node ? "" : " | stray");
  }
  return out;
}

// Whether the anchors observer was told, and what: the answers for a few fragments of the page.
std::string AnchorAnswers(const AnchorIndex& index, const CNode& page) {
  std::string out;
  for (const char* fragment : {"#intro", "#named", "#nowhere"}) {
    // The probe is a link to the page with a fragment added. Its address is absolute, so it needs
    // no parent to resolve against, and its kind is set by hand because the probe is not located.
    CNode probe;
    probe.SetHyperlink(std::string(Text(page.url())) + fragment, nullptr);
    probe.SetKind(NodeKind::Html);
    std::optional<std::string> missing = index.MissingAnchor(probe);
    // An empty answer covers both an anchor that exists and a page the index knows nothing about.
    // That is why #nowhere is among the fragments: no page here has that anchor, so a message for
    // it proves that the index was told of the parse.
    out += std::string(fragment) + "=" + (missing ? *missing : "found-or-unknown") + " ";
  }
  return out;
}

// Meant for two preparations of the same unchanged file, where the identity must agree as well as
// the parse results.
bool SamePreparation(const PreparedDocument& a, const PreparedDocument& b) {
  return a.localFile == b.localFile && a.opened == b.opened && a.identity == b.identity &&
         a.diagnostics == b.diagnostics && a.parsed == b.parsed && a.actions == b.actions && a.anchors == b.anchors;
}

class Prepared : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.SetPort(80);
    server_.Set("DocMap", "/", server_.Path("docs") + "/");
    server_.Set("TypeMap", ".html", "text/html");
    reg::SetDword(App().registry.toolKey, kMaxDocumentSizeValue, kSmallestDocument);
  }

  std::string Page(const std::string& name, const std::string& html) { return server_.Write("docs/" + name, html); }

  // A node for the page, located as the walk leaves it before examining it,
  // with a child and a record from an earlier examination.
  std::unique_ptr<CNode> Located(const std::string& name) {
    // The leftover record and child make the parse's treatment of old results visible: a parse
    // that goes ahead has to replace them, while one that cannot open its file leaves them in
    // place.
    auto node = std::make_unique<CNode>();
    node->SetHyperlink("http://localhost/" + name, nullptr);
    Locate(session_, *node);
    node->AppendError(9, kSeverityWarning, "from before");
    AddChild(*node, "before.html", SharedText("earlier"));
    return node;
  }

  testing::ServerFixture server_;
  Session session_;
};

// One row of the table: a name under docs and what is to be found there. Kind defaults to File, so
// ordinary pages need just a name and their bytes.
struct PageCase {
  const char* name;
  std::string html;  // the page's bytes; unused for the kinds without a file
  enum Kind { File, Missing, Pipe, Folder } kind = File;
};

// The sizes matter for two rows. The oversize page has 25 bytes of markup and 2000 of text, 2025
// in all, so it is refused. The exactly-at-limit page has 19 bytes of markup, hence 2000 - 19 =
// 1981 of text and 2000 in all; changing its markup means changing the 19. In the Latin-1 row, a
// hex escape takes in every hex digit after it, so a letter from a to f must not directly follow
// one.
std::vector<PageCase> PageCases() {
  return {
      {"base-midway.html",
       "<html><head><title>Moved</title></head><body><a href='before.html'>one</a>"
       "<base href='http://localhost/other/'><a href='after.html'>two</a><img src='/pic.gif'></body></html>"},
      {"base-in-head.html",
       "<html><head><base href='http://localhost/other/deeper/'></head><body><a href='x.html'>x</a></body></html>"},
      {"form.html",
       "<form action='/cgi-bin/go' method='POST'><input type=submit value='Go'><input type=submit value='No'>"
       "<input type='image' src='press.gif' value='Press'></form><form action='plain'></form>"},
      {"images.html",
       "<p><a href='pic.html'><img src='pic.gif' alt='A picture'></a><img src='map.gif' ismap>"
       "<iframe src='frame.html'></iframe><input type='IMAGE' src='b.gif'></p>"},
      {"title.html", "<title>Split <b>title</b> text</title><title>Second</title><p>x</p>"},
      {"empty-title.html", "<title></title><a href='a.html'></a>"},
      {"other-href.html",
       "<link rel='stylesheet' href='style.css' role='sheet'><area href='area.html'><p id='intro'>"
       "<a name='named' href='#named'>here</a></p>"},
      {"errors.html", "<html><body>\n<foo>x</foo>\n<p><b>open<table><td>cell</i>\n</body></html>"},
      {"oversize.html", "<title>too big</title><p>" + std::string(kSmallestDocument, 'x')},
      {"exactly-at-limit.html", "<title>t</title><p>" + std::string(kSmallestDocument - 19, 'x')},
      {"empty.html", ""},
      {"latin1.html", "<title>Caf\xe9</title><a href='caf\xe9.html'>\xe9t\xe9</a>"},
      {"missing.html", "", PageCase::Missing},
      {"pipe.html", "", PageCase::Pipe},
      {"folder.html", "", PageCase::Folder},
  };
}

// Puts every row of the table on disk before each test, so a test can go through PageCases() and
// ask NodeFor for a node that is ready to parse.
class PreparedPages : public Prepared {
 protected:
  void SetUp() override {
    // The base fixture comes first: it sets the mappings and the size limit that the pages and
    // their nodes rely on.
    Prepared::SetUp();
    for (const PageCase& c : PageCases()) {
      const std::string path = server_.Path("docs/" + std::string(c.name));
      switch (c.kind) {
        case PageCase::File: Page(c.name, c.html); break;
        case PageCase::Missing: break;
        case PageCase::Pipe:
          std::filesystem::create_directories(server_.Path("docs"));
          // Nothing opens this pipe for writing, so a plain blocking open for reading would hang
          // the test instead of failing it.
          ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
          break;
        case PageCase::Folder: std::filesystem::create_directories(path); break;
      }
    }
  }

  // The node for the case; a missing file is named after the node was located.
  std::unique_ptr<CNode> NodeFor(const PageCase& c) {
    // The missing file's node is located through empty.html, which does exist, and then pointed at
    // a path where nothing was written. Its URL therefore still names empty.html.
    auto node = Located(c.kind == PageCase::Missing ? "empty.html" : c.name);
    if (c.kind == PageCase::Missing) node->SetLocalFile(server_.Path("docs/missing.html"));
    if (c.kind != PageCase::File) node->SetKind(NodeKind::Html);  // as the page's name says
    return node;
  }
};

// Runs each page down both roads from equal starting nodes and compares the resulting texts. Each
// road has its own AnchorIndex in its own block, made before the parse so that it hears of it and
// gone before the other road starts.
TEST_F(PreparedPages, APreparedDocumentLeavesTheNodeAsTheParseInPlace) {
  for (const PageCase& c : PageCases()) {
    SCOPED_TRACE(c.name);
    auto inPlace = NodeFor(c);
    ASSERT_EQ(inPlace->kind(), NodeKind::Html);
    std::string anchorsInPlace;
    {
      AnchorIndex index(session_);
      ParseDocument(session_, *inPlace);
      anchorsInPlace = AnchorAnswers(index, *inPlace);
    }

    auto prepared = NodeFor(c);
    ExaminationSettings settings = ReadExaminationSettings(session_);
    // An index is listening, so the prepared document must carry its anchors; without them
    // ParseDocument would parse in place and documentApplied would be false.
    settings.collectAnchors = true;
    std::string anchorsPrepared;
    {
      AnchorIndex index(session_);
      PreparedAnswer answer;
      answer.node = prepared.get();
      answer.document = PrepareDocument(prepared->localFile(), settings);
      PreparedAnswerScope scope(std::move(answer));
      ParseDocument(session_, *prepared);
      // Being taken and being applied are separate results: the missing, pipe and folder rows
      // empty the slot as well, yet documentApplied stays false for them.
      EXPECT_FALSE(scope.answer().document.has_value()) << "the prepared document was not looked at";
      // A file that cannot be opened is left to the parse in place, which does nothing with it.
      EXPECT_EQ(scope.answer().documentApplied, c.kind == PageCase::File);
      anchorsPrepared = AnchorAnswers(index, *prepared);
    }
    EXPECT_EQ(Describe(*prepared), Describe(*inPlace));
    EXPECT_EQ(anchorsPrepared, anchorsInPlace);
  }
}

TEST_F(PreparedPages, WhatTheTableCoversIsWhatItMeans) {
  // The table above compares the two roads; these are the answers both give.
  auto at = [this](const char* name) {
    for (const PageCase& c : PageCases()) {
      if (std::string(c.name) == name) {
        auto node = NodeFor(c);
        ParseDocument(session_, *node);
        return node;
      }
    }
    return std::unique_ptr<CNode>();
  };
  // A link read before the BASE element keeps the address it got from the page itself, so
  // before.html is not moved under /other/.
  auto base = at("base-midway.html");
  ASSERT_NE(base->firstChild(), nullptr);
  EXPECT_EQ(Text(base->firstChild()->url()), "http://localhost/before.html");
  // A refused page still replaces the old results: the fatal record heads the list and the earlier
  // child is gone.
  auto oversize = at("oversize.html");
  ASSERT_NE(oversize->errorList(), nullptr);
  EXPECT_EQ(oversize->errorList()->GetSeverity(), kSeverityFatal);
  EXPECT_EQ(oversize->firstChild(), nullptr);
  // A file that cannot be opened is treated the other way: the earlier record and child both
  // survive.
  auto missing = at("missing.html");
  ASSERT_NE(missing->errorList(), nullptr);
  EXPECT_EQ(std::string(missing->errorList()->GetMsg()), "from before");
  ASSERT_NE(missing->firstChild(), nullptr);
}

// The expected results are prepared on one thread first. The workers then share the files,
// settings and expected results for reading, and each writes to its own element of mismatches, so
// no lock is needed.
TEST_F(PreparedPages, ThreadsPreparingAtOnceGetWhatOneThreadGets) {
  ExaminationSettings settings = ReadExaminationSettings(session_);
  settings.collectAnchors = true;
  std::vector<std::string> files;
  for (const PageCase& c : PageCases()) files.push_back(server_.Path("docs/" + std::string(c.name)));
  // A deep page, parsed on each thread's own parse stack.
  std::string deep = "<html><body>";
  for (int i = 0; i < 1500; ++i) deep += "<div>";
  deep += "<a href='deep.html' id='intro'>deep</a>";
  files.push_back(Page("deep.html", deep));
  files.push_back((corvane::testing::SourceDir() / "sitemodel/tests/fixtures/links.html").string());

  std::vector<PreparedDocument> expected;
  for (const std::string& file : files) expected.push_back(PrepareDocument(file, settings));
  // Without these checks, results that were all empty would agree with each other and prove
  // nothing. The last file is the links.html fixture.
  ASSERT_TRUE(expected.back().parsed);
  ASSERT_FALSE(expected.back().actions.empty());

  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < files.size(); ++k) {
          // Staggers the threads so that different files are being prepared at the same moment,
          // while each round still covers every file once. With 17 files, thread 2 in round 1
          // starts at (0 + 6 + 1) % 17 = 7, which is errors.html.
          std::size_t i = (k + static_cast<std::size_t>(t * 3 + round)) % files.size();
          if (!SamePreparation(PrepareDocument(files[i], settings), expected[i])) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST_F(Prepared, OnlyTheNodeNamedAndTheFileReadTakeThePreparedDocument) {
  Page("other.html", "<title>Other</title><a href='other-link.html'>o</a>");
  const ExaminationSettings settings = ReadExaminationSettings(session_);
  struct Case {
    const char* name;
    bool forAnotherNode;
    const char* preparedFrom;
    bool changedSince;
    const char* title;  // what the node ends with
    bool applied;
  };
  // The title alone cannot tell the first three rows apart, since parsing in place also gives
  // "Then"; documentApplied shows which road was taken.
  const Case cases[] = {
      {"this node, its file", false, "page.html", false, "Then", true},
      {"another node: left in the slot for it", true, "page.html", false, "Then", false},
      {"another file: the node's own is parsed", false, "other.html", false, "Then", false},
      {"the file changed since: parsed as it is now", false, "page.html", true, "Now, and longer", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each row, because the last row changes the page after it has been prepared.
    Page("page.html", "<title>Then</title><a href='then.html'>then</a>");
    auto node = Located("page.html");
    CNode another;
    PreparedAnswer answer;
    answer.node = c.forAnotherNode ? &another : node.get();
    answer.document = PrepareDocument(server_.Path(std::string("docs/") + c.preparedFrom), settings);
    // The order is the point: prepare first, then rewrite. The new page is 9 bytes longer, 56
    // against 47, so the change does not rest on the two writes getting different timestamps.
    if (c.changedSince) Page("page.html", "<title>Now, and longer</title><a href='now.html'>now</a>");
    PreparedAnswerScope scope(std::move(answer));
    ParseDocument(session_, *node);
    EXPECT_EQ(Text(node->title()), c.title);
    // A document meant for another node stays in the slot. One that is for this node is taken out
    // even when it turns out not to fit, as with the other file and the changed file.
    EXPECT_EQ(scope.answer().document.has_value(), c.forAnotherNode);
    EXPECT_EQ(scope.answer().documentApplied, c.applied);
  }
  EXPECT_EQ(CurrentPreparedAnswer(), nullptr);
}

TEST_F(Prepared, TheWalksStepsTakeThePreparedDocumentOnce) {
  Page("walk.html", "<title>Walk</title><a href='a.html'>a</a><a href='b.html'>b</a>");
  auto inPlace = std::make_unique<CNode>();
  inPlace->SetHyperlink("http://localhost/walk.html", nullptr);
  ASSERT_EQ(MakeCurrent(session_, *inPlace), Readiness::Current);

  auto node = std::make_unique<CNode>();
  node->SetHyperlink("http://localhost/walk.html", nullptr);
  PreparedAnswer answer;
  answer.node = node.get();
  // This node has not been located yet, so the path is spelled out; it has to be the one the
  // DocMap entry gives for the URL, or the document would be passed over as another file's.
  answer.document = PrepareDocument(server_.Path("docs/walk.html"), ReadExaminationSettings(session_));
  {
    PreparedAnswerScope scope(std::move(answer));
    EXPECT_EQ(CurrentPreparedAnswer(), &scope.answer());
    ASSERT_EQ(MakeCurrent(session_, *node), Readiness::Current);
    EXPECT_TRUE(scope.answer().documentApplied);
  }
  EXPECT_EQ(CurrentPreparedAnswer(), nullptr);
  EXPECT_TRUE(node->examined());
  EXPECT_EQ(Describe(*node), Describe(*inPlace));
}

TEST_F(Prepared, WithoutItsAnchorsADocumentIsParsedInPlaceForTheAnchorCheck) {
  Page("anchors.html", "<p id='intro'>x</p><a name='named'>n</a>");
  auto node = Located("anchors.html");
  AnchorIndex index(session_);
  PreparedAnswer answer;
  answer.node = node.get();
  answer.document = PrepareDocument(node->localFile(), ReadExaminationSettings(session_));  // anchors not asked for
  ASSERT_FALSE(answer.document->anchors.has_value());
  PreparedAnswerScope scope(std::move(answer));
  ParseDocument(session_, *node);
  EXPECT_FALSE(scope.answer().documentApplied);
  // The message for #nowhere shows that the index heard of the parse, so the page was parsed in
  // place rather than applied without its anchors.
  EXPECT_EQ(AnchorAnswers(index, *node),
            "#intro=found-or-unknown #named=found-or-unknown #nowhere=no anchor 'nowhere' in "
            "http://localhost/anchors.html ");
}

// Two sessions in one process, each with its anchor index: a parse in one
// is told to its own index alone.
TEST_F(Prepared, AnAnchorIndexHearsOnlyTheParsesOfItsOwnSession) {
  Page("anchors.html", "<p id='intro'>x</p><a name='named'>n</a>");
  auto node = Located("anchors.html");
  Session other;
  AnchorIndex index(session_);
  AnchorIndex otherIndex(other);
  // The node was located through session_, but what counts is the session handed to the parse:
  // just the index made for that one learns the page's anchors.
  ParseDocument(other, *node);
  const std::string told =
      "#intro=found-or-unknown #named=found-or-unknown #nowhere=no anchor 'nowhere' in http://localhost/anchors.html ";
  const std::string untold = "#intro=found-or-unknown #named=found-or-unknown #nowhere=found-or-unknown ";
  EXPECT_EQ(AnchorAnswers(otherIndex, *node), told);
  EXPECT_EQ(AnchorAnswers(index, *node), untold);
  ParseDocument(session_, *node);
  EXPECT_EQ(AnchorAnswers(index, *node), told);
}

TEST_F(Prepared, ThePreparationLeavesTheThreadsParserAsItWas) {
  Page("small.html", "<p>x");
  // An unusual limit and a handler of the test's own, so that a preparation that failed to put
  // either back would be noticed.
  HTMLSetMaxDocumentBytes(12345);
  HTMLErrorHandler mine = [](error*) { return 1; };
  HTMLErrorHandler previous = HTMLSetErrorHand(mine);
  ExaminationSettings settings;
  // The page "<p>x" is 4 bytes, one more than this limit, so the preparation takes the refusal
  // path and must restore the parser's state from there.
  settings.maxDocumentBytes = 3;  // the page is refused under it
  PreparedDocument document = PrepareDocument(server_.Path("docs/small.html"), settings);
  EXPECT_FALSE(document.parsed);
  ASSERT_EQ(document.diagnostics.size(), 1u);
  EXPECT_EQ(document.diagnostics[0].severity, kSeverityFatal);
  EXPECT_EQ(HTMLMaxDocumentBytes(), 12345u);
  EXPECT_EQ(HTMLKeptParseBytes(), std::size_t{8} << 20);
  // Setting a handler returns the one it replaces, so this line checks that the test's handler was
  // still installed and puts the earlier one back at the same time.
  EXPECT_EQ(HTMLSetErrorHand(previous), mine);
  HTMLSetMaxDocumentBytes(0);
}

// A plain test rather than one on the Prepared fixture, whose SetUp stores a document limit and
// would hide the default.
TEST(ReadExaminationSettings, TakesTheToolKeysValuesOrTheirDefaults) {
  testing::ServerFixture server;
  Session session_;
  ExaminationSettings defaults = ReadExaminationSettings(session_);
  EXPECT_EQ(defaults.maxDocumentBytes, kDefaultMaxDocumentSize);
  EXPECT_EQ(defaults.remoteTimeLimitSeconds, 60u);
  EXPECT_TRUE(defaults.checkSecureLinks);
  // One byte more than the document limit, so with a limit of 5000 it is 5001, as checked at the
  // end. The sum is done in 64 bits.
  EXPECT_EQ(defaults.storedBodyLimit, int64_t{kDefaultMaxDocumentSize} + 1);
  EXPECT_FALSE(defaults.collectAnchors);

  reg::SetDword(App().registry.toolKey, kMaxDocumentSizeValue, 5000);
  reg::SetDword(App().registry.toolKey, "RemoteTimeLimit", 0);
  reg::SetDword(App().registry.toolKey, "CheckSecureLinks", 0);
  // The same session is read again and gives the new values, so the first reading is not held on
  // to. A time limit of 0 comes back as 0 and is not replaced by the default of 60.
  ExaminationSettings set = ReadExaminationSettings(session_);
  EXPECT_EQ(set.maxDocumentBytes, 5000u);
  EXPECT_EQ(set.remoteTimeLimitSeconds, 0u);
  EXPECT_FALSE(set.checkSecureLinks);

  // What the report's options put in place of the key's values holds for
  // their session alone.
  Session overridden;
  overridden.remoteOverride.userAgent = "Run-Agent/2";
  overridden.linkOverride.exclude = std::vector<std::string>{"/private/"};
  EXPECT_EQ(ReadExaminationSettings(overridden).remote.userAgent, "Run-Agent/2");
  EXPECT_NE(ReadExaminationSettings(session_).remote.userAgent, "Run-Agent/2");
  // The same address is excluded in one session and not in the other, and a public address stays
  // allowed, so the override neither leaks out nor excludes everything.
  EXPECT_TRUE(LinkExcluded(overridden, std::string_view("http://localhost/private/a.html")));
  EXPECT_FALSE(LinkExcluded(session_, std::string_view("http://localhost/private/a.html")));
  EXPECT_FALSE(LinkExcluded(overridden, std::string_view("http://localhost/public/a.html")));
  EXPECT_EQ(set.storedBodyLimit, 5001);
}

}  // namespace
}  // namespace corvane::sitemodel
