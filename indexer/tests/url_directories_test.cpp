// The URL directory paths the dialog offers, their order, and the saved choice.
#include "indexer/url_directories.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "site_fixture.h"

namespace corvane::indexer {

using namespace corvane::sitemodel;

namespace {

class UrlDirectoriesTest : public testing::SiteFixture {};

// Sorts a copy in plain byte order, not in the lists' own order. Both sides of a comparison go
// through it, so the walk order of the file system does not matter.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(UrlDirectoriesTest, ListsEveryFolderOfEveryDocMapTree) {
  files_.Write("srv/htdocs/index.html", "");
  files_.Write("srv/htdocs/images/icons/a.gif", "");
  files_.Write("srv/htdocs/.git/objects/x", "");  // a dot folder and all below it are left out
  files_.Write("manuals/api/v1/ref.html", "");
  // The target is resolved from the link's own folder, so `up` leads from images back to htdocs. A
  // walk that followed it would list /images/up and go round again.
  ASSERT_EQ(::symlink("..", Path("srv/htdocs/images/up").c_str()), 0);  // a loop back up
  SetServer(Path("srv"));
  // One folder is relative and one absolute, so both ways of resolving a DocMap folder are used:
  // this one ends up below the server root, the /docs one stays as given.
  AddDocMap("/", "htdocs\\");
  AddDocMap("/docs", Path("manuals"));
  AddDocMap("/gone", Path("missing"));  // cannot be entered: adds nothing
  EXPECT_EQ(Sorted(ListUrlDirectories(root_)),
            Sorted({"/", "/images", "/images/icons", "/docs", "/docs/api", "/docs/api/v1"}));
}

TEST_F(UrlDirectoriesTest, NoDocMapListsNothing) {
  SetServer(Path("srv"));
  EXPECT_TRUE(ListUrlDirectories(root_).empty());
}

TEST(UrlListOrderTest, IgnoresLetterCase) {
  std::vector<std::string> list = {"/b", "/A", "/docs/old", "/a", "/B", "/Docs", "/"};
  std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return UrlListLess(a, b); });
  EXPECT_EQ(list, (std::vector<std::string>{"/", "/A", "/a", "/B", "/b", "/Docs", "/docs/old"}));
  // /c sorts after /b at index 4 and before /Docs at index 5, so it goes in at 5.
  EXPECT_EQ(SortedInsertPosition(list, "/c"), 5u);
  EXPECT_EQ(SortedInsertPosition({}, "/c"), 0u);
}

// A saved name uses up the entry it moves. That is why /docs saved twice takes /docs first and
// then /docs/old, the next entry that begins with it.
TEST(RestoreChoiceTest, MovesTheFirstEntryBeginningWithEachSavedName) {
  const std::vector<std::string> all = {"/", "/docs", "/docs/old", "/images"};
  struct Case {
    std::vector<std::string> saved, included, excluded;
  } cases[] = {
      {{"/Docs"}, {"/docs"}, {"/", "/docs/old", "/images"}},
      {{"/doc"}, {"/docs"}, {"/", "/docs/old", "/images"}},  // no entry /doc: the first that begins with it
      {{"/docs", "/docs"}, {"/docs", "/docs/old"}, {"/", "/images"}},
      {{"/images", "/"}, {"/", "/images"}, {"/docs", "/docs/old"}},
      {{"/nothing"}, {}, all},
      {{}, {}, all},
  };
  for (const Case& c : cases) {
    // RestoreChoice changes both lists, so each case starts from a fresh copy of `all`.
    std::vector<std::string> excluded = all, included;
    RestoreChoice(c.saved, excluded, included);
    EXPECT_EQ(included, c.included);
    EXPECT_EQ(excluded, c.excluded);
  }
}

TEST_F(UrlDirectoriesTest, SavingReplacesTheWholeChoice) {
  SaveChoice({"/x", "/docs", "/y"});
  SavedChoice saved(root_);
  ASSERT_TRUE(saved.IsOpen());
  // The names come back in the order they were written, not sorted.
  EXPECT_EQ(saved.Names(), (std::vector<std::string>{"/x", "/docs", "/y"}));
  ASSERT_TRUE(saved.Save({"/docs", "/docs/old"}));
  EXPECT_EQ(SavedChoiceNames(), (std::vector<std::string>{"/docs", "/docs/old"}));
  reg::RegKey dirs;
  ASSERT_EQ(reg::RegOpenKey(root_, std::string(kSorvikToolKey) + "\\IndexedDirs", reg::Access::Read, dirs),
            reg::kSuccess);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_EQ(reg::QueryValueBytes(dirs, "/docs/old", type, data), reg::kSuccess);
  EXPECT_EQ(type, reg::REG_SZ);
  // The stored bytes are the letter and the terminating zero of the REG_SZ text.
  EXPECT_EQ(data, (std::vector<uint8_t>{'i', 0}));
}

TEST_F(UrlDirectoriesTest, WithoutItsKeysTheChoiceIsNeitherReadNorSaved) {
  // The first of the two opens succeeds and the second fails, which must leave the whole choice
  // closed.
  CreateKey(std::string(kSorvikToolKey));  // the tool key alone, no IndexedDirs
  SavedChoice saved(root_);
  EXPECT_FALSE(saved.IsOpen());
  EXPECT_TRUE(saved.Names().empty());
  EXPECT_FALSE(saved.Save({"/docs"}));
  reg::RegKey dirs;
  EXPECT_NE(reg::RegOpenKey(root_, std::string(kSorvikToolKey) + "\\IndexedDirs", reg::Access::Read, dirs),
            reg::kSuccess);
}

TEST_F(UrlDirectoriesTest, TheSavedIncludedListFollowsTheListOrder) {
  files_.Write("site/b/x.txt", "");
  files_.Write("site/A/y.txt", "");
  SetServer(Path("site"));
  AddDocMap("/", Path("site") + "/");
  // The saved order is /b before /a, but the result follows the list order. /a finds the folder A,
  // and /zzz finds nothing and drops out.
  SaveChoice({"/b", "/a", "/zzz"});
  EXPECT_EQ(SavedIncludedList(root_), (std::vector<std::string>{"/A", "/b"}));
}

}  // namespace
}  // namespace corvane::indexer
