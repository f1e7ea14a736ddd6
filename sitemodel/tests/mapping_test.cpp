/*
 * Checks how a link becomes a local file, a node kind and a MIME type. A ServerFixture supplies
 * configuration values and files; the functions under test take no server argument and look the
 * values up themselves, so a fixture must exist and be filled before they are called. MappedSite
 * adds a typical site and a root node, and its Map helper runs a link through IsLocalUrl and then
 * MapLocal. The remaining tests use a bare fixture to check host matching, typing and MIME
 * lookups, while NormalizePath needs none.
 */
#include "sitemodel/mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <string>

#include "server_fixture.h"
#include "sitemodel/node.h"

namespace corvane::sitemodel {
namespace {

// Lets a C string that may be null be compared and printed. A null and an empty string stay
// distinct, and std::string is not built from a null pointer, which would be undefined.
std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string("<absent>"); }

// A server on port 80 with a document root, a second document directory, a
// program map and the usual types; the files the cases look for.
class MappedSite : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a port value no URL counts as local, and Map would fail for every link.
    server_.SetPort(80);
    server_.Set("", "ServerName", "www.example.org");
    docs_ = server_.Path("docs");
    server_.Set("DocMap", "/", docs_ + "/");
    // Overlaps with "/", so a link under "/pub/" fits two maps and shows which one is chosen.
    server_.Set("DocMap", "/pub/", server_.Path("public") + "/");
    server_.Set("ConsExeMap", "/cgi-bin/", server_.Path("cgi"));
    server_.Set("DirIndex", "IndexDoc", "index.html");
    server_.Set("TypeMap", ".html", "text/html");
    server_.Set("TypeMap", ".htm", "text/html");
    server_.Set("TypeMap", ".gif", "image/gif");
    server_.Set("TypeMap", ".ps", "application/postscript");
    server_.Set("TypeMap", ".txt", "text/plain");
    server_.Write("docs/page.html", "<p>page</p>");
    server_.Write("docs/with-index/index.html", "<p>index</p>");
    server_.Write("docs/no-index/other.html", "x");
    // Shares its first letters with "/pub/" but must still be found below the document root.
    server_.Write("docs/pubs/x.html", "x");
    // The upper-case extension checks that the ".ps" entry matches whatever the case.
    server_.Write("docs/report.PS", "%!PS");
    server_.Write("public/a/x.html", "x");
    server_.Write("cgi/prog.exe", "#!/bin/sh\n");
    // Lies beside docs, not in it. The file really exists, so links that climb to it are Broken
    // for leaving the root and not for a missing file.
    server_.Write("secret.html", "<p>not published</p>");
    server_.Write("docs/caf\xC3\xA9.html", "x");
    server_.Write("docs/\xC3\x84rger/index.html", "x");
    server_.Write("docs/a b.html", "x");
    // Links given to Map are resolved against this address. The host "localhost" is local whatever
    // ServerName says.
    root_.SetHyperlink("http://localhost/", nullptr);
  }

  // A node for the link under the site's root, located as a local URL.
  CNode& Map(const char* link) {
    // The node is handed over to the tree under root_, so the returned reference stays usable for
    // the rest of the test.
    CNode& node = root_.AppendChild(std::make_unique<CNode>());
    node.SetHyperlink(link, &root_);
    EXPECT_TRUE(IsLocalUrl(node)) << link;
    // True even when no file is found: a missing file, a bad escape or a climb above the root
    // shows in the Broken flag and the reason, not in the return value.
    EXPECT_TRUE(MapLocal(node));
    return node;
  }

  testing::ServerFixture server_;
  std::string docs_;
  CNode root_;
};

struct MapCase {
  const char* link;
  const char* localFile;  // below the fixture folder; null: none
  const char* file;       // the node's file name afterwards
  NodeKind kind;
  uint32_t flags;  // Broken and Virtual
  // Rows for links that map without trouble leave this out.
  ReasonKind reason = ReasonKind::None;
};

class MappingCases : public MappedSite, public ::testing::WithParamInterface<MapCase> {};

// Each row runs with a freshly built site, since GoogleTest creates a new fixture object per test.
// Changes made for one link cannot reach the next.
TEST_P(MappingCases, LocalFileKindAndFlags) {
  const MapCase& c = GetParam();
  CNode& node = Map(c.link);
  EXPECT_EQ(Text(node.localFile()), c.localFile != nullptr ? server_.Path(c.localFile) : "<absent>");
  EXPECT_EQ(Text(node.file()), Text(c.file));
  EXPECT_EQ(node.kind(), c.kind) << NodeKindName(node.kind());
  // Other flags may be set on the way and are masked out, so a row speaks for these two alone.
  EXPECT_EQ(node.flags() & (kFlagBroken | kFlagVirtual), c.flags);
  EXPECT_EQ(node.reason().kind, c.reason) << ReasonKindName(node.reason().kind);
  // The reason names the file or folder it looked for.
  if (c.reason != ReasonKind::None && c.localFile != nullptr) {
    // Just the beginning is compared, because more text may follow the path. Rows with a bad
    // escape have no local file and so skip this check.
    const std::string& detail = node.reason().detail;
    EXPECT_TRUE(detail.starts_with("no file " + server_.Path(c.localFile)) ||
                detail.starts_with("no such folder " + server_.Path(c.localFile)) ||
                detail.starts_with(server_.Path(c.localFile) + " is outside "))
        << detail;
  }
}

// "/pub/a/x.html" fits both "/" and "/pub/"; the longer one wins and leaves "a/x.html" to be
// looked up in public. "/pubs/x.html" does not begin with "/pub/", so it falls to "/" and gives
// docs/pubs/x.html. For programs the path is cut after the program's name:
// "/cgi-bin/prog.exe/extra/info" gives cgi/prog.exe. A final "/" asks for a folder, which is why
// "/page.html/" is Broken although the file exists.
INSTANTIATE_TEST_SUITE_P(
    Links, MappingCases,
    ::testing::Values(
        MapCase{"/page.html", "docs/page.html", "page.html", NodeKind::Html, 0},
        MapCase{"/missing.html", "docs/missing.html", "missing.html", NodeKind::Html, kFlagBroken,
                ReasonKind::NoLocalFile},
        // The final "/" of a DocMap name is part of the prefix.
        MapCase{"/pub/a/x.html", "public/a/x.html", "x.html", NodeKind::Html, 0},
        MapCase{"/pubs/x.html", "docs/pubs/x.html", "x.html", NodeKind::Html, 0},
        MapCase{"/with-index/", "docs/with-index/index.html", "index.html", NodeKind::Html, 0},
        // Without the index document the node is the directory, not Broken;
        // a folder that does not exist is.
        MapCase{"/no-index/", "docs/no-index", nullptr, NodeKind::HtmlDir, 0},
        MapCase{"/nosuchdir/", "docs/nosuchdir", nullptr, NodeKind::HtmlDir, kFlagBroken, ReasonKind::NoLocalFile},
        MapCase{"/page.html/", "docs/page.html", nullptr, NodeKind::HtmlDir, kFlagBroken, ReasonKind::NoLocalFile},
        // The path is mapped with its escapes decoded, as the server reads it;
        // the node keeps them as written. The query is no part of the name.
        MapCase{"/caf%C3%A9.html", "docs/caf\xC3\xA9.html", "caf%C3%A9.html", NodeKind::Html, 0},
        MapCase{"/%C3%84rger/", "docs/\xC3\x84rger/index.html", "index.html", NodeKind::Html, 0},
        MapCase{"/a%20b.html", "docs/a b.html", "a%20b.html", NodeKind::Html, 0},
        MapCase{"/a b.html", "docs/a b.html", "a%20b.html", NodeKind::Html, 0},
        MapCase{"/page.html?q=%2F%00", "docs/page.html", "page.html", NodeKind::Html, 0},
        MapCase{"/bad%zz%4.html", "docs/bad%zz%4.html", "bad%zz%4.html", NodeKind::Html, kFlagBroken,
                ReasonKind::NoLocalFile},
        // An escaped separator or NUL names no file.
        MapCase{"/a%2Fpage.html", nullptr, "a%2Fpage.html", NodeKind::Html, kFlagBroken, ReasonKind::BadUrl},
        MapCase{"/a%5c..%5c..%5Csecret.html", nullptr, "a%5c..%5c..%5Csecret.html", NodeKind::Html, kFlagBroken,
                ReasonKind::BadUrl},
        MapCase{"/page.html%00.gif", nullptr, "page.html%00.gif", NodeKind::Html, kFlagBroken, ReasonKind::BadUrl},
        MapCase{"/x%2f/page.html", nullptr, "page.html", NodeKind::Html, kFlagBroken, ReasonKind::BadUrl},
        MapCase{"/cgi-bin/prog.exe/extra/info", "cgi/prog.exe", "/prog.exe", NodeKind::Program, kFlagVirtual},
        MapCase{"/report.PS", "docs/report.PS", "report.PS", NodeKind::Text, 0},
        MapCase{"/~stats", nullptr, "~stats", NodeKind::Stats, kFlagVirtual},
        MapCase{"/~STATS", nullptr, "~STATS", NodeKind::Stats, kFlagVirtual},
        MapCase{"/~zero-ctrs", nullptr, "~zero-ctrs", NodeKind::ZeroStats, kFlagVirtual},
        MapCase{"/~cycle-acc", nullptr, "~cycle-acc", NodeKind::CycleAccess, kFlagVirtual},
        MapCase{"/~cycle-err", nullptr, "~cycle-err", NodeKind::CycleErrors, kFlagVirtual},
        MapCase{"/~cycle-both", nullptr, "~cycle-both", NodeKind::CycleAll, kFlagVirtual},
        MapCase{"/~imagemap/front", nullptr, "front", NodeKind::ImageMap, kFlagVirtual},
        // Written with scheme and host it is an ordinary path.
        MapCase{"http://localhost/~stats", "docs/~stats", "~stats", NodeKind::Unknown, kFlagBroken,
                ReasonKind::NoLocalFile},
        // Links that climb above the document root name nothing the server sends.
        MapCase{"/../secret.html", "secret.html", "secret.html", NodeKind::Html, kFlagBroken, ReasonKind::AboveRoot},
        MapCase{"/a\\..\\..\\secret.html", "secret.html", "a\\..\\..\\secret.html", NodeKind::Html, kFlagBroken,
                ReasonKind::AboveRoot},
        MapCase{"/..", "docs/..", "..", NodeKind::Unknown, kFlagBroken, ReasonKind::AboveRoot},
        MapCase{"/pub/..", "public/..", "..", NodeKind::Unknown, kFlagBroken, ReasonKind::AboveRoot},
        // A ".." that stays inside the mapped directory names a folder the server has.
        MapCase{"/with-index/..", "docs/with-index/..", "..", NodeKind::Unknown, 0},
        MapCase{"/pub/a/..", "public/a/..", "..", NodeKind::Unknown, 0}));

TEST_F(MappedSite, ImageMapAddressHasItsMimeType) {
  CNode& node = Map("/~imagemap/front");
  // The type comes with the address itself, as the site's TypeMap has no entry that would give it.
  EXPECT_EQ(Text(node.mimeType()), "application/imagemap");
}

TEST_F(MappedSite, FileStatusComesFromTheFile) {
  ::utimensat(AT_FDCWD, server_.Path("docs/page.html").c_str(),
              std::array<timespec, 2>{timespec{1000000000, 0}, timespec{1000000000, 0}}.data(), 0);
  // The time stamp must be set before this call, since mapping is what copies size and time into
  // the node.
  CNode& node = Map("/page.html");
  // "<p>page</p>" is 3 + 4 + 4 = 11 bytes.
  EXPECT_EQ(node.fileStatus().size, 11);
  EXPECT_EQ(node.fileStatus().modified, 1000000000u);
}

// Both prefixes are "/bin/", so length cannot decide. ShellExeMap is set first and still loses:
// what counts is the order in which the maps are searched, not the order in which they were
// written. The tool exists in both folders, so the result cannot come from falling back after a
// missing file.
TEST_F(MappedSite, EquallyLongProgramMapsLetTheEarlierMapWin) {
  server_.Set("ShellExeMap", "/bin/", server_.Path("shell"));
  server_.Set("ConsExeMap", "/bin/", server_.Path("cons"));
  server_.Write("cons/tool", "x");
  server_.Write("shell/tool", "x");
  CNode& node = Map("/bin/tool");
  EXPECT_EQ(Text(node.localFile()), server_.Path("cons/tool"));
  EXPECT_TRUE(node.HasFlag(kFlagVirtual));
}

TEST_F(MappedSite, RelativeDirectoriesLieUnderTheServerRoot) {
  server_.Set("", "ServerRoot", server_.Path("srv"));
  server_.Set("DocMap", "/", "htdocs/");
  // A relative directory for a name other than "/" is joined to the document root and not directly
  // to ServerRoot: "public/" becomes srv/htdocs/public, while "htdocs/" above becomes srv/htdocs.
  server_.Set("DocMap", "/pub/", "public/");
  server_.Write("srv/htdocs/public/f.html", "x");
  server_.Write("srv/htdocs/top.html", "x");
  EXPECT_EQ(Text(Map("/pub/f.html").localFile()), server_.Path("srv/htdocs/public/f.html"));
  EXPECT_EQ(Text(Map("/top.html").localFile()), server_.Path("srv/htdocs/top.html"));
}

TEST_F(MappedSite, ConfigurationWrittenWithBackslashesStillMaps) {
  std::string windowsStyle = docs_;
  for (char& c : windowsStyle) {
    if (c == '/') c = '\\';
  }
  // The closing separator is a backslash too, so the whole value has to be converted before the
  // rest of the link is added.
  server_.Set("DocMap", "/", windowsStyle + "\\");
  EXPECT_EQ(Text(Map("/page.html").localFile()), server_.Path("docs/page.html"));
}

TEST_F(MappedSite, EveryLookupReadsTheStoreAfresh) {
  EXPECT_TRUE(Map("/page.html").HasFlag(kFlagBroken) == false);
  // Replaces the value from SetUp. The folder public has no page.html at its top, so the same link
  // must now fail; a remembered document root would still find the old file.
  server_.Set("DocMap", "/", server_.Path("public") + "/");
  EXPECT_TRUE(Map("/page.html").HasFlag(kFlagBroken));
}

TEST_F(MappedSite, OverlongPathsAreBrokenWithoutOverrunning) {
  // The link is 1 + 300 + 5 = 306 characters before the document root is put in front.
  std::string link = "/" + std::string(300, 'a') + ".html";
  CNode& node = Map(link.c_str());
  EXPECT_TRUE(node.HasFlag(kFlagBroken));
  // Shares its kind with an ordinary missing file; the detail text is what tells the two apart.
  EXPECT_EQ(node.reason().kind, ReasonKind::NoLocalFile);
  EXPECT_TRUE(node.reason().detail.starts_with("the path is too long: ")) << node.reason().detail;
}

TEST_F(MappedSite, AFileThatAppearsLaterLeavesTheNodeWithoutAReason) {
  CNode& node = Map("/later.html");
  EXPECT_EQ(node.reason(), Outcome(ReasonKind::NoLocalFile, "no file " + docs_ + "/later.html"));
  server_.Write("docs/later.html", "<p>here now</p>");
  // Mapping the same node again has to clear the Broken flag and the reason left by the first
  // attempt, or the node would go on reporting a file that is now there.
  EXPECT_TRUE(MapLocal(node));
  EXPECT_FALSE(node.HasFlag(kFlagBroken));
  EXPECT_FALSE(node.hasReason());
}

struct LocalCase {
  const char* url;
  const char* serverName;  // null: no ServerName value
  bool local;
};

class LocalUrls : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalUrls, DecidedByPortAndHost) {
  const LocalCase& c = GetParam();
  // Uses a bare fixture and not MappedSite, whose SetUp gives a ServerName that some rows need to
  // be absent.
  testing::ServerFixture server;
  server.SetPort(80);
  if (c.serverName != nullptr) server.Set("", "ServerName", c.serverName);
  CNode node;
  node.SetHyperlink(c.url, nullptr);
  EXPECT_EQ(IsLocalUrl(node), c.local) << c.url;
}

INSTANTIATE_TEST_SUITE_P(Urls, LocalUrls,
                         ::testing::Values(LocalCase{"http://localhost/", "www.example.org", true},
                                           LocalCase{"http://127.0.0.1/x.html", "www.example.org", true},
                                           LocalCase{"HTTP://localhost/", nullptr, true},
                                           LocalCase{"http://LOCALHOST/", "www.example.org", false},
                                           LocalCase{"http://LOCALHOST/", "localhost", true},
                                           LocalCase{"http://WWW.Example.ORG/", "www.example.org", true},
                                           LocalCase{"http://www.example.org/", nullptr, false},
                                           LocalCase{"http://localhost:81/", "www.example.org", false},
                                           LocalCase{"ftp://localhost/", "www.example.org", false},
                                           LocalCase{"http://other.org/", "www.example.org", false}));

// May share the name LocalUrls with the class above because the parameterised tests are registered
// as "Urls/LocalUrls"; GoogleTest does not accept two fixture classes in one suite. The URL is one
// that is local as soon as a port is set.
TEST(LocalUrls, NoPortValueMeansNothingIsLocal) {
  testing::ServerFixture server;
  CNode node;
  node.SetHyperlink("http://localhost/", nullptr);
  EXPECT_FALSE(IsLocalUrl(node));
}

struct ClassifyCase {
  const char* link;
  const char* mime;  // set before Classify; null: none
  uint32_t flags;
  NodeKind kind;
  // Differs from mime where Classify fills in or replaces the type.
  const char* mimeAfter;
};

class Typing : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Typing, FirstRuleThatApplies) {
  const ClassifyCase& c = GetParam();
  testing::ServerFixture server;
  server.Set("TypeMap", ".gif", "image/gif");
  CNode node;
  node.SetHyperlink(c.link, nullptr);
  // Flags and MIME type have to be in place before Classify, which bases its choice on them.
  node.SetFlags(c.flags);
  if (c.mime != nullptr) node.SetMimeType(c.mime);
  Classify(node);
  EXPECT_EQ(node.kind(), c.kind) << NodeKindName(node.kind());
  EXPECT_EQ(Text(node.mimeType()), Text(c.mimeAfter));
}

constexpr uint32_t kExt = kFlagExternal;
// The order of the rules shows where two could apply. A link with a fragment becomes HTML even if
// it was text/plain, and its type is rewritten, but an image stays an image. "TEXT/HTML;
// charset=utf-8" is recognised despite its case and parameter and is kept as written.
// application/octet-stream means a program when the node is Virtual and is Unknown otherwise.
INSTANTIATE_TEST_SUITE_P(
    Documents, Typing,
    ::testing::Values(
        ClassifyCase{"mailto:x@y", nullptr, kExt, NodeKind::MailTo, nullptr},
        ClassifyCase{"telnet://h", nullptr, kExt, NodeKind::Telnet, nullptr},
        ClassifyCase{"http://localhost/dir/", nullptr, 0, NodeKind::HtmlDir, "text/html"},
        // No local file: typed as HTML.
        ClassifyCase{"ftp://other/file.zip", nullptr, kExt | kFlagNotVerified, NodeKind::Html, "text/html"},
        ClassifyCase{"http://h/x.gif#a", "image/gif", kExt, NodeKind::Image, "image/gif"},
        ClassifyCase{"http://h/x.txt#a", "text/plain", kExt, NodeKind::Html, "text/html"},
        ClassifyCase{"http://h/x", "TEXT/HTML; charset=utf-8", kExt, NodeKind::Html, "TEXT/HTML; charset=utf-8"},
        ClassifyCase{"http://h/x", "text/plain", kExt, NodeKind::Text, "text/plain"},
        ClassifyCase{"http://h/x", "video/mpeg", kExt, NodeKind::Video, "video/mpeg"},
        ClassifyCase{"http://h/x", "audio/x-wav", kExt, NodeKind::Audio, "audio/x-wav"},
        ClassifyCase{"http://h/x", "application/postscript", kExt, NodeKind::Text, "application/postscript"},
        ClassifyCase{"http://h/x", "application/octet-stream", kExt | kFlagVirtual, NodeKind::Program,
                     "application/octet-stream"},
        ClassifyCase{"http://h/x", "application/octet-stream", kExt, NodeKind::Unknown, "application/octet-stream"},
        ClassifyCase{"http://h/x", "application/zip", kExt, NodeKind::Program, "application/zip"},
        ClassifyCase{"http://h/x", "text/css", kExt, NodeKind::Unknown, "text/css"}));

TEST(TypeMap, MimeTypesAndExtensions) {
  testing::ServerFixture server;
  // Must come before the first Set, as it checks the fallbacks of an empty map.
  EXPECT_EQ(LookupMimeType(std::string("/x/page.html")), "application/octet-stream");  // no TypeMap
  EXPECT_EQ(LookupExtension("text/html"), "");
  server.Set("TypeMap", ".htm", "text/html");
  // Same type as ".htm" but added later and in capitals: page.html can match this entry alone, and
  // the reverse lookup has two extensions to choose from.
  server.Set("TypeMap", ".HTML", "text/html");
  server.Set("TypeMap", ".gif", "image/gif");
  // No file name at all gives HTML, unlike a name whose extension is missing or unknown, which
  // gives the general binary type.
  EXPECT_EQ(LookupMimeType(std::nullopt), "text/html");
  EXPECT_EQ(LookupMimeType(std::string("/x/page.html")), "text/html");
  EXPECT_EQ(LookupMimeType(std::string("/x/PIC.GIF")), "image/gif");
  EXPECT_EQ(LookupMimeType(std::string("/x/noext")), "application/octet-stream");
  EXPECT_EQ(LookupMimeType(std::string("/x/file.tar")), "application/octet-stream");
  EXPECT_EQ(LookupExtension("TEXT/HTML"), ".htm");  // the first one enumerated
  EXPECT_EQ(LookupExtension("image/png"), "");
}

// Backslashes turn into slashes first, then a folder followed by "/../" is removed together with
// it. "/srv/x/y/../../z/" loses y, then x, and ends as "/srv/z/". A ".." with no folder before it
// to remove stays, as in "/../x", and so does one after a relative first name, as in "a/../b".
TEST(NormalizePath, BackslashesAndDotSegments) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c :
       {Case{"C:\\Docs\\a\\x.html", "C:/Docs/a/x.html"}, Case{"/a/b/../c", "/a/c"}, Case{"/a\\b\\..\\..\\c", "/c"},
        Case{"/../x", "/../x"}, Case{"a/../b", "a/../b"}, Case{"/srv/x/y/../../z/", "/srv/z/"}}) {
    // The function changes its argument in place, so it needs a copy of the literal.
    std::string path = c.in;
    NormalizePath(path);
    EXPECT_EQ(path, c.out) << c.in;
  }
}

}  // namespace
}  // namespace corvane::sitemodel
