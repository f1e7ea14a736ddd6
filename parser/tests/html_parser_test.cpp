/*
 * Drives the parser through its public calls and checks trees, diagnostics, limits and behaviour
 * across threads. Helpers point g_seen at a vector and install Collect before a parse, then undo
 * both, so that each parse's diagnostics land in a list of its own. Tree walks keep their pending
 * blocks in a vector, so a deep tree cannot exhaust the test's own stack. The handler and the size
 * limit outlast a single test on the main thread, which is why tests that change them put back
 * null and the default at the end.
 */
#include "parser/html_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "parser/nesting_guard.h"
#include "platform/testsupport/test_support.h"

namespace corvane::parser {
namespace {

// Holds its own copy of the message, since the handler's text does not outlive the call. Equality
// over all three fields lets whole lists be compared in the thread tests.
struct Seen {
  int line;
  int severity;
  std::string message;
  bool operator==(const Seen&) const = default;
};

// Each thread gathers its own parses' diagnostics.
thread_local std::vector<Seen>* g_seen = nullptr;

// Does not check g_seen, so a parse that reports anything while this handler is installed needs a
// vector there first.
int Collect(error* record) {
  g_seen->push_back({record->line, record->severity, record->message ? record->message : ""});
  return 1;
}

// One parse of a file through the component, as Lumetra and Kestrin do it,
// with the diagnostics gathered.
class ParsedFile {
 public:
  // A file that cannot be opened is still passed on, as null, through the full Begin, Do, End
  // sequence; the missing-file test depends on that. The stream is closed here once End has
  // returned, because the parser leaves it to the caller.
  explicit ParsedFile(const std::string& path) {
    g_seen = &diagnostics;
    previous_ = HTMLSetErrorHand(Collect);
    std::FILE* file = std::fopen(path.c_str(), "r");
    opened = file != nullptr;
    HTMLParseBegin();
    HTMLParseDo(file);
    root = HTMLParseEnd();
    if (file) std::fclose(file);
    HTMLSetErrorHand(previous_);
    g_seen = nullptr;
  }
  // root is null for a missing or refused document, so HTMLFreeTree has to accept null.
  ~ParsedFile() { HTMLFreeTree(root); }

  bool opened = false;
  block* root = nullptr;
  std::vector<Seen> diagnostics;

 private:
  HTMLErrorHandler previous_ = nullptr;
};

std::string Fixture(const char* name) { return (testing::SourceDir() / "parser/tests/fixtures" / name).string(); }

// Blocks in document order, depth first, without recursion.
std::vector<const block*> Flatten(const block* root) {
  std::vector<const block*> out;
  std::vector<const block*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    const block* current = pending.back();
    pending.pop_back();
    out.push_back(current);
    // The sibling is pushed before the child, so the child is popped first: for a holding b,
    // followed by c, the order is a, b, c.
    if (current->next) pending.push_back(current->next);
    if (current->child) pending.push_back(current->child);
  }
  return out;
}

// A null root flattens to an empty list and gives null, so callers may pass a failed parse and
// assert on the result alone.
const block* FirstOfType(const block* root, int type) {
  for (const block* b : Flatten(root))
    if (b->blockClass == kBlockElement && b->type == type) return b;
  return nullptr;
}

// Starts at the first child, not at the element, because Flatten follows siblings too and would
// otherwise gather the text after the element.
std::string TextInside(const block* element) {
  std::string text;
  for (const block* b : Flatten(element->child))
    if (b->blockClass == kBlockText) text += b->text;
  return text;
}

// Gives order, names, type numbers and text, but neither nesting nor attributes: a b inside a p
// and a b after an empty p both read "p:36 b:2 T(x)".
std::string Dump(const block* root) {
  std::string out;
  for (const block* b : Flatten(root)) {
    if (b->blockClass == kBlockText) out += "T(" + std::string(b->text) + ")";
    else out += std::string(b->name) + ":" + std::to_string(b->type) + " ";
  }
  return out;
}

TEST(HtmlParser, ElementsGetTheirTypeNumbersAndTextKeepsTheDocumentsOwnBytes) {
  ParsedFile parsed(Fixture("links.html"));
  ASSERT_TRUE(parsed.opened);
  ASSERT_NE(parsed.root, nullptr);
  EXPECT_EQ(parsed.root->type, kTypeHtml);
  // Five different tags share 29, the number for embedded resources. The accented letters stay
  // single bytes (\xe9, \xef); a conversion to UTF-8 would have made \xe9 into \xc3\xa9.
  EXPECT_EQ(Dump(parsed.root),
            "html:23 head:21 title:42 T(Corvane)body:5 b:2 T(test)T( page)base:3 h3:17 T(12 March)dl:11 dt:12 "
            "a:0 strong:40 T(News)T( & notes)dd:9 T(An item.)img:25 T( )embed:29 T( )iframe:29 T( )video:29 "
            "T( )audio:29 T( )script:29 form:14 input:26 T( )input:26 p:36 T(caf\xe9 na\xefve)p:36 "
            "T(8-bit: caf\xe9)");
}

TEST(HtmlParser, AUtf8PageKeepsItsBytesAndEntitiesBecomeUtf8) {
  ParsedFile parsed(Fixture("utf8.html"));
  ASSERT_NE(parsed.root, nullptr);
  const block* title = FirstOfType(parsed.root, kTypeTitle);
  ASSERT_NE(title, nullptr);
  // In UTF-8 \xc3\xa9 is an accented e and \xe2\x82\xac the euro sign; a Latin-1 result could not
  // hold the latter at all.
  EXPECT_EQ(TextInside(title), "Caf\xc3\xa9 \xe2\x82\xac");
  const block* anchor = FirstOfType(parsed.root, kTypeA);
  ASSERT_NE(anchor, nullptr);
  EXPECT_STREQ(HTMLGetAttr(anchor, "href"), "r\xc3\xa9sum\xc3\xa9.html");
  EXPECT_EQ(TextInside(anchor), "R\xc3\xa9sum\xc3\xa9");
}

TEST(HtmlParser, AttributesAreFoundWithoutRegardToCase) {
  ParsedFile parsed(Fixture("utf8.html"));
  const block* anchor = FirstOfType(parsed.root, kTypeA);
  const block* input = FirstOfType(parsed.root, kTypeInput);
  ASSERT_NE(anchor, nullptr);
  ASSERT_NE(input, nullptr);
  struct Case {
    const block* element;
    const char* name;
    const char* value;  // null: absent
  };
  // Keeps "" and null apart: an attribute written without a value gives "", an absent one gives
  // null, and so does a null element.
  const Case cases[] = {
      {anchor, "href", "r\xc3\xa9sum\xc3\xa9.html"},
      {anchor, "HREF", "r\xc3\xa9sum\xc3\xa9.html"},
      {anchor, "title", "<tip>"},
      {anchor, "download", ""},  // written without a value
      {anchor, "src", nullptr},
      {input, "ChEcKeD", ""},
      {input, "type", "checkbox"},
      {input, "name", "c"},
      {nullptr, "href", nullptr},
  };
  for (const Case& c : cases) {
    const char* value = HTMLGetAttr(c.element, c.name);
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr) << c.name;
    } else {
      ASSERT_NE(value, nullptr) << c.name;
      EXPECT_STREQ(value, c.value) << c.name;
    }
  }
  // Kestrin finds the anchor's link by its number.
  ASSERT_NE(anchor->attrs, nullptr);
  const attribute* href = anchor->attrs;
  while (href != nullptr && href->number != kAttrHref) href = href->next;
  ASSERT_NE(href, nullptr);
  // Compares with the literal 8 as well as the enumerator: if kAttrHref were renumbered, the
  // search above would still succeed and hide the change from callers that rely on 8.
  EXPECT_EQ(href->number, 8);
  EXPECT_STREQ(href->value, "r\xc3\xa9sum\xc3\xa9.html");
}

TEST(HtmlParser, DiagnosticsCarryLineAndSeverity) {
  ParsedFile parsed(Fixture("diagnostics.html"));
  ASSERT_NE(parsed.root, nullptr);
  // Looks for one matching record among all of them, by a part of its message, so further
  // diagnostics on the same line do not matter.
  auto has = [&](int line, int severity, const std::string& words) {
    for (const Seen& seen : parsed.diagnostics)
      if (seen.line == line && seen.severity == severity && seen.message.find(words) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(1, kSeverityWarning, "DOCTYPE"));
  EXPECT_TRUE(has(2, kSeverityError, "<foo> is not recognized"));
  EXPECT_TRUE(has(3, kSeverityInfo, "missing quote marks"));
  // A tree came back, so no record may be fatal: the range allowed is 0 to 2.
  for (const Seen& seen : parsed.diagnostics) {
    EXPECT_GE(seen.severity, kSeverityInfo);
    EXPECT_LE(seen.severity, kSeverityError);
  }
}

TEST(HtmlParser, AttributeValuesKeepTheirLetterCase) {
  // A form's method goes on the request line as written, and links are case-sensitive.
  const char text[] =
      "<html><body><form method=\"POST\" action=\"/CGI-BIN/Mail.sh\">"
      "<input type=\"SUBMIT\" value=\"Send\"></form><a href=\"Docs/Index.HTML\">x</a></body></html>";
  // The length leaves out the literal's terminating NUL, which would otherwise be parsed as a byte
  // of the page.
  block* root = HTMLParseText(text, sizeof text - 1);
  ASSERT_NE(root, nullptr);
  const block* form = FirstOfType(root, kTypeForm);
  const block* input = FirstOfType(root, kTypeInput);
  const block* anchor = FirstOfType(root, kTypeA);
  ASSERT_NE(form, nullptr);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(anchor, nullptr);
  EXPECT_STREQ(HTMLGetAttr(form, "method"), "POST");
  EXPECT_STREQ(HTMLGetAttr(form, "action"), "/CGI-BIN/Mail.sh");
  EXPECT_STREQ(HTMLGetAttr(input, "type"), "SUBMIT");
  EXPECT_STREQ(HTMLGetAttr(anchor, "href"), "Docs/Index.HTML");
  HTMLFreeTree(root);
}

TEST(HtmlParser, TheHandlerIsReplaceable) {
  // Expects null, so it fails if an earlier test on this thread left its handler installed. No
  // parse runs while Collect is in place here, which is why g_seen may stay null.
  EXPECT_EQ(HTMLSetErrorHand(Collect), nullptr);
  EXPECT_EQ(HTMLSetErrorHand(nullptr), &Collect);
  // Without a handler diagnostics are dropped and the parse still works.
  const char text[] = "<p><foo>x";
  block* root = HTMLParseText(text, sizeof text - 1);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->type, kTypeHtml);
  HTMLFreeTree(root);
}

TEST(HtmlParser, EmptyBinaryAndUnreadableInputs) {
  testing::TempDir dir;
  std::string binary;
  // The fixed seed gives the same 20000 bytes on each run, so a failure can be repeated.
  std::mt19937 random(11);
  for (int i = 0; i < 20000; ++i) binary.push_back(static_cast<char>(random() & 0xFF));
  // The explicit length keeps the NULs, at which a plain C string would stop: two before the
  // 10-character tag plus the literal's own terminator make 13.
  binary.insert(100, std::string("\0\0<a href=x>", 13));
  dir.Write("empty.html", "");
  dir.Write("binary.bin", binary);

  {
    ParsedFile empty((dir / "empty.html").string());
    // An empty page is an empty document: its skeleton, no text, no links.
    ASSERT_NE(empty.root, nullptr);
    EXPECT_EQ(empty.root->type, kTypeHtml);
    for (const block* b : Flatten(empty.root)) EXPECT_NE(b->blockClass, kBlockText);
  }
  {
    ParsedFile parsed((dir / "binary.bin").string());
    ASSERT_NE(parsed.root, nullptr);
    EXPECT_FALSE(parsed.diagnostics.empty());
    // The bytes after a NUL are still read: the anchor is there.
    const block* anchor = FirstOfType(parsed.root, kTypeA);
    ASSERT_NE(anchor, nullptr);
    EXPECT_STREQ(HTMLGetAttr(anchor, "href"), "x");
  }
  {
    ParsedFile missing((dir / "no-such-file.html").string());
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.root, nullptr);
    // An unreadable file is reported once, as fatal, and not as an empty page, which would have
    // given a tree.
    ASSERT_EQ(missing.diagnostics.size(), 1u);
    EXPECT_EQ(missing.diagnostics[0].severity, kSeverityFatal);
  }
}

TEST(HtmlParser, EveryAttributeHasANameAndAValue) {
  // An attribute made of stray bytes, which tidy keeps without a name.
  const char page[] = "\xf0<\x80\xf0\x84\xd4<A\x8a\xd4\xd4<?A<<<u";
  block* root = HTMLParseText(page, sizeof page - 1);
  // root is not asserted by itself: were it null, the search would give null and the next check
  // would stop the test.
  const block* anchor = FirstOfType(root, kTypeA);
  ASSERT_NE(anchor, nullptr);
  ASSERT_NE(anchor->attrs, nullptr);
  for (const attribute* attr = anchor->attrs; attr != nullptr; attr = attr->next) {
    ASSERT_NE(attr->name, nullptr);
    ASSERT_NE(attr->value, nullptr);
  }
  HTMLFreeTree(root);
}

// Parses whatever the stream holds, as Lumetra and Kestrin do with a file.
block* ParseStream(std::FILE* file, std::vector<Seen>& seen) {
  g_seen = &seen;
  HTMLSetErrorHand(Collect);
  HTMLParseBegin();
  HTMLParseDo(file);
  block* root = HTMLParseEnd();
  // Leaves no handler installed instead of restoring a former one. The caller still has to close
  // the stream and free the tree.
  HTMLSetErrorHand(nullptr);
  g_seen = nullptr;
  return root;
}

TEST(HtmlParser, StreamsThatAreNotPlainFilesAndFilesTooLargeToParse) {
  {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const char page[] = "<title>piped</title>";
    // The 20 bytes fit in the pipe's buffer, so the write finishes although nobody is reading yet.
    ASSERT_EQ(write(ends[1], page, sizeof page - 1), static_cast<ssize_t>(sizeof page - 1));
    // Without this close the reader would never meet the end of the input, and a parse that reads
    // the stream whole would block.
    close(ends[1]);
    std::FILE* file = fdopen(ends[0], "r");
    std::vector<Seen> seen;
    block* root = ParseStream(file, seen);
    std::fclose(file);
    const block* title = FirstOfType(root, kTypeTitle);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(TextInside(title), "piped");
    HTMLFreeTree(root);
  }
  {
    // Sparse: the size is there without the disk space.
    testing::TempDir dir;
    std::filesystem::path huge = dir.Write("huge.html", "<p>");
    // 268,435,457 bytes, one more than the ceiling, and so beyond the default limit of 64 MiB too.
    // The single diagnostic expected below must be the refusal.
    std::filesystem::resize_file(huge, kMaxDocumentBytes + 1);
    std::FILE* file = std::fopen(huge.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<Seen> seen;
    EXPECT_EQ(ParseStream(file, seen), nullptr);
    std::fclose(file);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].severity, kSeverityFatal);
    EXPECT_NE(seen[0].message.find("too large"), std::string::npos);
  }
}

TEST(HtmlParser, ReadsFromTheFilesCurrentPosition) {
  testing::TempDir dir;
  dir.Write("page.html", "skipped<title>Kept</title>");
  g_seen = nullptr;
  HTMLSetErrorHand(nullptr);
  std::FILE* file = std::fopen((dir / "page.html").c_str(), "r");
  ASSERT_NE(file, nullptr);
  // 7 is the length of "skipped", so the parse should start exactly at the title's '<'.
  ASSERT_EQ(std::fseek(file, 7, SEEK_SET), 0);
  HTMLParseBegin();
  HTMLParseDo(file);
  block* root = HTMLParseEnd();
  std::fclose(file);
  const block* title = FirstOfType(root, kTypeTitle);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(TextInside(title), "Kept");
  EXPECT_EQ(TextInside(root).find("skipped"), std::string::npos);
  HTMLFreeTree(root);
}

// The root counts as level 1 and siblings share a level: html holding body holding p gives 3, and
// a null root gives 0.
std::size_t Depth(const block* root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const block*, std::size_t>> pending;
  if (root) pending.push_back({root, 1});
  while (!pending.empty()) {
    auto [current, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (current->next) pending.push_back({current->next, depth});
    if (current->child) pending.push_back({current->child, depth + 1});
  }
  return deepest;
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(HtmlParser, DeepNestingParsesUpToTheLimitAndIsRefusedBeyondIt) {
  struct Case {
    const char* name;
    std::string page;
    std::size_t minDepth;  // 0: refused
  };
  // The estimate for 5000 divs is 5002 with html and body, past the 1000 levels meant for the
  // caller's own stack. Each "<table><td>" counts once, since td is among the names that never
  // nest, so 9990 repeats stay under the limit of 10000 and yet give at least 29,970 real levels.
  // The last page, at 10001, is refused by a single level.
  const Case cases[] = {
      {"5000 divs", "<html><body>" + Repeat("<div>", 5000) + "deep", 5000},
      // Tidy adds a body, a row and a cell to every table: three levels per
      // estimated one, all on the parse's stack.
      {"nested tables", Repeat("<table><td>", kMaxNestingDepth - 10), 3 * (kMaxNestingDepth - 10)},
      {"100,000 divs", "<html><body>" + Repeat("<div>", 100000) + "deep", 0},
      {"just past the limit", Repeat("<b>", kMaxNestingDepth + 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Seen> seen;
    g_seen = &seen;
    HTMLSetErrorHand(Collect);
    block* root = HTMLParseText(c.page.data(), c.page.size());
    HTMLSetErrorHand(nullptr);
    g_seen = nullptr;
    if (c.minDepth == 0) {
      EXPECT_EQ(root, nullptr);
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].severity, kSeverityFatal);
      EXPECT_NE(seen[0].message.find("nested too deeply"), std::string::npos);
    } else {
      ASSERT_NE(root, nullptr);
      // A lower bound, because elements that tidy adds around the content deepen the tree further.
      EXPECT_GE(Depth(root), c.minDepth);
    }
    HTMLFreeTree(root);
  }
}

TEST(HtmlParser, FreeingAVeryDeepTreeNeedsNoDeepStack) {
  // Built by hand, deeper than any parse gives, with siblings and attributes.
  block* root = nullptr;
  block** slot = &root;
  // Makes 200000 levels of two blocks each, an element and an empty sibling. The attribute's value
  // comes from malloc because HTMLFreeTree releases the texts of a hand-built tree that way.
  for (int i = 0; i < 200000; ++i) {
    auto* element = new block;
    element->attrs = new attribute;
    element->attrs->value = static_cast<char*>(std::malloc(1));
    element->attrs->value[0] = '\0';
    element->next = new block;
    *slot = element;
    // slot now addresses the new element's child pointer, so the next round hangs its element one
    // level deeper without walking down from the root.
    slot = &element->child;
  }
  // A 64 KiB stack: freeing one level per call frame would overrun it.
  bool freed = false;
  ASSERT_TRUE(RunWithStack(64 * 1024, [&] {
    HTMLFreeTree(root);
    freed = true;
  }));
  EXPECT_TRUE(freed);
}

TEST(CHTMLerr, ChainsCopyAndFree) {
  auto* head = new CHTMLerr;
  head->SetMessage("first");
  head->SetLine(3);
  head->SetSeverity(kSeverityWarning);
  auto* second = new CHTMLerr;
  second->SetMessage("second");
  second->SetLine(9);
  second->SetSeverity(kSeverityError);
  // head owns second from here on, so deleting head below frees both, and a separate delete of
  // second would free it twice.
  head->SetNextError(second);

  CHTMLerr* copy = head->Dup();
  // Changed after the copy was made: the copy still reads "second" below, which shows that Dup
  // duplicates the text and does not share the pointer.
  second->SetMessage("changed");
  delete head;  // frees the original chain, not the copy

  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetMsg(), "first");
  EXPECT_EQ(copy->GetLine(), 3);
  EXPECT_EQ(copy->GetSeverity(), kSeverityWarning);
  ASSERT_NE(copy->GetNextError(), nullptr);
  EXPECT_STREQ(copy->GetNextError()->GetMsg(), "second");
  EXPECT_EQ(copy->GetNextError()->GetLine(), 9);
  EXPECT_EQ(copy->GetNextError()->GetNextError(), nullptr);
  delete copy;

  CHTMLerr blank;
  EXPECT_STREQ(blank.GetMsg(), "");
  // Clearing the message with null is allowed, and GetMsg still gives "" and not null.
  blank.SetMessage(nullptr);
  EXPECT_STREQ(blank.GetMsg(), "");
}

TEST(CHTMLerr, AVeryLongChainIsCopiedAndFreedIteratively) {
  auto* head = new CHTMLerr;
  CHTMLerr* tail = head;
  for (int i = 1; i < 200000; ++i) {
    auto* next = new CHTMLerr;
    next->SetLine(i);
    tail->SetNextError(next);
    tail = next;
  }
  CHTMLerr* copy = head->Dup();
  int count = 0;
  int lastLine = -1;
  for (const CHTMLerr* record = copy; record != nullptr; record = record->GetNextError()) {
    ++count;
    lastLine = record->GetLine();
  }
  EXPECT_EQ(count, 200000);
  EXPECT_EQ(lastLine, 199999);
  delete head;
  delete copy;
}

}  // namespace
}  // namespace corvane::parser

namespace corvane::parser {
namespace {

std::size_t CountBlocks(const block* root) {
  std::size_t count = 0;
  std::vector<const block*> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    const block* b = pending.back();
    pending.pop_back();
    ++count;
    if (b->next != nullptr) pending.push_back(b->next);
    if (b->child != nullptr) pending.push_back(b->child);
  }
  return count;
}

// Parses the text and answers the tree (to free) and its diagnostics.
block* ParseCollecting(const std::string& page, std::vector<Seen>& seen) {
  g_seen = &seen;
  HTMLSetErrorHand(Collect);
  block* root = HTMLParseText(page.data(), page.size());
  HTMLSetErrorHand(nullptr);
  g_seen = nullptr;
  return root;
}

TEST(DocumentLimit, TheLargestDocumentIsASettingBelowTheCeiling) {
  // The markup before the filler is 19 characters (7 + 1 + 8 + 3), so 981 x's bring the page to
  // 1000 bytes.
  const std::string page = "<title>t</title><p>" + std::string(1000 - 19, 'x');
  ASSERT_EQ(page.size(), 1000u);
  HTMLSetMaxDocumentBytes(page.size());
  std::vector<Seen> seen;
  block* root = ParseCollecting(page, seen);
  EXPECT_NE(root, nullptr) << "a page of exactly the limit is parsed";
  HTMLFreeTree(root);

  seen.clear();
  const std::string longer = page + "y";
  // The limit is inclusive: 1000 bytes gave a tree above, and 1001 give one fatal diagnostic and
  // none.
  EXPECT_EQ(ParseCollecting(longer, seen), nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].severity, kSeverityFatal);
  EXPECT_NE(seen[0].message.find("too large"), std::string::npos);

  // The same limit for a file, which is not read past it.
  testing::TempDir dir;
  // The limit of 1000 is still in force here, and must stay so until this parse is done.
  ParsedFile file(dir.Write("longer.html", longer).string());
  EXPECT_EQ(file.root, nullptr);
  ASSERT_EQ(file.diagnostics.size(), 1u);
  EXPECT_NE(file.diagnostics[0].message.find("too large"), std::string::npos);

  HTMLSetMaxDocumentBytes(0);
  EXPECT_EQ(HTMLMaxDocumentBytes(), kDefaultMaxDocumentBytes);
  // 2^40 lies far above the ceiling and is cut to 268,435,456 without an error, so a caller learns
  // the value in force by asking for it.
  HTMLSetMaxDocumentBytes(std::size_t{1} << 40);
  EXPECT_EQ(HTMLMaxDocumentBytes(), kMaxDocumentBytes);
  HTMLSetMaxDocumentBytes(kDefaultMaxDocumentBytes);
}

TEST(DocumentLimit, AnEstimateThatErrsHighKeepsTheParseWithinItsMemory) {
  // The estimate is never below the blocks tidy really makes.
  for (const char* name : {"diagnostics.html", "links.html", "utf8.html"}) {
    SCOPED_TRACE(name);
    std::string page = testing::ReadFile(Fixture(name));
    ParsedFile parsed(Fixture(name));
    EXPECT_GE(EstimateNodeCount(page.data(), page.size()) + 8,
              CountBlocks(parsed.root));  // tidy adds html, head, body, title
  }
  // The five are p, "a ", b, "b" and " c"; neither end tag adds one.
  EXPECT_EQ(EstimateNodeCount("<p>a <b>b</b> c</p>", 19), 5u);

  // Past the budget by its elements: refused. The same bytes as one text: parsed.
  const std::size_t repeats = kParseMemoryBudget / (2 * kParseBytesPerNode + 8 * kParseBytesPerInputByte) + 1;
  std::string crowded;
  crowded.reserve(repeats * 8);
  for (std::size_t i = 0; i < repeats; ++i) crowded += "<b>x</b>";
  // Without this the size limit could refuse the page first, and the element budget would go
  // untested.
  ASSERT_LE(crowded.size(), HTMLMaxDocumentBytes());
  std::vector<Seen> seen;
  EXPECT_EQ(ParseCollecting(crowded, seen), nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].severity, kSeverityFatal);
  EXPECT_EQ(seen[0].message, "the document has too many elements to parse");

  seen.clear();
  // Two nodes and about 17 million bytes come to an estimate near 85 million, well inside the
  // budget, so it is the count of elements that decides and not the size.
  std::string plain = "<p>" + std::string(crowded.size(), 'x');
  block* root = ParseCollecting(plain, seen);
  EXPECT_NE(root, nullptr);
  HTMLFreeTree(root);
}

// What one parse of a file gives under a limit: its diagnostics and its tree.
struct Parse {
  std::vector<Seen> diagnostics;
  std::string tree;
  bool operator==(const Parse&) const = default;
};

// Leaves the limit set on the calling thread, so the caller has to reset it. The result holds
// copies of the diagnostics and the dump, made before ParsedFile frees the tree.
Parse ParseUnder(const std::string& path, std::size_t limit) {
  HTMLSetMaxDocumentBytes(limit);
  ParsedFile parsed(path);
  return {parsed.diagnostics, parsed.root != nullptr ? Dump(parsed.root) : "<no tree>"};
}

TEST(ParserThreads, ThreadsParsingAtOnceGetWhatOneThreadGets) {
  testing::TempDir dir;
  struct Input {
    std::string path;
    std::size_t limit;
  };
  const std::string links = Fixture("links.html");
  // The deep page nests 800 * 2 elements in html and body, an estimate of 1602: above the 1000
  // levels for the caller's stack and far below the refusal at 10000.
  const std::vector<Input> inputs = {
      {Fixture("diagnostics.html"), kDefaultMaxDocumentBytes},
      {links, kDefaultMaxDocumentBytes},
      {Fixture("utf8.html"), kDefaultMaxDocumentBytes},
      // Refused under a thread's own smaller limit, parsed under another's.
      {links, 64},
      // Deep enough for the parse thread.
      {dir.Write("deep.html", "<html><body>" + Repeat("<div><b>", 800) + "deep").string(), kDefaultMaxDocumentBytes},
      {dir.Write("broken.html", "<p><foo>x</bar><table><td>cell").string(), kDefaultMaxDocumentBytes},
  };
  std::vector<Parse> expected;
  for (const Input& input : inputs) expected.push_back(ParseUnder(input.path, input.limit));
  HTMLSetMaxDocumentBytes(kDefaultMaxDocumentBytes);
  // Inputs 1 and 3 are the same file under different limits. These checks make sure that the
  // expected results differ, so that a limit leaking between threads would show as a mismatch.
  ASSERT_EQ(expected[3].tree, "<no tree>");
  ASSERT_NE(expected[1].tree, "<no tree>");
  ASSERT_FALSE(expected[0].diagnostics.empty());

  constexpr int kThreads = 8;
  constexpr int kRounds = 12;
  // One int for each thread: every thread writes its own element, so no lock is needed. A
  // vector<bool> would not do, as its packed bits share bytes.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the inputs and the expected
    // results are shared by reference and are not written while the threads run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Each thread takes the inputs in its own order, so different pages overlap.
        for (std::size_t k = 0; k < inputs.size(); ++k) {
          // With 6 inputs, thread 0 begins its first round at input 0 and thread 1 at input 1, and
          // each thread starts one further on in its next round.
          std::size_t i = (k + static_cast<std::size_t>(t + round)) % inputs.size();
          if (!(ParseUnder(inputs[i].path, inputs[i].limit) == expected[i])) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  // The threads' limits never reached this one.
  EXPECT_EQ(HTMLMaxDocumentBytes(), kDefaultMaxDocumentBytes);
}

TEST(ParserThreads, AThreadSeesOnlyItsOwnHandlerAndLimit) {
  HTMLSetErrorHand(Collect);
  HTMLSetMaxDocumentBytes(100);
  // Both variables start with values the other thread must not find, so null and the default below
  // can only come from its own reads.
  HTMLErrorHandler handlerThere = Collect;
  std::size_t limitThere = 0;
  std::thread other([&] {
    handlerThere = HTMLSetErrorHand(nullptr);
    limitThere = HTMLMaxDocumentBytes();
    HTMLSetMaxDocumentBytes(200);
  });
  other.join();
  EXPECT_EQ(handlerThere, nullptr);
  EXPECT_EQ(limitThere, kDefaultMaxDocumentBytes);
  // The other thread set 200 in the meantime; 100 here shows that the setting does not travel back
  // either.
  EXPECT_EQ(HTMLMaxDocumentBytes(), 100u);
  EXPECT_EQ(HTMLSetErrorHand(nullptr), &Collect);
  HTMLSetMaxDocumentBytes(kDefaultMaxDocumentBytes);
}

TEST(ParserThreads, AParseLeavesTheProcessLocaleAlone) {
  // The locale is the whole process's: a parse that set it would race every other thread.
  testing::ScopedEnv language("LANG", "C.UTF-8");
  testing::ScopedEnv all("LC_ALL", std::nullopt);
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  for (int i = 0; i < 2; ++i) {
    ParsedFile parsed(Fixture("diagnostics.html"));
    ASSERT_NE(parsed.root, nullptr);
    EXPECT_FALSE(parsed.diagnostics.empty());
    // A null locale argument only asks. Had the parse adopted the environment's locale, this would
    // name that one and not "C".
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  }
  std::setlocale(LC_ALL, before.c_str());
}

TEST(ParserThreads, ATreeMadeOnOneThreadIsFreedOnAnother) {
  const std::string page = "<title>t</title><p>" + Repeat("<a href=x>y</a>", 500);
  block* root = nullptr;
  std::thread maker([&] { root = HTMLParseText(page.data(), page.size()); });
  // The join makes root safe to read here, and also ends the maker before the tree is used: the
  // blocks must not live in anything that goes away with the thread that parsed them.
  maker.join();
  ASSERT_NE(root, nullptr);
  EXPECT_NE(FirstOfType(root, kTypeA), nullptr);
  HTMLFreeTree(root);
}

}  // namespace
}  // namespace corvane::parser
