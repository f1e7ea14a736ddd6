// Whole index runs over small sites, compared with index files written by
// hand from the file format.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "indexer/index_builder.h"
#include "indexer/server_settings.h"
#include "indexer/skein_format.h"
#include "indexer/word_scanner.h"
#include "site_fixture.h"

namespace corvane::indexer {
namespace {

using corvane::testing::ReadFile;
namespace fs = std::filesystem;

const std::string kNul(1, '\0');
const std::string kZeroLetters = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";

class IndexBuilderTest : public testing::SiteFixture {};

TEST_F(IndexBuilderTest, IndexesASmallSiteToTheByte) {
  const std::string home = "<html><head><title>Home Page</title></head>\n<body>Welcome visitors</body></html>\n";
  const std::string notes = "alpha beta alpha\n";
  const std::string guide = "<title>Guide</title>zebra";
  files_.Write("srv/htdocs/index.html", home);
  files_.Write("srv/htdocs/notes.txt", notes);
  files_.Write("srv/htdocs/.hidden.txt", "secret words");
  files_.Write("srv/htdocs/sub/deep.txt", "deeper");  // not included: contributes nothing
  files_.Write("manuals/guide.htm", guide);
  SetServer(Path("srv") + "\\");  // written the Windows way
  AddDocMap("/", "htdocs\\");
  AddDocMap("/docs", Path("manuals"));

  ASSERT_TRUE(BuildIndex(root_, {"/", "/docs"}).ok());

  // File 1 index.html, 4 words: home (emphasis, in the title tag), page (ends
  // at the closing tag's '>', after its '/'), welcome, visitors.
  // File 2 notes.txt, 3 words: alpha twice, beta. File 3 guide.htm, 2 words.
  // Ranks, counts raised to 5: (ln 5 + 10) / W * 10000 -> W=4: 29023
  // (x5 = 145115), W=3: 38698, W=2: 58047.
  const std::string r29023 = "\x81\xE2\x5F\x80", r145115 = "\x88\xED\x5B\x80", r38698 = "\x82\xAE\x2A\x80",
                    r58047 = "\x83\xC5\x3F\x80";
  const std::string f1 = "\x01\x80", f2 = "\x02\x80", f3 = "\x03\x80";
  const std::string expected =
      "# SKEIN format 1.0\r\n"
      "1 1 0 0 0 0 1 1 0 0 0 0 0 0 0 1 0 0 0 0 0 1 1 0 0 1\r\n"
      "alpha:" +
      f2 + r38698 + kNul + "beta:" + f2 + r38698 + kNul + "guide:" + f3 + r58047 + kNul + "home:" + f1 + r145115 +
      kNul + "page:" + f1 + r29023 + kNul + "visitors:" + f1 + r29023 + kNul + "welcome:" + f1 + r29023 + kNul +
      "zebra:" + f3 + r58047 + kNul +
      "# SKEIN files\r\n"
      "http://www.example.com/index.html \"Home Page\" " +
      std::to_string(home.size()) +
      "\r\n"
      "http://www.example.com/notes.txt \"notes.txt\" " +
      std::to_string(notes.size()) +
      "\r\n"
      "http://www.example.com/docs/guide.htm \"Guide\" " +
      std::to_string(guide.size()) + "\r\n";
  EXPECT_EQ(ReadFile(files_ / "srv/index.skein"), expected);

  struct stat st {};
  ASSERT_EQ(::stat(Path("srv/index.skein").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  for (const auto& entry : fs::directory_iterator(files_ / "srv"))  // no temporary file left behind
    EXPECT_TRUE(entry.path().filename() == "index.skein" || entry.path().filename() == "htdocs") << entry.path();
}

TEST_F(IndexBuilderTest, FileNumbersTenAndPast127AreWrittenAsTheFormatSays) {
  // 128 files, each with one word of its own: "qx" and two letters of its position.
  auto wordOf = [](int position) {
    return std::string("qx") + static_cast<char>('a' + position / 26) + static_cast<char>('a' + position % 26);
  };
  for (int position = 1; position <= 128; ++position) {
    char name[16];
    std::snprintf(name, sizeof name, "site/f%03d.txt", position);
    files_.Write(name, wordOf(position));
  }
  SetServer(Path("site"));
  AddDocMap("/", Path("site") + "/");
  ASSERT_TRUE(BuildIndex(root_, {"/"}).ok());
  const std::string index = ReadFile(files_ / "site/index.skein");
  // One word in a file of one word: (ln 5 + 10) * 10000 = 116094.
  const std::string rank = "\x87\x8A\x7E\x80";
  EXPECT_NE(index.find(wordOf(10) + ":\x0D\x0A\x80" + rank + kNul), std::string::npos);
  EXPECT_NE(index.find(wordOf(127) + ":\x7F\x80" + rank + kNul), std::string::npos);
  EXPECT_NE(index.find(wordOf(128) + ":\x81\x01\x80" + rank + kNul), std::string::npos);
  const std::string lastLine = "http://www.example.com/f128.txt \"f128.txt\" 4\r\n";
  EXPECT_EQ(index.substr(index.size() - lastLine.size()), lastLine);
}

// The index the long way, as the format describes it: a map of words with
// their occurrence lists, and each occurrence's file total looked up in the
// 1009 chains as its rank is written.
std::string IndexTheWrittenWay(const std::vector<std::pair<std::string, std::string>>& files, const std::string& host) {
  struct Word {
    int32_t fileCount = 1;
    std::vector<WordOccurrence> occurrences;
  };
  StopWordSet stopWords;
  std::map<std::string, Word> words;
  FileWordTotals totals;
  FileNumberCounter numbers;
  std::string lines;
  for (const auto& [name, bytes] : files) {
    const int32_t number = numbers.Next();
    const std::string_view text = TextOf(bytes);
    const int32_t accepted = ScanWords(text, stopWords, [&](std::string_view w, uint32_t, bool emphasis) {
      auto [it, made] = words.try_emplace(std::string(w));
      std::vector<WordOccurrence>& list = it->second.occurrences;
      if (made) {
        list.push_back({number, 1, emphasis});
      } else if (list.back().fileNumber == number) {
        ++list.back().count;
      } else {
        list.push_back({number, 1, emphasis});
        if (!emphasis) ++it->second.fileCount;
      }
    });
    totals.Set(number, accepted);
    const std::string title = LooksLikeHtml(name) ? FindHtmlTitle(text, name) : name;
    AppendTextMode(lines, "http://" + host + "/" + name + " \"" + title + "\" " + std::to_string(bytes.size()) + "\n");
  }
  std::array<int32_t, kLetterCount> letters{};
  for (const auto& [text, word] : words) ++letters[static_cast<std::size_t>(text[0] - 'a')];
  std::string out;
  AppendTextMode(out, std::string(kFormatLine) + "\n");
  for (int i = 0; i < kLetterCount; ++i)
    out += (i > 0 ? " " : "") + std::to_string(letters[static_cast<std::size_t>(i)]);
  AppendTextMode(out, '\n');
  for (const auto& [text, word] : words) {
    out += text + ":";
    for (const WordOccurrence& o : word.occurrences) {
      AppendEncodedNumber(out, static_cast<uint32_t>(o.fileNumber));
      AppendEncodedNumber(out,
                          static_cast<uint32_t>(RankOf(o.count, word.fileCount, totals.Get(o.fileNumber), o.emphasis)));
    }
    out += '\0';
  }
  AppendTextMode(out, std::string(kFilesLine) + "\n");
  return out + lines;
}

// Packed occurrence lists, one total per file and a file written in pieces
// give the written way's bytes: over a thousand files (every chain of the
// totals, numbers past several multiples of 128), counts past what one byte
// packs, emphasis on and off, an index of several pieces.
TEST_F(IndexBuilderTest, TheCompactTablesWriteWhatTheWrittenWayWrites) {
  std::mt19937 random(20);
  std::vector<std::string> vocabulary;
  std::uniform_int_distribution<int> letter('a', 'z'), length(2, 12);
  for (int i = 0; i < 400; ++i) {
    std::string word(static_cast<std::size_t>(length(random)), 'a');
    for (char& c : word) c = static_cast<char>(letter(random));
    vocabulary.push_back(word);
  }
  vocabulary.push_back("the");  // a stop word
  std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
  std::uniform_int_distribution<int> words(0, 80), markup(0, 9);
  std::vector<std::pair<std::string, std::string>> files;
  for (int f = 0; f < 1300; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "p%05d.%s", f, f % 3 == 0 ? "txt" : "html");
    std::string text = f % 3 == 0 ? "" : "<title>Page " + vocabulary[pick(random)] + "</title>\n";
    const int count = f % 97 == 0 ? 3000 : words(random);  // a few long files: counts of hundreds
    for (int w = 0; w < count; ++w) {
      const int m = markup(random);
      if (m == 0) text += "<h1>";
      if (m == 1) text += "</h1>";
      if (m == 2) text += "<B>";
      text += (f % 97 == 0 ? vocabulary[static_cast<std::size_t>(w % 7)] : vocabulary[pick(random)]) +
              (m == 3 ? "\n" : " ");
    }
    files.emplace_back(name, text);
    files_.Write("site/" + files.back().first, text);
  }
  SetServer(Path("site"), "host");
  AddDocMap("/", Path("site") + "/");
  ASSERT_TRUE(BuildIndex(root_, {"/"}).ok());
  const std::string written = IndexTheWrittenWay(files, "host");
  ASSERT_GT(written.size(), std::size_t{1} << 17) << "the index must span several pieces";
  EXPECT_TRUE(ReadFile(files_ / "site/index.skein") == written) << "the compact tables changed the index";
}

TEST_F(IndexBuilderTest, AnEmptyFolderGivesTheEmptyIndex) {
  files_.Write("site/sub/inner.txt", "words below");
  files_.Write("site/.profile", "hidden words");
  SetServer(Path("site"));
  AddDocMap("/", Path("site"));
  ASSERT_TRUE(BuildIndex(root_, {"/"}).ok());
  EXPECT_EQ(ReadFile(files_ / "site/index.skein"), "# SKEIN format 1.0\r\n" + kZeroLetters + "\r\n# SKEIN files\r\n");
}

TEST_F(IndexBuilderTest, FileLinesCarryTitlesAndSkipUnreadableFiles) {
  files_.Write("site/a-empty.html", "<title></title>text");
  files_.Write("site/b-open.html", "<title>Never closed\n\n\n\n\n\n\n\n\n\n\n\n</title>");
  files_.Write("site/c-upper.HTM", "<HEAD><TITLE>Shouting</TITLE></HEAD>");
  files_.Write("site/d-split.html", "<title>A <b>B</b></title>");
  files_.Write("site/e-not.Htm", "<title>Ignored</title>");
  ASSERT_EQ(::symlink(Path("nowhere").c_str(), Path("site/f-dangling.txt").c_str()), 0);
  files_.Write("site/g-last.txt", "");
  SetServer(Path("site"), "host");
  AddDocMap("/", Path("site") + "/");
  ASSERT_TRUE(BuildIndex(root_, {"/"}).ok());
  const std::string index = ReadFile(files_ / "site/index.skein");
  const std::string lines = index.substr(index.find("# SKEIN files\r\n") + 15);
  EXPECT_EQ(lines,
            "http://host/a-empty.html \"\" 19\r\n"
            "http://host/b-open.html \"b-open.html\" 39\r\n"
            "http://host/c-upper.HTM \"Shouting\" 36\r\n"
            "http://host/d-split.html \"A \" 25\r\n"
            "http://host/e-not.Htm \"e-not.Htm\" 22\r\n"
            "http://host/g-last.txt \"g-last.txt\" 0\r\n");  // the dangling link took no number
}

// A device or pipe in a folder may never end, and a line feed in a name would
// split its file line: neither takes a number, and the names are told.
TEST_F(IndexBuilderTest, OnlyPlainFilesWithNamesOnOneLineAreIndexed) {
  files_.Write("site/a.txt", "alpha");
  files_.Write("site/b\nc.txt", "beta");
  files_.Write("site/d\\e\t.txt", "delta");
  ASSERT_EQ(::symlink("/dev/zero", Path("site/endless.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("site/pipe.txt").c_str(), 0600), 0);
  files_.Write("site/z.txt", "zulu");
  SetServer(Path("site"), "host");
  AddDocMap("/", Path("site") + "/");
  const IndexStatus status = BuildIndex(root_, {"/"});
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.leftOut(), std::vector<std::string>{Path("site/b\nc.txt")});
  EXPECT_EQ(LeftOutNotice(status.leftOut()),
            "Left out of the index, since a line feed in the name would break it:\n" + Path("site/b\\nc.txt"));
  EXPECT_EQ(LeftOutNotice({"/a\\b\x01\nc"}),
            "Left out of the index, since a line feed in the name would break it:\n/a\\\\b\\x01\\nc");
  EXPECT_EQ(LeftOutNotice({}), "");
  const std::string index = ReadFile(files_ / "site/index.skein");
  EXPECT_EQ(index.substr(index.find("# SKEIN files\r\n") + 15),
            "http://host/a.txt \"a.txt\" 5\r\n"
            "http://host/d/e\t.txt \"d\\e\t.txt\" 5\r\n"  // a backslash is a separator in a URL
            "http://host/z.txt \"z.txt\" 4\r\n");
  EXPECT_EQ(index.find("beta"), std::string::npos);
}

TEST_F(IndexBuilderTest, FailuresWriteNothing) {
  files_.Write("srv/htdocs/page.txt", "words");
  files_.Write("srv/index.skein", "the previous index");
  SetServer(Path("srv"));
  AddDocMap("/", "htdocs");
  struct Case {
    std::vector<std::string> paths;
    std::string_view message;
  } cases[] = {
      {{"/missing"}, kNotADirectoryMessage},
      {{"/page.txt"}, kNotADirectoryMessage},      // a file, not a folder
      {{"/", "unmapped"}, kNotADirectoryMessage},  // no DocMap value maps it
      {{}, kCannotWriteMessage},                   // no folder indexed: no index path
  };
  for (const Case& c : cases) {
    const IndexStatus status = BuildIndex(root_, c.paths);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), c.message) << (c.paths.empty() ? "" : c.paths.back());
    EXPECT_EQ(ReadFile(files_ / "srv/index.skein"), "the previous index");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(files_ / "srv"), fs::directory_iterator()), 2);
}

// A root folder the user may not add files to, holding an index the user may
// write: no temporary file can go beside it, so the index is written in place.
TEST_F(IndexBuilderTest, AWritableIndexInAFolderClosedToNewFilesIsWrittenInPlace) {
  files_.Write("docs/page.txt", "words");
  files_.Write("srv/index.skein", "the previous index");
  SetServer(Path("srv"));
  AddDocMap("/", Path("docs"));
  corvane::testing::ClosedFolder closed(files_ / "srv");
  if (!closed.closed()) GTEST_SKIP() << "cannot close the folder to new files";
  const IndexStatus status = BuildIndex(root_, {"/"});
  closed.Open();
  EXPECT_TRUE(status.ok()) << status.message();
  const std::string index = ReadFile(files_ / "srv/index.skein");
  EXPECT_TRUE(index.starts_with("# SKEIN format 1.0\r\n")) << index;
  EXPECT_NE(index.find("words:"), std::string::npos) << index;
  EXPECT_EQ(std::distance(fs::directory_iterator(files_ / "srv"), fs::directory_iterator()), 1);
}

// Written in place on a full disk, the new index fails whole: the old one
// is still there to be read, not cut where the disk ran out.
TEST_F(IndexBuilderTest, AnIndexWrittenInPlaceOnAFullDiskLeavesTheOldOneWhole) {
  corvane::testing::SmallTmpfs disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  for (int f = 0; f < 400; ++f) files_.Write("docs/p" + std::to_string(f) + ".txt", "word" + std::to_string(f * 7919));
  fs::create_directory(disk / "srv");
  SetServer((disk / "srv").string());
  AddDocMap("/", Path("docs"));
  const std::string old = "# SKEIN format 1.0\r\n" + kZeroLetters + "\r\n# SKEIN files\r\n";
  { std::ofstream(disk / "srv/index.skein", std::ios::binary) << old; }
  corvane::testing::ClosedFolder closed(disk / "srv");
  if (!closed.closed()) GTEST_SKIP() << "cannot close the folder to new files";
  ASSERT_GT(disk.Fill(), 0u);
  const IndexStatus status = BuildIndex(root_, {"/"});
  closed.Open();
  EXPECT_EQ(status.message(), kCannotWriteMessage);
  EXPECT_EQ(ReadFile(disk / "srv/index.skein"), old);
}

// Another user plants index.skein as a link to a file of the one who builds
// the index: the new index takes the link's place, the file stays as it was.
TEST_F(IndexBuilderTest, APlantedLinkGivesWayAndItsTargetIsUntouched) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  files_.Write("srv/htdocs/page.txt", "words");
  const fs::path victim = files_.Write("victim.conf", "root's settings");
  const fs::path link = files_ / "srv/index.skein";
  fs::create_symlink(victim, link);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  SetServer(Path("srv"));
  AddDocMap("/", "htdocs/");
  ASSERT_TRUE(BuildIndex(root_, {"/"}).ok());
  EXPECT_EQ(ReadFile(victim), "root's settings");
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_NE(ReadFile(link).find("# SKEIN files"), std::string::npos);
}

TEST_F(IndexBuilderTest, AnUncreatableIndexFileFails) {
  files_.Write("docs/page.txt", "words");
  SetServer(Path("no-such-root"));
  AddDocMap("/", Path("docs"));
  IndexBuilder builder(root_);
  builder.Reset();
  ASSERT_TRUE(builder.IndexUrlDirectory("/").ok());
  EXPECT_EQ(builder.WriteIndexFile().message(), kCannotWriteMessage);
  EXPECT_FALSE(fs::exists(files_ / "no-such-root"));
}

TEST(ResolveUrlDirectoryTest, MapsPathsThroughTheLongestPrefix) {
  const IndexServerSettings settings{"C:/Srv/", "host"};
  const std::vector<DocMapValue> docMap = {
      {"/", "htdocs/"}, {"/wsdocs", "manuals"}, {"/wsdocs/api", "/opt/api"}, {"/Img", "pictures"}};
  struct Case {
    std::string url;
    std::optional<std::string> folder;
  } cases[] = {
      {"/", "C:/Srv/htdocs"},
      {"/images", "C:/Srv/htdocs/images"},
      {"/wsdocs", "C:/Srv/htdocs/manuals"},  // relative data lies under the root folder
      {"/wsdocs/sub", "C:/Srv/htdocs/manuals/sub"},
      {"/wsdocs/api/v2/", "/opt/api/v2"},  // absolute data; one trailing separator goes
      {"/img/x", "C:/Srv/htdocs/img/x"},   // prefixes compare with case
      {"/Img/x", "C:/Srv/htdocs/pictures/x"},
      {"relative", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveUrlDirectory(c.url, settings, docMap), c.folder) << c.url;
  EXPECT_EQ(ResolveUrlDirectory("/", {"", ""}, {{"/", "/var/www"}}), "/var/www");
  EXPECT_EQ(ResolveUrlDirectory("/a", {"/srv/", ""}, {{"/a", "D:/data"}}), "D:/data");
}

TEST(UrlRulesTest, TurnsPathsIntoUrls) {
  const IndexServerSettings settings{"/srv/", "www.example.com"};
  const std::vector<UrlRule> rules = BuildUrlRules(settings, {{"/", "htdocs/"}, {"/docs", "/opt/manuals"}});
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].pattern, "/srv/htdocs/");
  EXPECT_EQ(rules[1].replacement, "http://www.example.com/docs");
  struct Case {
    std::string path, url;
  } cases[] = {
      {"/srv/htdocs/a.html", "http://www.example.com/a.html"},
      {"/opt/manuals/x/y.txt", "http://www.example.com/docs/x/y.txt"},
      {"\\srv\\htdocs\\win.txt", "http://www.example.com/win.txt"},  // backslashes first become '/'
      {"/elsewhere/f.txt", "/elsewhere/f.txt"},                      // no rule: stays a path
      {"/srv/htdocs/x/srv/htdocs/y", "http://www.example.com/xhttp://www.example.com/y"},  // every occurrence
  };
  // A folder without its trailing separator keeps the file's own.
  EXPECT_EQ(UrlForPath("/var/www/a.html", BuildUrlRules(settings, {{"/", "/var/www"}})),
            "http://www.example.com//a.html");
  for (const Case& c : cases) EXPECT_EQ(UrlForPath(c.path, rules), c.url) << c.path;
  EXPECT_EQ(BuildUrlRules(settings, {{"/e", ""}})[0].pattern, "/srv/");
  EXPECT_EQ(UrlForPath("/a/b", {{"/a", "/a/a"}}), "/a/a/b");  // replaced text is not searched again
  EXPECT_EQ(UrlForPath("/p", {{"", "never"}}), "/p");         // an empty pattern changes nothing
  EXPECT_EQ(UrlForPath("/" + std::string(2000, 'x'), {}).size(), 999u);
}

}  // namespace
}  // namespace corvane::indexer
