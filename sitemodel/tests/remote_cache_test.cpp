// The cache of other servers' results kept between runs: its file, ages and
// limit. What a run takes from it is tested with the program itself.
#include "sitemodel/remote_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/testsupport/test_support.h"

namespace corvane::sitemodel {
namespace {

TEST(CacheAge, ReadsAUnitOrSecondsAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    int64_t seconds;
  };
  const std::vector<Case> cases = {
      {"45s", true, 45}, {"30m", true, 1800}, {"12h", true, 43200},    {"2d", true, 172800}, {"1w", true, 604800},
      {"90", true, 90},  {"0", true, 0},      {"", false, 0},          {"d", false, 0},      {"-1d", false, 0},
      {"2y", false, 0},  {"1.5h", false, 0},  {"99999999d", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t seconds = -7;
    std::string problem;
    EXPECT_EQ(ParseAge(c.text, seconds, problem), c.ok);
    EXPECT_EQ(seconds, c.ok ? c.seconds : -7);
    EXPECT_EQ(problem.empty(), c.ok);
  }
}

CachedResult Result(int64_t checkedAt, uint32_t problem = 0) {
  CachedResult result;
  result.problem = problem;
  if (problem != 0) result.reason = Outcome(ReasonKind::HttpStatus, "404 Not Found", 404);
  result.kind = NodeKind::Html;
  result.mime = "text/html; charset=utf-8";
  result.title = "A \"title\"";
  result.fileStatus = {1234, 784111777};
  result.finalUrl = "http://example.test/new?x=1";
  result.diagnostics = {{0, 1, "the certificate of example.test expires on 2027-01-06 00:00 UTC"},
                        {3, 2, "a message, with: 2,1,5:fakes"}};
  result.checkedAt = checkedAt;
  return result;
}

class RemoteCacheFile : public ::testing::Test {
 protected:
  corvane::testing::TempDir folder_;
  std::string path_ = (folder_.path() / "cache" / "lumetra-remote.db").string();
};

TEST_F(RemoteCacheFile, AResultComesBackWholeWhileItIsYoungEnough) {
  std::string problem;
  {
    auto cache = RemoteCache::Open(path_, problem);
    ASSERT_NE(cache, nullptr) << problem;
    EXPECT_TRUE(cache->Store("http://example.test/old", Result(1000)));
    EXPECT_TRUE(cache->Store("http://example.test/gone", Result(1000, kFlagBroken)));
    CachedResult sound = Result(1000);
    sound.mime.reset();  // absent stays absent, not empty
    sound.title.reset();
    EXPECT_TRUE(cache->Store("http://example.test/bare", sound));
  }
  auto cache = RemoteCache::Open(path_, problem);  // another run
  ASSERT_NE(cache, nullptr) << problem;
  EXPECT_EQ(cache->Find("http://example.test/old", 1500, 600, 0), Result(1000));
  EXPECT_FALSE(cache->Find("http://example.test/old", 1600, 600, 0));  // as old as the age: checked again
  EXPECT_FALSE(cache->Find("http://example.test/old", 900, 600, 0));   // from the future
  EXPECT_FALSE(cache->Find("http://example.test/other", 1500, 600, 0));
  std::optional<CachedResult> bare = cache->Find("http://example.test/bare", 1500, 600, 0);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->mime);
  EXPECT_FALSE(bare->title);
  // A problem has an age of its own, none by default.
  EXPECT_FALSE(cache->Find("http://example.test/gone", 1001, 600, 0));
  EXPECT_EQ(cache->Find("http://example.test/gone", 1500, 600, 3600), Result(1000, kFlagBroken));
}

TEST_F(RemoteCacheFile, PastItsLimitTheOldestGoFirst) {
  std::string problem;
  auto cache = RemoteCache::Open(path_, problem);
  ASSERT_NE(cache, nullptr) << problem;
  cache->SetLimitForTesting(3);
  const std::vector<std::pair<const char*, int64_t>> stored = {{"a", 50}, {"b", 10}, {"c", 30}, {"d", 40}, {"e", 20}};
  for (const auto& [url, when] : stored) EXPECT_TRUE(cache->Store(url, Result(when)));
  EXPECT_TRUE(cache->Store("c", Result(60)));  // replacing is no new entry
  EXPECT_EQ(cache->size(), 3u);
  for (const char* gone : {"b", "e"}) EXPECT_FALSE(cache->Find(gone, 70, 1000, 0)) << gone;
  for (const char* kept : {"a", "c", "d"}) EXPECT_TRUE(cache->Find(kept, 70, 1000, 0)) << kept;
}

TEST_F(RemoteCacheFile, WhatIsNoCacheFileIsRefusedAndLeftAsItWas) {
  const std::string text = "my notes, not a database\n";
  const std::string notes = folder_.Write("notes.db", text).string();
  const std::string fifo = (folder_.path() / "fifo.db").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {notes, fifo, folder_.path().string(), std::string()}) {
    SCOPED_TRACE(path);
    std::string problem;
    EXPECT_EQ(RemoteCache::Open(path, problem), nullptr);
    EXPECT_FALSE(problem.empty());
  }
  EXPECT_EQ(corvane::testing::ReadFile(notes), text);
}

}  // namespace
}  // namespace corvane::sitemodel
