// The folder tree walk: which folders it visits, and in what order.
#include "platform/folder_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The visited folders relative to `top` ("" for top itself), in visiting order.
std::vector<std::string> Walked(const fs::path& top) {
  std::vector<std::string> seen;
  const std::string prefix = top.string();
  WalkFolderTree(prefix, [&](const std::string& folder) {
    EXPECT_EQ(folder.rfind(prefix, 0), 0u) << folder;
    seen.push_back(folder.substr(std::min(prefix.size(), folder.size())));
  });
  return seen;
}

std::vector<std::string> Sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

TEST(WalkFolderTree, VisitsEveryFolderOnceEachBeforeTheOnesInside) {
  TempDir dir;
  dir.Write("site/a/b/deep.html", "x");
  dir.Write("site/a/page.html", "x");
  dir.Write("site/c/page.html", "x");
  dir.Write("site/.hidden/inside/page.html", "x");
  dir.Write("site/top.html", "x");
  dir.Write("elsewhere/e/page.html", "x");
  const fs::path site = dir / "site";
  fs::create_directory_symlink(site, site / "a/up");                 // a loop
  fs::create_directory_symlink(dir / "elsewhere", site / "linked");  // a folder elsewhere
  fs::create_symlink(site / "top.html", site / "file-link");         // a file, not walked
  fs::create_directory_symlink(dir / "gone", site / "dangling");     // leads nowhere

  const std::vector<std::string> walked = Walked(site);
  EXPECT_EQ(Sorted(walked), (std::vector<std::string>{"", "/a", "/a/b", "/c", "/linked", "/linked/e"}));
  ASSERT_FALSE(walked.empty());
  EXPECT_EQ(walked.front(), "");
  for (std::size_t i = 0; i < walked.size(); ++i) {
    const std::string& folder = walked[i];
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0) continue;
    const auto parent = std::find(walked.begin(), walked.end(), folder.substr(0, slash));
    EXPECT_LT(parent - walked.begin(), static_cast<std::ptrdiff_t>(i)) << folder;
  }
}

TEST(WalkFolderTree, WhatCannotBeReadIsLeftOutWithEverythingBelowIt) {
  TempDir dir;
  dir.Write("file.html", "x");
  dir.Write("site/closed/inner/page.html", "x");
  EXPECT_TRUE(Walked(dir / "absent").empty());
  EXPECT_TRUE(Walked(dir / "file.html").empty());
  // A top given with its trailing slash: one slash before each name.
  EXPECT_EQ(Sorted(Walked(dir.path().string() + "/site/")), (std::vector<std::string>{"", "closed", "closed/inner"}));

  if (::geteuid() == 0) GTEST_SKIP() << "root may read any folder";
  const fs::path closed = dir / "site/closed";
  ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
  const std::vector<std::string> walked = Walked(dir / "site");
  ::chmod(closed.c_str(), 0755);
  EXPECT_EQ(walked, (std::vector<std::string>{""}));
}

TEST(JoinFolderEntry, AddsOneSlashOnly) {
  EXPECT_EQ(JoinFolderEntry("/srv/site", "a"), "/srv/site/a");
  EXPECT_EQ(JoinFolderEntry("/srv/site/", "a"), "/srv/site/a");
  EXPECT_EQ(JoinFolderEntry("", "a"), "/a");
  // A backslash is part of a name here, not a separator.
  EXPECT_EQ(JoinFolderEntry("/srv/odd\\", "a"), "/srv/odd\\/a");
}

}  // namespace
}  // namespace corvane
