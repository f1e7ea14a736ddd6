// The written page byte for byte, reading it back, and reading pages written by hand.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "parser/html_parser.h"
#include "platform/registry.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/server_config.h"
#include "whatsnew/page_layout.h"
#include "whatsnew/page_reader.h"
#include "whatsnew/page_writer.h"

namespace corvane::whatsnew {

using namespace corvane::parser;
using namespace corvane::sitemodel;

namespace {

using corvane::testing::ReadFile;
using corvane::testing::TempDir;

// The expected page is spelled out here byte for byte, because a round trip alone would not notice
// a change made alike in writing and reading. The tests that follow check those bytes, then the
// two ways of reading: a page in the wizard's own layout comes back exactly, and any other goes
// through the HTML parser, which drops extra blanks and looks for H3 headings and DL lists. The
// last tests cover what a failed or refused write leaves on disk.
constexpr char kHead[] =
    "<html>\r\n<head>\r\n<title>What's New Page</title>\r\n</head>\r\n<body>\r\n<H1>What's New</H1>\r\n";
constexpr char kFoot[] =
    "<HR>\r\n<A HREF=\"mailto:web@example.org\">\r\n<address>&lt;web@example.org&gt;</address>\r\n</a></body>\r\n"
    "</html>\r\n";

// The parameters follow the order on the page, with the HREF before the text, not the order of
// WhatsNewItem's fields. No line end follows the closing dl, so the next item's H3 or the foot's
// HR starts on the same line.
std::string ItemBytes(const std::string& date, const std::string& href, const std::string& text,
                      const std::string& description) {
  return "<H3>" + date + "</H3>\r\n<dl>\r\n<dt>\r\n<A HREF =\"" + href + "\">\r\n<STRONG>" + text +
         "</STRONG></A>\r\n<dd>\r\n<BR>" + description + "<BR><p>\r\n</dl>";
}

// The second item holds markup and a bare ampersand, which must reach the page unescaped; the last
// is empty in all four fields and still gets a full block of its own.
const std::vector<WhatsNewItem> kThreeItems = {
    {"Monday, May 04, 2026", "Spring sale", "Everything must go", "/sale.html"},
    {"Tuesday, May 05, 2026", "New <EM>gallery</EM>", "Photos & more", "gallery/index.html"},
    {"", "", "", ""},
};

TEST(WrittenPage, NoItemsHaveNothingBetweenHeadingAndRule) {
  EXPECT_EQ(FormatPageBytes({}, "web@example.org"), std::string(kHead) + kFoot);
}

TEST(WrittenPage, ItemsFollowEachOtherOnTheClosingLineOfTheDefinitionList) {
  const std::vector<WhatsNewItem> one(kThreeItems.begin(), kThreeItems.begin() + 1);
  EXPECT_EQ(FormatPageBytes(one, "web@example.org"),
            std::string(kHead) + ItemBytes("Monday, May 04, 2026", "/sale.html", "Spring sale", "Everything must go") +
                kFoot);
  // Fields unescaped; "</dl>" directly followed by the next heading or the rule.
  EXPECT_EQ(FormatPageBytes(kThreeItems, "web@example.org"),
            std::string(kHead) + ItemBytes("Monday, May 04, 2026", "/sale.html", "Spring sale", "Everything must go") +
                ItemBytes("Tuesday, May 05, 2026", "gallery/index.html", "New <EM>gallery</EM>", "Photos & more") +
                ItemBytes("", "", "", "") + kFoot);
}

TEST(WrittenPage, LineFeedsInsideFieldsAreStoredAsCrLf) {
  const std::string bytes = FormatPageBytes({{"d", "t", "line one\nline two", "h"}}, "w@x");
  EXPECT_NE(bytes.find("<BR>line one\r\nline two<BR>"), std::string::npos);
  EXPECT_EQ(bytes.find("\n\n"), std::string::npos);
}

// Build It's page read back gives the very items it was written from.
TEST(PageRoundTrip, EveryFieldComesBackExactly) {
  // The reader has no limit of 255 characters: the fields with y added hold 256 and come back
  // whole, unlike those that --append takes.
  const std::string longField(255, 'x');
  // Runs of blanks and line feeds inside fields would be collapsed by the parser, so the cases
  // that hold them pass only through the exact reading.
  const std::vector<std::vector<WhatsNewItem>> cases = {
      {},
      kThreeItems,
      {{"  Friday,  May 01  ", " two  blanks ", "first line\nsecond line\n\nafter a blank line", "/a b.html"}},
      {{"tab\there", "AT&amp;T &lt;news&gt;", "caf\xc3\xa9 \xe2\x82\xac", "?q=1&r=2"}},
      {{longField, longField, longField, longField}, {longField + "y", longField + "y", longField + "y", "z"}},
      {{"\n", "\n", "\n", ""}},
  };
  TempDir dir;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string path = (dir / ("page" + std::to_string(i) + ".html")).string();
    ASSERT_TRUE(WriteWhatsNewPage(path, cases[i], "web@example.org")) << i;
    const PageContents read = ReadWhatsNewPage(path);
    EXPECT_TRUE(read.opened);
    EXPECT_EQ(read.items, cases[i]) << "case " << i;
  }
}

TEST(PageRoundTrip, OtherAddressesAndBlankLinesAtTheEndStillReadExactly) {
  const std::vector<WhatsNewItem> items = {{"Mon", " two  blanks ", "a\nb", "/x"}};
  // Another address is accepted in the foot, and blank lines after it are ignored; the doubled
  // blanks and the line feed in the item show that the exact reading was used.
  EXPECT_EQ(ItemsFromPageText(FormatPageBytes(items, "someone@else.org") + "\r\n\n"), items);
  // Anything else after the page is not the wizard's layout: the parser reads it.
  EXPECT_EQ(ItemsFromPageText(FormatPageBytes(items, "w@x") + "<p>added</p>"),
            (std::vector<WhatsNewItem>{{"Mon", "two blanks", "a b", "/x"}}));
}

// For fields without markup or runs of blanks, the parser's reading of a
// written page agrees with the exact one.
TEST(PageRoundTrip, ParserReadsAWrittenPageToTheSameItems) {
  const std::vector<WhatsNewItem> items = {
      {"Monday, May 04, 2026", "Spring sale", "Everything must go", "/sale.html"},
      {"Tuesday, May 05, 2026", "Gallery", "Photos of the fair", "gallery/index.html"},
      {"Wednesday, May 06, 2026", "No link", "", ""},
  };
  const std::string text = FormatPageText(items, "web@example.org");
  // Calling the parser directly matters here, since ItemsFromPageText would take the exact reading
  // for this layout. The tree belongs to the caller, who frees it once the items have been taken.
  block* root = HTMLParseText(text.data(), text.size());
  EXPECT_EQ(ItemsFromTree(root), items);
  HTMLFreeTree(root);
}

// body is a plain pointer, so text built at run time must stay in a named string for as long as
// the cases are used.
struct HandWrittenCase {
  const char* name;
  const char* body;  // inside <html><body>...</body></html>
  std::vector<WhatsNewItem> items;
};

std::string Dl(const char* href, const char* text, const char* description) {
  return std::string("<dl><dt><a href=\"") + href + "\"><strong>" + text + "</strong></a><dd><br>" + description +
         "<br></dl>";
}

// Each H3 starts an item, and a list fills the latest heading before it. So with One, Two and then
// a list, One stays empty and Two takes the list; a list before any heading belongs to no item and
// is dropped. Within a list the parts are looked for on their own, so an item can have an HREF
// without a text, or a description alone.
TEST(HandWrittenPage, EveryHeadingStartsAnItemInPageOrder) {
  const std::string twoHeadingsThenList = "<h3>One</h3><h3>Two</h3>" + Dl("/2", "second", "two");
  const std::string headingsMeetingOneList =
      "<h3>One</h3>" + Dl("/1", "first", "one") + "<h3>Two</h3><h3>Three</h3>" + Dl("/3", "third", "three");
  const std::string listFirst = Dl("/0", "orphan", "none") + "<h3>One</h3>" + Dl("/1", "first", "one");
  const std::vector<HandWrittenCase> cases = {
      {"a heading before any list is kept",
       twoHeadingsThenList.c_str(),
       {{"One", "", "", ""}, {"Two", "second", "two", "/2"}}},
      {"a later heading meeting the same last list keeps the one before it",
       headingsMeetingOneList.c_str(),
       {{"One", "first", "one", "/1"}, {"Two", "", "", ""}, {"Three", "third", "three", "/3"}}},
      {"a list before any heading is skipped", listFirst.c_str(), {{"One", "first", "one", "/1"}}},
      {"a heading whose first child is not text has no date", "<h3><b>Bold</b> day</h3>", {{"", "", "", ""}}},
      {"the description is the first text of the DD, after its line break",
       "<h3>D</h3><dl><dd><br>  spaced   out  <br><p></dl>",
       {{"D", "", "spaced out", ""}}},
      {"a DT without an anchor gives nothing; an anchor without STRONG only its HREF",
       "<h3>D</h3><dl><dt>plain<dt><a href=x.html>no strong</a></dl>",
       {{"D", "", "", "x.html"}}},
      {"an anchor without HREF leaves the HREF empty",
       "<h3>D</h3><dl><dt><a name=n><strong>T</strong></a></dl>",
       {{"D", "T", "", ""}}},
      {"later DT and DD entries of one list win", "<h3>D</h3><dl><dd>first<dd>second</dl>", {{"D", "", "second", ""}}},
      {"headings other than H3 and stray text are skipped",
       "<h2>Not</h2>words<p>more</p><h3>D</h3>",
       {{"D", "", "", ""}}},
  };
  for (const HandWrittenCase& c : cases) {
    EXPECT_EQ(ItemsFromPageText(std::string("<html><body>") + c.body + "</body></html>"), c.items) << c.name;
  }
}

// Depth does not matter: headings and lists are taken in the order they stand, as if the DIVs and
// tables around them were not there. In the second case the list sits in a table cell and its
// heading in a closed DIV, yet they still make one item.
TEST(HandWrittenPage, HeadingsAndListsCountWhereverTheyStandInDocumentOrder) {
  const std::string inDivs = "<div class=news>" + std::string("<h3>One</h3>") + Dl("/1", "first", "one") +
                             "<div><h3>Two</h3>" + Dl("/2", "second", "two") + "</div></div>";
  const std::string split =
      "<div><h3>One</h3></div><table><tr><td>" + Dl("/1", "first", "one") + "</td></tr></table><h3>Two</h3>";
  const std::vector<HandWrittenCase> cases = {
      {"items inside DIVs, one nested deeper",
       inDivs.c_str(),
       {{"One", "first", "one", "/1"}, {"Two", "second", "two", "/2"}}},
      {"a list in a table fills the heading before it in a DIV",
       split.c_str(),
       {{"One", "first", "one", "/1"}, {"Two", "", "", ""}}},
  };
  for (const HandWrittenCase& c : cases) {
    EXPECT_EQ(ItemsFromPageText(std::string("<html><body>") + c.body + "</body></html>"), c.items) << c.name;
  }

  // 301 items in a DIV, as a hand edit leaves them: every one is read.
  std::string page = "<html><body><div>";
  for (int i = 0; i < 301; ++i) page += "<h3>Day " + std::to_string(i) + "</h3>" + Dl("/p", "T", "d");
  page += "</div></body></html>";
  const std::vector<WhatsNewItem> items = ItemsFromPageText(page);
  ASSERT_EQ(items.size(), 301u);
  EXPECT_EQ(items.back().date, "Day 300");
}

// Character references stay as written in the items, because the writer puts fields on the page
// unescaped. Were they decoded on reading, the description would hold a real br tag and the next
// write would turn it into a line break.
TEST(HandWrittenPage, EscapedTextIsReadSoThatWritingItBackShowsTheSame) {
  const std::string body =
      "<h3>AT&amp;T &lt;news&gt;</h3><dl><dt><a href=\"/q?a=1&amp;b=&quot;2&quot;\">"
      "<strong>&lt;b&gt; is bold</strong></a><dd>a &lt;br&gt; stays text</dl>";
  const std::vector<WhatsNewItem> items = ItemsFromPageText("<html><body>" + body + "</body></html>");
  const std::vector<WhatsNewItem> expected = {
      {"AT&amp;T &lt;news&gt;", "&lt;b&gt; is bold", "a &lt;br&gt; stays text", "/q?a=1&amp;b=&quot;2&quot;"}};
  EXPECT_EQ(items, expected);

  // Written back and read through the parser again, the page shows the same text.
  const std::string text = FormatPageText(items, "w@x");
  EXPECT_NE(text.find("<H3>AT&amp;T &lt;news&gt;</H3>"), std::string::npos);
  EXPECT_NE(text.find("<BR>a &lt;br&gt; stays text<BR>"), std::string::npos);  // no real line break
  block* root = HTMLParseText(text.data(), text.size());
  EXPECT_EQ(ItemsFromTree(root), expected);
  HTMLFreeTree(root);
}

TEST(HandWrittenPage, UpperCaseTagsAndCrLfAreReadAlike) {
  const std::string page =
      "<HTML>\r\n<BODY>\r\n<H3>Mon</H3>\r\n<DL>\r\n<DT><A HREF=\"/m.html\"><STRONG>Text</STRONG></A>\r\n"
      "<DD>About it\r\n</DL>\r\n</BODY>\r\n</HTML>\r\n";
  EXPECT_EQ(ItemsFromPageText(page), (std::vector<WhatsNewItem>{{"Mon", "Text", "About it", "/m.html"}}));
}

TEST(BadPage, OddFilesGiveAnEmptyListAndNothingCrashes) {
  TempDir dir;
  const struct {
    const char* name;
    // A std::string with an explicit length keeps the zero bytes in the binary case; a plain
    // literal would end at the first one, which here would make it a second empty file.
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"plain text", "just some words\nno markup at all\n"},
      {"binary", std::string("\x00\x01\xff\xfe\x1a\x80\x00 ELF", 12)},
      {"cut short", std::string(kHead) + "<H3>Mon</H3>\r\n<dl>\r\n<dt>\r\n<A HREF =\"/x"},
  };
  for (const auto& c : cases) {
    const PageContents read = ReadWhatsNewPage(dir.Write(c.name, c.bytes).string());
    EXPECT_TRUE(read.opened) << c.name;
    if (std::string(c.name) == "cut short") {
      ASSERT_EQ(read.items.size(), 1u);  // read by the parser, the heading survives
      EXPECT_EQ(read.items[0].date, "Mon");
    } else {
      EXPECT_TRUE(read.items.empty()) << c.name;
    }
  }
  const PageContents missing = ReadWhatsNewPage((dir / "absent.html").string());
  EXPECT_FALSE(missing.opened);
  EXPECT_TRUE(missing.items.empty());
  EXPECT_FALSE(ReadWhatsNewPage(dir.path().string()).opened);  // a folder
}

TEST(BadPage, OnlyNonEmptyFilesThatGiveNoItemAreUnrecognised) {
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    // True only when a file has bytes, is not the wizard's page and gives no item. --append
    // refuses such a file unless --force is given, so an empty file and the wizard's page without
    // items must stay false.
    bool unrecognised;
  } cases[] = {
      {"empty", "", false},
      {"the wizard's page without items", FormatPageBytes({}, "w@x"), false},
      {"a page of items", FormatPageBytes({{"Mon", "T", "", ""}}, "w@x"), false},
      {"a hand-written page of items", "<html><body><h3>Mon</h3></body></html>", false},
      {"a home page", "<html><head><title>Home</title></head><body><h1>Welcome</h1><p>Hi</p></body></html>", true},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x00\x00",
                   8),
       true},
  };
  for (const auto& c : cases) {
    const PageContents read = ReadWhatsNewPage(dir.Write(c.name, c.bytes).string());
    EXPECT_TRUE(read.opened) << c.name;
    EXPECT_EQ(read.unrecognised, c.unrecognised) << c.name;
  }
}

TEST(BadPage, DevicesAndPipesAreRefusedWithoutReading) {
  TempDir dir;
  const std::filesystem::path fifo = dir / "pipe.html";
  // Reading either path would not end: the pipe has no writer, and /dev/zero has no last byte. So
  // the kind of file must be settled before reading.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo.string()}) {
    const PageContents read = ReadWhatsNewPage(path);
    EXPECT_FALSE(read.opened) << path;
    EXPECT_TRUE(read.notRegular) << path;
    EXPECT_EQ(ReadProblem(read), "not a regular file") << path;
  }
}

TEST(BadPage, TenMegabytePagesKeepEveryItem) {
  TempDir dir;
  std::vector<WhatsNewItem> items;
  std::size_t size = 0;
  // Counting 300 bytes an item, the loop passes 10 MiB (10,485,760 bytes) after 34,953 items; the
  // size check on the written file below guards the estimate.
  for (int i = 0; size < 10u << 20; ++i) {
    items.push_back({"Day " + std::to_string(i), "Item " + std::to_string(i), std::string(200, 'd'), "/p.html"});
    size += 300;  // less than an item takes on the page
  }
  const std::string written = (dir / "big.html").string();
  ASSERT_TRUE(WriteWhatsNewPage(written, items, "w@x"));
  ASSERT_GE(std::filesystem::file_size(written), 10u << 20);
  EXPECT_EQ(ReadWhatsNewPage(written).items, items);

  // The same amount written by hand goes through the parser.
  std::string page = "<html><body>";
  std::size_t headings = 0;
  while (page.size() < 10u << 20) {
    page += "<h3>Day</h3><dl><dt><a href=\"/p\"><strong>T</strong></a><dd>" + std::string(200, 'd') + "</dl>\n";
    ++headings;
  }
  page += "</body></html>";
  const PageContents read = ReadWhatsNewPage(dir.Write("hand.html", page).string());
  ASSERT_EQ(read.items.size(), headings);
  EXPECT_EQ(read.items.back(), (WhatsNewItem{"Day", "T", std::string(200, 'd'), "/p"}));
}

TEST(BadPage, PagesBeyondTheLargestDocumentSettingAreRefused) {
  corvane::testing::PrivateStore store;
  TempDir dir;
  const std::string page =
      std::string(kHead) + "<H3>Mon</H3>\r\n<dl>\r\n<dt><A HREF=\"/m.html\"><STRONG>T</STRONG></A>\r\n";
  const std::string path = dir.Write("news.html", page).string();
  EXPECT_EQ(ReadWhatsNewPage(path).items.size(), 1u) << "no setting: 64 MiB";

  reg::RegKey lumetra;
  ASSERT_EQ(reg::RegCreateKey(reg::LocalMachine(), kLumetraToolKey, lumetra), reg::kSuccess);
  // One byte less than the page, so the page is just too long. The same setting raised by one lets
  // it through below: a page of exactly the limit is read.
  ASSERT_EQ(reg::SetDword(lumetra, kMaxDocumentSizeValue, static_cast<uint32_t>(page.size() - 1)), reg::kSuccess);
  const PageContents refused = ReadWhatsNewPage(path);
  EXPECT_FALSE(refused.opened);
  EXPECT_EQ(refused.error, EFBIG);
  EXPECT_TRUE(refused.items.empty());

  ASSERT_EQ(reg::SetDword(lumetra, kMaxDocumentSizeValue, static_cast<uint32_t>(page.size())), reg::kSuccess);
  EXPECT_EQ(ReadWhatsNewPage(path).items.size(), 1u);
  // The limit is kept by the parser and outlasts the private store, so it is put back for the
  // tests that follow.
  HTMLSetMaxDocumentBytes(kDefaultMaxDocumentBytes);
}

TEST(PageWriter, FailedWritesLeaveTheOldPageWhole) {
  TempDir dir;
  const std::string path = dir.Write("news.html", "old page").string();
  // A limit on file size makes the write itself fail half way.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it leaves the
  // write to fail with an error that the writer can report.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 64 bytes are fewer than the head alone takes. Only the soft limit is lowered, so it can be
  // raised again without special rights.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteWhatsNewPage(path, kThreeItems, "w@x");
  // Restored before the checks, since the limit holds for the whole process and would hinder other
  // files written after this.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(path), "old page");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";

  EXPECT_FALSE(WriteWhatsNewPage((dir / "no/such/folder/news.html").string(), kThreeItems, "w@x"));
  EXPECT_FALSE(WriteWhatsNewPage(dir.path().string(), kThreeItems, "w@x"));  // a folder
  EXPECT_FALSE(WriteWhatsNewPage("", kThreeItems, "w@x"));
}

// The new page is renamed into place, which the folder allows even where
// the page itself is read-only: such a page must stay as it is.
TEST(PageWriter, APageThatMayNotBeWrittenIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const std::filesystem::path page = dir.Write("news.html", "kept");
  // The folder stays writable, so a rename alone would succeed; the refusal has to come from the
  // page's own permissions.
  ASSERT_EQ(::chmod(page.c_str(), 0444), 0);
  EXPECT_FALSE(WriteWhatsNewPage(page.string(), kThreeItems, "w@x"));
  EXPECT_EQ(ReadFile(page), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
}

// A folder the user may not add files to, holding a page the user may write:
// no temporary file can go beside the page, so it is written in place.
TEST(PageWriter, AWritablePageInAFolderClosedToNewFilesIsWrittenInPlace) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may add files to any folder";
  TempDir dir;
  const std::filesystem::path page = dir.Write("site/news.html", "old");
  const std::filesystem::path site = page.parent_path();
  // Without write permission on the folder no file can be added or renamed there, though the page
  // itself can still be opened for writing.
  ASSERT_EQ(::chmod(site.c_str(), 0555), 0);
  // The result is kept and the folder opened again before any check, so that its contents can be
  // cleared away afterwards.
  const bool written = WriteWhatsNewPage(page.string(), kThreeItems, "w@x");
  ::chmod(site.c_str(), 0755);
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadFile(page), FormatPageBytes(kThreeItems, "w@x"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(site), {}), 1) << "no temporary file left";
  // A page that does not exist yet cannot be made there.
  ::chmod(site.c_str(), 0555);
  EXPECT_FALSE(WriteWhatsNewPage((site / "new.html").string(), kThreeItems, "w@x"));
  ::chmod(site.c_str(), 0755);
}

// Webmasters who share a site by a group keep it: the page that takes the old
// one's place has the old one's group, not the writer's own.
TEST(PageWriter, ReplacedPagesKeepTheirGroup) {
  TempDir dir;
  const std::filesystem::path page = dir.Write("news.html", "old");
  // The group must differ from the writer's own: a new file usually gets that one, and the test
  // could not tell a kept group from it.
  const gid_t other = ::getegid() == 65534 ? 0 : 65534;
  // An owner of -1 leaves the owner as it is. Without root only a group the user belongs to may be
  // given, so the test skips where this fails.
  if (::chown(page.c_str(), static_cast<uid_t>(-1), other) != 0) GTEST_SKIP() << "cannot give the page another group";
  ASSERT_TRUE(WriteWhatsNewPage(page.string(), kThreeItems, "w@x"));
  struct stat status {};
  ASSERT_EQ(::stat(page.c_str(), &status), 0);
  EXPECT_EQ(status.st_gid, other);
  EXPECT_EQ(ReadFile(page), FormatPageBytes(kThreeItems, "w@x"));
}

TEST(PageWriter, ReplacedPagesKeepTheirPermissionsAndLinks) {
  TempDir dir;
  const std::filesystem::path page = dir.Write("site/news.html", "old");
  ::chmod(page.c_str(), 0644);
  ASSERT_TRUE(WriteWhatsNewPage(page.string(), kThreeItems, "w@x"));
  // The page is replaced by a new file, so the old one's permission bits have to be carried over
  // to it.
  EXPECT_EQ(std::filesystem::status(page).permissions(), static_cast<std::filesystem::perms>(0644));
  EXPECT_EQ(ReadFile(page), FormatPageBytes(kThreeItems, "w@x"));

  const std::filesystem::path link = dir / "link.html";
  std::filesystem::create_symlink(page, link);
  // The write goes to the page the link names: the link stays a link and the page without items
  // shows up at its target.
  ASSERT_TRUE(WriteWhatsNewPage(link.string(), {}, "w@x"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(page), FormatPageBytes({}, "w@x"));

  // The mask is fixed so that the usual mode of a new file is known: 0666 without the bits of 022
  // is 0644. It is process-wide, so it is put back right after the write.
  const mode_t mask = ::umask(022);
  const std::string fresh = (dir / "fresh.html").string();
  ASSERT_TRUE(WriteWhatsNewPage(fresh, {}, "w@x"));
  ::umask(mask);
  EXPECT_EQ(std::filesystem::status(fresh).permissions(), static_cast<std::filesystem::perms>(0644));
}

}  // namespace
}  // namespace corvane::whatsnew
