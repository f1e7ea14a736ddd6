#include "sitemodel/url.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "server_fixture.h"
#include "sitemodel/node.h"

namespace corvane::sitemodel {
namespace {

// Makes a missing part printable and keeps it apart from an empty one: "page.html?" must give an
// empty query, while "page.html" has none and reads "<absent>".
std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string("<absent>"); }

// One link with the parts expected from it. A null part must be absent from the node, not empty. A
// broken link expects an empty url, yet its path and file are still compared, since parsing fills
// them in.
struct UrlCase {
  const char* parent;  // the referring document's link, or null
  const char* link;
  const char* url;
  const char* path;
  const char* file;
  const char* query;
  const char* fragment;
  int32_t port;
  bool broken;
};

class UrlParsing : public ::testing::TestWithParam<UrlCase> {};

// The URL text a link gives: "" when it cannot be interpreted.
std::string UrlText(const Url& url, bool interpretable) { return interpretable ? url.Compose() : std::string(); }

TEST_P(UrlParsing, PartsAndUrlText) {
  const UrlCase& c = GetParam();
  const Url parent = c.parent != nullptr ? Url::Parse(c.parent) : Url();
  bool interpretable = false;
  const Url url = Url::Parse(c.link, c.parent != nullptr ? &parent : nullptr, &interpretable);
  EXPECT_EQ(UrlText(url, interpretable), std::string(c.url));
  EXPECT_EQ(Text(url.path()), Text(c.path));
  EXPECT_EQ(Text(url.file()), Text(c.file));
  EXPECT_EQ(Text(url.query()), Text(c.query));
  EXPECT_EQ(Text(url.fragment()), Text(c.fragment));
  EXPECT_EQ(url.port(), c.port);
  EXPECT_EQ(!interpretable, c.broken);
}

// A node holds what its link gives, keeps the link as written, and is
// Broken exactly when the link cannot be interpreted.
TEST_P(UrlParsing, TheNodeHoldsTheLinksUrl) {
  const UrlCase& c = GetParam();
  CNode parent;
  if (c.parent != nullptr) parent.SetHyperlink(c.parent, nullptr);
  CNode node;
  node.SetHyperlink(c.link, c.parent != nullptr ? &parent : nullptr);
  const Url base = parent.urlParts();
  bool interpretable = false;
  EXPECT_TRUE(node.urlParts() == Url::Parse(c.link, c.parent != nullptr ? &base : nullptr, &interpretable));
  EXPECT_EQ(node.hyperlink(), std::string(c.link));
  EXPECT_EQ(node.url(), std::string(c.url));
  EXPECT_EQ(node.HasFlag(kFlagBroken), c.broken);
}

// The two referring documents differ in depth: relative links start from "/a/" with the first and
// from "/a/b/" with the second, which leaves ".." a directory to remove.
constexpr const char* kIndex = "http://host/a/index.html";
constexpr const char* kDeep = "http://host/a/b/x.html";
constexpr const char* kNone = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Links, UrlParsing,
    ::testing::Values(
        UrlCase{kNone, "http://host", "http://host/", "/", kNone, kNone, kNone, 80, false},
        // The fragment is split off the query: it is never sent.
        UrlCase{kNone, "http://host:81/a/b.html?x=1#top", "http://host:81/a/b.html?x=1", "/a/", "b.html", "x=1", "top",
                81, false},
        UrlCase{kIndex, "b.html#sec", "http://host/a/b.html", "/a/", "b.html", kNone, "sec", 80, false},
        // A fragment alone stays in the referring document.
        UrlCase{kIndex, "#sec", "http://host/a/index.html", "/a/", "index.html", kNone, "sec", 80, false},
        UrlCase{kDeep, "../c/d.html", "http://host/a/c/d.html", "/a/c/", "d.html", kNone, kNone, 80, false},
        // A "/" inside the query or fragment does not split the path.
        UrlCase{kIndex, "/cgi/prog?q=a/b", "http://host/cgi/prog?q=a/b", "/cgi/", "prog", "q=a/b", kNone, 80, false},
        UrlCase{kIndex, "x.html#a/b", "http://host/a/x.html", "/a/", "x.html", kNone, "a/b", 80, false},
        UrlCase{kIndex, "x.html?next=/a/b#c", "http://host/a/x.html?next=/a/b", "/a/", "x.html", "next=/a/b", "c", 80,
                false},
        UrlCase{kIndex, "?x=1#frag", "http://host/a/index.html?x=1", "/a/", "index.html", "x=1", "frag", 80, false},
        UrlCase{kDeep, "../mod/core.html#</directory>", "http://host/a/mod/core.html", "/a/mod/", "core.html", kNone,
                "</directory>", 80, false},
        UrlCase{kIndex, "?next=/home", "http://host/a/index.html?next=/home", "/a/", "index.html", "next=/home", kNone,
                80, false},
        // "." segments go before the "/../" steps.
        UrlCase{kDeep, "./x.html", "http://host/a/b/x.html", "/a/b/", "x.html", kNone, kNone, 80, false},
        UrlCase{kDeep, "../x/./y.html", "http://host/a/x/y.html", "/a/x/", "y.html", kNone, kNone, 80, false},
        UrlCase{kDeep, "././x.html", "http://host/a/b/x.html", "/a/b/", "x.html", kNone, kNone, 80, false},
        UrlCase{kNone, "http://host/dd/en/./../logo.gif", "http://host/dd/logo.gif", "/dd/", "logo.gif", kNone, kNone,
                80, false},
        UrlCase{kDeep, ".", "http://host/a/b/", "/a/b/", kNone, kNone, kNone, 80, false},
        UrlCase{kDeep, "sub/.", "http://host/a/b/sub/", "/a/b/sub/", kNone, kNone, kNone, 80, false},
        // ".." as the last segment is a file name; the mapping judges where it leads.
        UrlCase{kDeep, "..", "http://host/a/b/..", "/a/b/", "..", kNone, kNone, 80, false},
        UrlCase{kNone, "http://host/./../x.html", "http://host/../x.html", "/../", "x.html", kNone, kNone, 80, false},
        UrlCase{kIndex, "http:x.html", "http://host/a/x.html", "/a/", "x.html", kNone, kNone, 80, false},
        // "./" is the current folder; a lone blank, like an empty link, the page itself.
        UrlCase{kDeep, "./", "http://host/a/b/", "/a/b/", kNone, kNone, kNone, 80, false},
        UrlCase{kDeep, " ", "http://host/a/b/x.html", "/a/b/", "x.html", kNone, kNone, 80, false},
        UrlCase{kDeep, "", "http://host/a/b/x.html", "/a/b/", "x.html", kNone, kNone, 80, false},
        UrlCase{kNone, "docs/x.html", "", "docs/", "x.html", kNone, kNone, 80, true},
        // A link is taken whole: blanks around it go, blanks inside it are sent as %20.
        UrlCase{kIndex, "text with blanks", "http://host/a/text%20with%20blanks", "/a/", "text%20with%20blanks", kNone,
                kNone, 80, false},
        UrlCase{kIndex, "  a b.html\n", "http://host/a/a%20b.html", "/a/", "a%20b.html", kNone, kNone, 80, false},
        UrlCase{kIndex, "sub/\r\n\tfile.html", "http://host/a/sub/file.html", "/a/sub/", "file.html", kNone, kNone, 80,
                false},
        // A protocol-relative link names another server by the page's scheme.
        UrlCase{kIndex, "//cdn.example/js/lib.js", "http://cdn.example/js/lib.js", "/js/", "lib.js", kNone, kNone, 80,
                false},
        UrlCase{"https://host/a/", "//cdn.example/lib.js", "https://cdn.example/lib.js", "/", "lib.js", kNone, kNone,
                443, false},
        UrlCase{kIndex, "//cdn.example:8080", "http://cdn.example:8080/", "/", kNone, kNone, kNone, 8080, false},
        // "://" after something that is no scheme's name is part of the path or query.
        UrlCase{kIndex, "/go?to=http://far/x", "http://host/go?to=http://far/x", "/", "go", "to=http://far/x", kNone,
                80, false},
        // Scheme and host compare in any case: the URL text has them in lower case.
        UrlCase{kNone, "HtTP://WwW.ExaMple.cOm/Docs/", "http://www.example.com/Docs/", "/Docs/", kNone, kNone, kNone,
                80, false},
        UrlCase{kNone, "http://host/../x/", "http://host/../x/", "/../x/", kNone, kNone, kNone, 80, false},
        UrlCase{kNone, "http://host/a/b/../../c/", "http://host/c/", "/c/", kNone, kNone, kNone, 80, false},
        UrlCase{kNone, "http://host:8080", "http://host:8080/", "/", kNone, kNone, kNone, 8080, false},
        // No digits after ":" is port 0: not a URL that can be interpreted.
        UrlCase{kNone, "http://host:/x", "", "/", "x", kNone, kNone, 80, true},
        UrlCase{kNone, "http://h:99999999999/", "http://h:2147483647/", "/", kNone, kNone, kNone, 2147483647, false},
        UrlCase{kIndex, "page.html?", "http://host/a/page.html?", "/a/", "page.html", "", kNone, 80, false},
        UrlCase{kNone, "/x.html", "", "/", "x.html", kNone, kNone, 80, true}));

struct SchemeCase {
  const char* link;
  const char* scheme;
  const char* host;
  const char* url;
};

// Covers schemes whose URL text is the scheme, a colon and the host, without path or port.
class SpecialSchemes : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(SpecialSchemes, ComposeFromHost) {
  const SchemeCase& c = GetParam();
  bool interpretable = false;
  const Url url = Url::Parse(c.link, nullptr, &interpretable);
  EXPECT_EQ(Text(url.scheme()), c.scheme);
  EXPECT_EQ(Text(url.host()), c.host);
  EXPECT_EQ(url.Compose(), std::string(c.url));
  EXPECT_TRUE(interpretable);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SpecialSchemes,
    ::testing::Values(SchemeCase{"mailto:someone", "mailto", "someone", "mailto:someone"},
                      SchemeCase{"MAILTO:someone", "mailto", "someone", "mailto:someone"},
                      SchemeCase{"news:comp.lang.c", "news", "comp.lang.c", "news:comp.lang.c"},
                      SchemeCase{"nntp:alt.test", "nntp", "alt.test", "nntp:alt.test"},
                      SchemeCase{"telnet://guest@bbs.example", "telnet", "bbs.example", "telnet:bbs.example"},
                      // Without a user part the host follows the scheme.
                      SchemeCase{"telnet://bbs.example/", "telnet", "bbs.example", "telnet:bbs.example"},
                      // Any scheme without "//" names no file of this server.
                      SchemeCase{"javascript:void(0)", "javascript", "void(0)", "javascript:void(0)"},
                      SchemeCase{"JavaScript:go('a/b.html')", "javascript", "go('a/b.html')",
                                 "javascript:go('a/b.html')"},
                      SchemeCase{"tel:+1-555-0100", "tel", "+1-555-0100", "tel:+1-555-0100"},
                      SchemeCase{"sms:+15550100", "sms", "+15550100", "sms:+15550100"},
                      SchemeCase{"data:text/plain,hi", "data", "text/plain,hi", "data:text/plain,hi"},
                      SchemeCase{"x-app.v2+b:open", "x-app.v2+b", "open", "x-app.v2+b:open"}));

TEST(UrlParsing, ParseOnAnExistingUrlKeepsThePartsTheTextLacks) {
  Url url = Url::Parse("http://host/a/page.html");
  EXPECT_TRUE(url.ParseInto("http://other/b/", nullptr));
  EXPECT_EQ(url.Compose(), "http://other/b/page.html");
  CNode node;
  node.SetHyperlink("http://host/a/page.html", nullptr);
  node.ParseUrl("http://other/b/", nullptr);
  node.ComposeUrl();
  EXPECT_EQ(node.url(), std::string("http://other/b/page.html"));
}

TEST(UrlParsing, LinkUnderARootWithoutPortIsBroken) {
  testing::ServerFixture server;  // no TCP Port value
  CNode root;
  root.SetDefaultRoot();
  // A missing port reads as 0 and is shown in the text. The root itself is not flagged; the fault
  // appears in links that take their port from it.
  EXPECT_EQ(root.url(), std::string("http://localhost:0/"));
  EXPECT_FALSE(root.HasFlag(kFlagBroken));
  CNode child;
  child.SetHyperlink("x.html", &root);
  EXPECT_TRUE(child.HasFlag(kFlagBroken));
  // The child inherits port 0, which no link may have, so it is flagged and its URL text stays
  // empty.
  EXPECT_EQ(child.url(), std::string());
}

TEST(UrlParsing, DefaultRootIsTheServersHomeAddress) {
  testing::ServerFixture server;
  server.Set("", "ServerName", "www.example.org");
  server.SetPort(8080);
  CNode root;
  root.SetDefaultRoot();
  EXPECT_EQ(root.url(), std::string("http://www.example.org:8080/"));
  EXPECT_EQ(root.hyperlink(), root.url());
  // Both settings change after the first root was built. The second root must follow them: the
  // name falls back to "localhost", and port 80 disappears from the text.
  server.SetPort(80);
  server.Remove("", "ServerName");
  CNode again;
  again.SetDefaultRoot();  // read afresh, not remembered
  EXPECT_EQ(again.url(), std::string("http://localhost/"));
}

TEST(NodeCopy, CopiesOwnDataOnly) {
  CNode parent;
  parent.SetHyperlink("http://host/a/", nullptr);
  // The parent owns the new node from here on; the reference is used to fill it in and stays good
  // as long as the parent lives.
  CNode& node = parent.AppendChild(std::make_unique<CNode>());
  node.SetHyperlink("b.html#f", &parent);
  // Set apart from the link, which has no query, so the copy must take the part itself and could
  // not get it by parsing "b.html#f" again.
  node.SetQuery("q=1");
  node.SetLabel("label");
  node.SetTitle("title");
  node.SetKind(NodeKind::Html);
  node.SetMimeType("text/html");
  node.SetMethod("POST");
  node.SetFileStatus({42, 7});
  node.AddFlags(kFlagInlined);
  // The child and the examined mark are there to be left behind; without them the checks for their
  // absence would prove nothing.
  node.AppendChild(std::make_unique<CNode>());
  node.SetExamined(true);

  std::unique_ptr<CNode> copy = node.CopyNode();
  EXPECT_EQ(copy->url(), std::string(node.url()));
  EXPECT_EQ(copy->hyperlink(), std::string("b.html#f"));
  EXPECT_EQ(Text(copy->label()), "label");
  EXPECT_EQ(Text(copy->fragment()), "f");
  EXPECT_EQ(Text(copy->query()), "q=1");
  EXPECT_EQ(Text(copy->method()), "POST");
  EXPECT_EQ(Text(copy->mimeType()), "text/html");
  EXPECT_EQ(copy->fileStatus(), (FileStatus{42, 7}));
  // Compared as a whole, so the copy must carry this flag and no other.
  EXPECT_EQ(copy->flags(), kFlagInlined);
  // From here on the checks name what a copy must not take over: title, kind, examined state and
  // its place in the tree.
  EXPECT_EQ(copy->title(), nullptr);
  EXPECT_EQ(copy->kind(), NodeKind::Unknown);
  EXPECT_FALSE(copy->examined());
  EXPECT_EQ(copy->firstChild(), nullptr);
  EXPECT_EQ(copy->parent(), nullptr);
}

TEST(NodeKinds, DisplayNames) {
  EXPECT_STREQ(NodeKindName(NodeKind::Html), "HTML");
  EXPECT_STREQ(NodeKindName(NodeKind::ZeroStats), "Zero Stats");
  EXPECT_STREQ(NodeKindName(NodeKind::HtmlDir), "HTML Dir");
  EXPECT_STREQ(NodeKindName(NodeKind::Unknown), "Unknown");
  // Values outside the enumeration, on both sides, must give a name too and not read beyond the
  // known ones.
  EXPECT_STREQ(NodeKindName(static_cast<NodeKind>(99)), "Unknown");
  EXPECT_STREQ(NodeKindName(static_cast<NodeKind>(-1)), "Unknown");
}

}  // namespace
}  // namespace corvane::sitemodel

namespace corvane::sitemodel {
namespace {

// Odd links of every shape: nothing overruns, and the URL text of a link that
// can be interpreted names that URL again.
TEST(UrlParsing, ArbitraryLinksParseSafely) {
  std::mt19937 random(77);
  const std::string alphabet = "ab:/.?#@ %\\~-x1";
  const Url parent = Url::Parse("http://host:8080/dir/sub/page.html");
  for (int i = 0; i < 20000; ++i) {
    std::string link;
    const std::size_t length = random() % 24;
    for (std::size_t k = 0; k < length; ++k) link += alphabet[random() % alphabet.size()];
    if (random() % 4 == 0) link = "http://" + link;
    for (const Url* base : {&parent, static_cast<const Url*>(nullptr)}) {
      bool interpretable = false;
      const Url url = Url::Parse(link, base, &interpretable);
      if (!interpretable) continue;
      // The URL text, read again, names the same URL.
      const std::string text = url.Compose();
      ASSERT_EQ(Url::Parse(text).Compose(), text) << link;
      if (url.path() != nullptr && base != nullptr && url.scheme() != nullptr &&
          std::string_view(url.scheme()) == "http") {
        ASSERT_EQ(url.path()[0], '/') << link;
      }
    }
  }
}

}  // namespace
}  // namespace corvane::sitemodel

namespace corvane::sitemodel {
namespace {

// Blanks and control bytes around a link go; tabs and line ends inside it
// are dropped, and any other blank or control byte inside it is escaped, so
// what follows it still counts.
TEST(UrlParsing, BlankBytesInsideALinkAreKeptEscaped) {
  const Url parent = Url::Parse("http://host/dir/page.html");
  struct Case {
    char blank;
    const char* url;
  };
  for (const Case& c :
       {Case{' ', "http://host/dir/sub/file.html%20?q=1"}, Case{'\t', "http://host/dir/sub/file.html?q=1"},
        Case{'\n', "http://host/dir/sub/file.html?q=1"}, Case{'\r', "http://host/dir/sub/file.html?q=1"},
        Case{'\v', "http://host/dir/sub/file.html%0B?q=1"}, Case{'\f', "http://host/dir/sub/file.html%0C?q=1"}}) {
    std::string link = std::string(1, c.blank) + "sub/file.html";
    link += c.blank;
    link += "?q=1";
    link += c.blank;
    const Url url = Url::Parse(link, &parent);
    EXPECT_EQ(url.Compose(), c.url) << static_cast<int>(c.blank);
    EXPECT_EQ(url.fragment(), nullptr) << static_cast<int>(c.blank);
  }
}

// A relative BASE resolves against the page's own URL, and the page's later
// links against the BASE.
TEST(UrlParsing, ARelativeBaseResolvesAgainstThePagesUrl) {
  CNode page;
  page.SetHyperlink("http://localhost/dir/page.html", nullptr);
  page.ParseUrl("base/", &page);
  page.ComposeUrl();
  EXPECT_STREQ(page.url(), "http://localhost/dir/base/page.html");
  CNode child;
  child.SetHyperlink("test.txt", &page);
  EXPECT_STREQ(child.url(), "http://localhost/dir/base/test.txt");
  // An absolute BASE replaces what it names, as before.
  page.ParseUrl("http://other/b/", &page);
  page.ComposeUrl();
  EXPECT_STREQ(page.url(), "http://other/b/page.html");
}

// Links that differ only in the case of scheme and host are one URL (one
// twin, one request); each keeps its parts and its link as written.
TEST(UrlParsing, SchemeAndHostCompareWithoutCase) {
  CNode a;
  a.SetHyperlink("HtTP://WwW.ExaMple.cOm/", nullptr);
  CNode b;
  b.SetHyperlink("http://www.example.com/", nullptr);
  EXPECT_STREQ(a.url(), b.url());
  EXPECT_STREQ(a.hyperlink(), "HtTP://WwW.ExaMple.cOm/");
  EXPECT_STREQ(a.host(), "WwW.ExaMple.cOm");
}

}  // namespace
}  // namespace corvane::sitemodel
