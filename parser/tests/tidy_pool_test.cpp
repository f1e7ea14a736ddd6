#include "parser/tidy_pool.h"

#include <gtest/gtest.h>
#include <tidy/tidybuffio.h>

#include <cstring>
#include <string>

namespace corvane::parser {
namespace {

TEST(TidyPool, BlocksKeepTheirContentWhenTheyGrow) {
  TidyPool pool;
  TidyAllocator* allocator = pool.allocator();
  auto* text = static_cast<char*>(allocator->vtbl->alloc(allocator, 6));
  std::memcpy(text, "hello", 6);
  // Small to small, small to large (malloc), large to larger.
  for (std::size_t size : {std::size_t{40}, std::size_t{64} << 10, std::size_t{1} << 20}) {
    text = static_cast<char*>(allocator->vtbl->realloc(allocator, text, size));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hello");
    text[size - 1] = 'x';  // the whole size is usable
  }
  EXPECT_EQ(pool.liveLargeBlocks(), 1u);
  allocator->vtbl->free(allocator, text);
  EXPECT_EQ(pool.liveLargeBlocks(), 0u);
  allocator->vtbl->free(allocator, nullptr);
}

TEST(TidyPool, ResetGivesBackWhatWasNotFreed) {
  TidyPool pool;
  TidyAllocator* allocator = pool.allocator();
  for (int i = 0; i < 3; ++i) allocator->vtbl->alloc(allocator, std::size_t{100} << 10);
  for (int i = 0; i < 100000; ++i) allocator->vtbl->alloc(allocator, 100);
  EXPECT_EQ(pool.liveLargeBlocks(), 3u);
  std::size_t grown = pool.chunks();
  EXPECT_GT(grown, 1u);
  pool.Reset();
  EXPECT_EQ(pool.liveLargeBlocks(), 0u);
  EXPECT_LE(pool.chunks(), grown);
}

TEST(TidyPool, ResetKeepsAtMostTheChunksItIsToldTo) {
  struct Case {
    std::size_t keptBytes;
    std::size_t keptChunks;
  };
  const Case cases[] = {
      {TidyPool::kDefaultKeptBytes, TidyPool::kDefaultKeptBytes / TidyPool::kChunkBytes},
      {2 * TidyPool::kChunkBytes + 1, 2},
      {0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keptBytes);
    TidyPool pool;
    EXPECT_EQ(pool.keptBytes(), TidyPool::kDefaultKeptBytes);
    pool.SetKeptBytes(c.keptBytes);
    TidyAllocator* allocator = pool.allocator();
    // Far more than the default keeps: 64 chunks of small blocks (240 bytes and a 16-byte header each).
    for (std::size_t i = 0; i < 64 * TidyPool::kChunkBytes / 256; ++i) allocator->vtbl->alloc(allocator, 240);
    ASSERT_GE(pool.chunks(), 64u);
    pool.Reset();
    EXPECT_EQ(pool.chunks(), c.keptChunks);
    // The pool still serves after giving its chunks back.
    auto* text = static_cast<char*>(allocator->vtbl->alloc(allocator, 6));
    ASSERT_NE(text, nullptr);
    std::memcpy(text, "again", 6);
    EXPECT_STREQ(text, "again");
  }
}

TEST(TidyPool, FreedSmallBlocksAreHandedOutAgain) {
  TidyPool pool;
  TidyAllocator* allocator = pool.allocator();
  auto alloc = [&](std::size_t bytes) { return static_cast<char*>(allocator->vtbl->alloc(allocator, bytes)); };
  auto release = [&](void* block) { allocator->vtbl->free(allocator, block); };
  // Tidy formats every warning in buffers it frees at once: a page with a
  // warning per item must not take a new buffer for each.
  for (int i = 0; i < 200000; ++i) {
    char* message = alloc(2048);
    char* detail = alloc(100);
    std::memset(message, 'm', 2048);
    std::memset(detail, 'd', 100);
    release(detail);
    release(message);
  }
  EXPECT_EQ(pool.chunks(), 1u);
  EXPECT_EQ(pool.freeSmallBlocks(), 2u);

  // A block handed out again is the freed one and overlaps no live block.
  char* kept = alloc(40);
  std::memset(kept, 'k', 40);
  char* freed = alloc(40);
  release(freed);
  char* again = alloc(33);  // rounds to the same size
  EXPECT_EQ(again, freed);
  std::memset(again, 'a', 33);
  EXPECT_EQ(std::string(kept, 40), std::string(40, 'k'));
  EXPECT_EQ(pool.freeSmallBlocks(), 2u);  // the 2048 and the 100 of the loop

  // A block grown past its size moves and gives its old place back.
  char* grown = static_cast<char*>(allocator->vtbl->realloc(allocator, again, 500));
  EXPECT_NE(grown, again);
  EXPECT_EQ(std::string(grown, 33), std::string(33, 'a'));
  EXPECT_EQ(alloc(40), again);

  pool.Reset();
  EXPECT_EQ(pool.freeSmallBlocks(), 0u);
  // After Reset the chunk is filled from its start again, not from old lists.
  char* first = alloc(2048);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(pool.freeSmallBlocks(), 0u);
}

// Every node of tidy's tree as "name:line" in document order, iteratively.
std::string Outline(TidyDoc doc) {
  std::string out;
  std::vector<TidyNode> pending = {tidyGetRoot(doc)};
  while (!pending.empty()) {
    TidyNode node = pending.back();
    pending.pop_back();
    const char* name = tidyNodeGetName(node);
    out += std::string(name ? name : "#") + ":" + std::to_string(tidyNodeLine(node)) + " ";
    std::vector<TidyNode> children;
    for (TidyNode child = tidyGetChild(node); child; child = tidyGetNext(child)) children.push_back(child);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return out;
}

TEST(TidyPool, TidyParsesThePagesAsWithItsOwnAllocator) {
  TidyPool pool;
  std::string page = "<html><head><title>t</title></head><body>";
  for (int i = 0; i < 2000; ++i)
    page += "<p class=c" + std::to_string(i) + ">text <a href=\"x" + std::to_string(i) + "\">a</a>\n";
  page += std::string(100000, 'w') + "</body></html>";  // a text long enough for the lexer's large buffers
  for (int round = 0; round < 3; ++round) {
    TidyDoc plain = tidyCreate();
    TidyDoc pooled = tidyCreateWithAllocator(pool.allocator());
    for (TidyDoc doc : {plain, pooled}) {
      tidyOptSetBool(doc, TidyQuiet, yes);
      tidyOptSetBool(doc, TidyShowWarnings, no);
      TidyBuffer sink;
      tidyBufInit(&sink);
      tidySetErrorBuffer(doc, &sink);
      EXPECT_GE(tidyParseString(doc, page.c_str()), 0);
      tidyBufFree(&sink);
    }
    EXPECT_EQ(Outline(pooled), Outline(plain));
    tidyRelease(plain);
    tidyRelease(pooled);
    EXPECT_EQ(pool.liveLargeBlocks(), 0u);
    pool.Reset();
  }
}

}  // namespace
}  // namespace corvane::parser
