// The directory watchers: which folders a tree watches, and the reports of
// changes anywhere below them, handed to the main thread.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/directory_watcher.h"
#include "browser/windows/arbor_doc.h"
#include "browser/windows/arbor_view.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One server configuration and the folders it must give, in the order in which the DocMap entries
// were created. A missing serverRoot means that the value is not written at all, which differs
// from an empty one.
struct DocMapCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> docMap;  // in creation order
  std::optional<std::string> serverRoot;
  std::vector<std::string> expected;
};

TEST(DocMapDirectories, FollowTheServersFolders) {
  const std::vector<DocMapCase> cases = {
      {"relative entry below a relative root and ServerRoot without slash",
       {{"/", "docs\\"}, {"/img/", "pictures"}},
       "/srv/www",
       {"/srv/www/docs/", "/srv/www/docs/pictures"}},
      {"absolute data stands as it is", {{"/", "/var/site"}, {"/x/", "C:\\x"}}, "/srv", {"/var/site", "C:/x"}},
      {"an absolute root replaces ServerRoot",
       {{"/", "/var/site"}, {"/a/", "a"}},
       "/srv",
       {"/var/site", "/var/site/a"}},
      {"without ServerRoot the data is unchanged", {{"/a/", "a\\b"}}, std::nullopt, {"a/b"}},
      {"steps up are taken out", {{"/", "site"}, {"/up/", "..\\other"}}, "/srv", {"/srv/site", "/srv/other"}},
  };
  for (const DocMapCase& c : cases) {
    testing::ServerStore store{kServerKey};
    if (c.serverRoot) store.SetText("", "ServerRoot", *c.serverRoot);
    for (const auto& [name, data] : c.docMap) store.SetText("DocMap", name, data);
    EXPECT_EQ(DocMapDirectories(store.server()), c.expected) << c.name;
  }
  testing::ServerStore store{kServerKey};
  EXPECT_TRUE(DocMapDirectories(store.server()).empty()) << "no DocMap";
}

// Counts the reports a watcher gives, as its thread gives them.
struct Reports {
  std::atomic<int> count{0};
  // The machine refused a watch while the test ran (another program took the
  // last ones): what the test checks can then not be seen.
  std::atomic<bool> limited{false};
  DirectoryWatcher::Callbacks callbacks() {
    return {[this] { ++count; }, [this] { limited = true; }};
  }
  bool WaitFor(int at_least, std::chrono::milliseconds limit = 5000ms) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (count.load() < at_least)
      if (std::chrono::steady_clock::now() > end) return false;
      else std::this_thread::sleep_for(5ms);
    return true;
  }
};

// Creates the file or replaces its content. The stream is a temporary, so the file is written and
// closed when the call returns.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Why the machine cannot give a watcher `count` watches now (another program
// holds the user's inotify instances or watches), or nothing when it can.
std::optional<std::string> NoWatchesToSpare(std::size_t count) {
  testing::TempDir dir;
  const int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return std::string("no inotify instance to spare: ") + std::strerror(errno);
  std::optional<std::string> why;
  for (std::size_t i = 0; i < count && !why; ++i) {
    const fs::path folder = dir / std::to_string(i);
    fs::create_directory(folder);
    if (inotify_add_watch(fd, folder.c_str(), IN_CREATE) < 0)
      why = "only " + std::to_string(i) + " of the " + std::to_string(count) +
            " inotify watches this test needs are free: " + std::strerror(errno);
  }
  ::close(fd);
  return why;
}

// A test of the watchers skips, saying why, where the machine has too few to give.
#define SKIP_WITHOUT_WATCHES(count) \
  if (auto why = NoWatchesToSpare(count)) GTEST_SKIP() << *why

// Waits for the reports, skipping where the machine refused a watch meanwhile.
#define ASSERT_REPORTED(reports, atLeast)                                                    \
  if (!(reports).WaitFor(atLeast)) {                                                         \
    if ((reports).limited) GTEST_SKIP() << "the machine refused a watch while the test ran"; \
    FAIL() << "no report " << (atLeast);                                                     \
  }

TEST(DirectoryWatcher, ReportsChangesBelowItOnceUntilAcknowledged) {
  testing::TempDir dir;
  fs::create_directories(dir / "site/deep");
  SKIP_WITHOUT_WATCHES(2);
  Reports reports;
  DirectoryWatcher watcher((dir / "site").string(), reports.callbacks());
  ASSERT_TRUE(watcher.Start());
  if (reports.limited) GTEST_SKIP() << "the machine refused a watch while the test ran";
  EXPECT_EQ(watcher.WatchedFolders(), 2u);

  Touch(dir / "site/deep/page.html");
  ASSERT_REPORTED(reports, 1);
  // A storm before the report was handled gives no second report.
  for (int i = 0; i < 2000; ++i) Touch(dir / ("site/f" + std::to_string(i)));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(reports.count.load(), 1);

  watcher.Acknowledge();
  Touch(dir / "site/again.html");
  ASSERT_REPORTED(reports, 2);
}

TEST(DirectoryWatcher, WatchesFoldersMadeLater) {
  testing::TempDir dir;
  fs::create_directories(dir / "site");
  SKIP_WITHOUT_WATCHES(3);
  Reports reports;
  DirectoryWatcher watcher((dir / "site").string(), reports.callbacks());
  ASSERT_TRUE(watcher.Start());
  fs::create_directories(dir / "site/new/inner");
  ASSERT_REPORTED(reports, 1);
  // The new folder and the one made in it at once are both watched.
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (watcher.WatchedFolders() < 3 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  if (reports.limited) GTEST_SKIP() << "the machine refused a watch while the test ran";
  EXPECT_EQ(watcher.WatchedFolders(), 3u);
  watcher.Acknowledge();
  Touch(dir / "site/new/inner/page.html");
  ASSERT_REPORTED(reports, 2);
}

// A deploy that swaps the site folder, or takes away the folders above it
// and makes them again: the watcher reports the change and takes up the
// new tree, whose changes it reports from then on.
TEST(DirectoryWatcher, AFolderThatGoesAndComesBackIsWatchedAgain) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> swap;
  } cases[] = {
      {"rm -rf site; mv site.new site",
       [](const fs::path& dir) {
         fs::remove_all(dir / "up/site");
         fs::rename(dir / "up/site.new", dir / "up/site");
       }},
      {"mv site site.old; mv site.new site",
       [](const fs::path& dir) {
         fs::rename(dir / "up/site", dir / "site.old");
         fs::rename(dir / "up/site.new", dir / "up/site");
       }},
      {"the folder above goes too, and both are made again",
       [](const fs::path& dir) {
         fs::remove_all(dir / "up");
         fs::create_directories(dir / "up/site/deep");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    fs::create_directories(dir / "up/site/deep");
    fs::create_directories(dir / "up/site.new/deep");
    SKIP_WITHOUT_WATCHES(6);
    Reports reports;
    DirectoryWatcher watcher((dir / "up/site").string(), reports.callbacks());
    ASSERT_TRUE(watcher.Start());
    c.swap(dir.path());
    ASSERT_REPORTED(reports, 1);
    // The new tree is taken up whole: a change deep in it is reported.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (watcher.WatchedFolders() < 2 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(watcher.WatchedFolders(), 2u);
    watcher.Acknowledge();
    const int before = reports.count.load();
    Touch(dir / "up/site/deep/page.html");
    ASSERT_REPORTED(reports, before + 1);
  }
}

TEST(DirectoryWatcher, AMissingFolderLeavesItIdleAndAClosedOneEndsAtOnce) {
  testing::TempDir dir;
  SKIP_WITHOUT_WATCHES(1);
  DirectoryWatcher missing((dir / "nowhere").string(), {[] {}, {}});
  EXPECT_FALSE(missing.Start());
  EXPECT_FALSE(missing.running());

  auto watcher = std::make_unique<DirectoryWatcher>(dir.path().string(), DirectoryWatcher::Callbacks{[] {}, {}});
  ASSERT_TRUE(watcher->Start());
  EXPECT_TRUE(watcher->running());
  // Woken and joined by its end, with no change to wake it.
  watcher.reset();
}

class DocumentWatch : public ui::testing::QtTest {};

TEST_F(DocumentWatch, AChangeInTheSiteSchedulesARefreshOfEveryView) {
  Session session_;
  testing::TempDir dir;
  fs::create_directories(dir / "site");
  SKIP_WITHOUT_WATCHES(1);
  testing::ServerStore store{kServerKey};
  store.SetText("DocMap", "/", (dir / "site").string());
  store.SetText("DocMap", "/gone/", (dir / "missing").string());

  auto* node = new CNode();
  node->SetHyperlink("http://localhost/", nullptr);
  node->SetExamined(true);
  auto doc = std::make_unique<CArborDoc>(session_, node, true);
  auto view = std::make_unique<CArborView>(*doc);
  doc->StartWatchers(store.server());
  ASSERT_EQ(doc->WatcherCount(), 2u);
  EXPECT_TRUE(doc->watchers()[0]->running());
  EXPECT_FALSE(doc->watchers()[1]->running());
  EXPECT_FALSE(view->refreshPending());

  Touch(dir / "site/index.html");
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!view->refreshPending() && std::chrono::steady_clock::now() < end) QApplication::processEvents();
  EXPECT_TRUE(view->refreshPending());

  // A report still queued when its document goes reaches nothing.
  doc->watchers()[0]->Acknowledge();
  Touch(dir / "site/other.html");
  std::this_thread::sleep_for(100ms);
  view.reset();
  doc.reset();
  QApplication::processEvents();
}

}  // namespace
}  // namespace corvane::browser
