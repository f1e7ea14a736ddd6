// The folders and files that Choose Local HREF offers, and the HREF it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/server_config.h"
#include "whatsnew/href_folders.h"

namespace corvane::whatsnew {

using namespace corvane::sitemodel;

namespace {

using corvane::testing::PrivateStore;
using corvane::testing::TempDir;

// Builds a small site on disk and points the store at it, then checks how ReadDocMapEntries and
// ListFolderLines turn the store's settings into the folders offered. Server and DocMap write the
// settings; LineTexts runs both steps and keeps the text of each line. root_ has no separator at
// its end, so a test that needs one adds it.
class HrefFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // ServerRoot/htdocs/{index.html, .hidden/, news/{a.html, old/}}, ServerRoot/htdocs/img/icons/,
    // and a folder outside ServerRoot.
    site_.Write("root/htdocs/index.html", "i");
    site_.Write("root/htdocs/.hidden/secret.html", "s");
    site_.Write("root/htdocs/news/a.html", "a");
    site_.Write("root/htdocs/news/.draft.html", "d");
    std::filesystem::create_directories(site_ / "root/htdocs/news/old");
    std::filesystem::create_directories(site_ / "root/htdocs/img/icons");
    site_.Write("elsewhere/docs/manual.html", "m");
    root_ = (site_ / "root").string();
  }

  static void Server(std::string_view name, std::string_view text) {
    corvane::testing::SetStoreText(kServerKey, name, text);
  }
  static void DocMap(std::string_view name, std::string_view text) {
    corvane::testing::SetStoreText(kServerDocMapKey, name, text);
  }

  std::vector<std::string> LineTexts() {
    std::vector<std::string> texts;
    for (const FolderLine& line : ListFolderLines(ReadDocMapEntries(reg::LocalMachine()))) texts.push_back(line.text);
    return texts;
  }

  PrivateStore store_;
  TempDir site_;
  std::string root_;
};

TEST_F(HrefFolders, EntriesResolveBelowServerRootAndTheDocumentRoot) {
  Server("ServerRoot", root_);  // no separator at the end: one is added
  DocMap("/", "htdocs/");
  // img/ is relative, so it is looked for below the folder mapped to /, not directly below
  // ServerRoot; the full path of /ext/ is used as it stands.
  DocMap("/images/", "img/");
  DocMap("/ext/", (site_ / "elsewhere/docs").string());
  const std::vector<DocMapEntry> entries = ReadDocMapEntries(reg::LocalMachine());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].fullPath, root_ + "/htdocs/");
  EXPECT_EQ(entries[1].fullPath, root_ + "/htdocs/img/");
  EXPECT_EQ(entries[1].folderAsWritten, "img/");
  EXPECT_EQ(entries[2].fullPath, (site_ / "elsewhere/docs").string());

  const std::vector<FolderLine> lines = ListFolderLines(entries);
  std::vector<std::string> texts;
  for (const FolderLine& line : lines) texts.push_back(line.text);
  std::sort(texts.begin(), texts.end());
  // /images/ and /img are the same folder, reached once by its own mapping and once as a subfolder
  // of the document root, and both are listed. The .hidden folder is not.
  EXPECT_EQ(texts, (std::vector<std::string>{"/", "/ext/", "/images/", "/images/icons", "/img", "/img/icons", "/news",
                                             "/news/old"}));
  const auto news = std::find_if(lines.begin(), lines.end(), [](const FolderLine& l) { return l.text == "/news"; });
  ASSERT_NE(news, lines.end());
  EXPECT_EQ(news->folder, root_ + "/htdocs/news");
}

// A subfolder's text is the mapped name, then a slash if the folder was written without a final
// separator, then the subfolder: htdocs under / gives //img, while htdocs/ gives /img. In the
// first case /img begins with a slash, so it is a full path and not a folder below htdocs, and
// /images/ has no line. In the last, the relative htdocs/ has nothing to stand on without
// ServerRoot.
TEST_F(HrefFolders, PathsAreJoinedAsWritten) {
  const struct {
    const char* name;
    std::string serverRoot, rootData, imagesData;
    std::vector<std::string> lines;
  } cases[] = {
      {"root folder without a final separator lists subfolders after a second slash",
       root_ + "/",
       "htdocs",
       "/img",
       {"/", "//img", "//img/icons", "//news", "//news/old"}},
      {"backslashes of Windows-style data separate too",
       root_ + "\\",
       "htdocs\\",
       "img\\",
       {"/", "/images/", "/images/icons", "/img", "/img/icons", "/news", "/news/old"}},
      {"a document root that is a full path takes the place of ServerRoot",
       "",
       root_ + "/htdocs/",
       "img/",
       {"/", "/images/", "/images/icons", "/img", "/img/icons", "/news", "/news/old"}},
      {"without ServerRoot only full paths are listed",
       "",
       "htdocs/",
       root_ + "/htdocs/img",
       {"/images/", "/images//icons"}},
  };
  for (const auto& c : cases) {
    // A store per case, since the last two cases need ServerRoot to be absent, not left over from
    // the one before.
    PrivateStore fresh;
    if (!c.serverRoot.empty()) Server("ServerRoot", c.serverRoot);
    DocMap("/", c.rootData);
    DocMap("/images/", c.imagesData);
    std::vector<std::string> texts = LineTexts();
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, c.lines) << c.name;
  }
}

TEST_F(HrefFolders, MissingPiecesGiveShorterLists) {
  EXPECT_TRUE(LineTexts().empty());  // no DocMap key
  Server("ServerRoot", root_);
  DocMap("/gone/", "no/such/folder");
  DocMap("/", "htdocs/");
  DocMap(std::string(300, 'n'), "htdocs/");  // a name too long to read
  std::vector<std::string> texts = LineTexts();
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"/", "/img", "/img/icons", "/news", "/news/old"}));
}

TEST_F(HrefFolders, LinksBackUpTheTreeAreListedOnce) {
  // news/loop leads back to htdocs, so a walk that followed links without remembering folders
  // would go round again and again.
  std::filesystem::create_directory_symlink(site_ / "root/htdocs", site_ / "root/htdocs/news/loop");
  Server("ServerRoot", root_);
  DocMap("/", "htdocs/");
  const std::vector<std::string> texts = LineTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "/news"), 1);
  // Five lines come from the real folders; the sixth leaves room for the link itself, which may or
  // may not be listed.
  EXPECT_LE(texts.size(), 6u);
}

TEST_F(HrefFolders, FileNamesAreTheFolderOwnFilesWithoutDotNames) {
  std::vector<std::string> names = ListFileNames(root_ + "/htdocs/news");
  // Neither .draft.html nor the folder old is offered.
  EXPECT_EQ(names, (std::vector<std::string>{"a.html"}));
  names = ListFileNames(root_ + "/htdocs");
  EXPECT_EQ(names, (std::vector<std::string>{"index.html"}));
  EXPECT_TRUE(ListFileNames(root_ + "/nowhere").empty());
}

TEST(ComposeHref, FolderTextASlashUnlessItEndsWithOneAndTheName) {
  // An empty folder still gives a leading slash, and an empty name leaves the folder with a final
  // one.
  const struct {
    const char* folder;
    const char* file;
    const char* href;
  } cases[] = {
      {"/", "index.html", "/index.html"},
      {"/news", "a.html", "/news/a.html"},
      {"/images/", "logo.gif", "/images/logo.gif"},
      {"", "typed.html", "/typed.html"},
      {"/news", "", "/news/"},
  };
  for (const auto& c : cases) EXPECT_EQ(ComposeHref(c.folder, c.file), c.href) << c.folder << " + " << c.file;
}

}  // namespace
}  // namespace corvane::whatsnew
