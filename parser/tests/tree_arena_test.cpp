#include "parser/tree_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace corvane::parser {
namespace {

TEST(TreeArena, EveryPieceIsAlignedAndKeepsItsBytes) {
  TreeArena arena;
  // Texts around the chunk sizes: empty, odd lengths that leave the next
  // block unaligned, one filling most of a first chunk; now and then one too
  // large for a shared chunk, or larger than the largest chunk.
  const std::size_t lengths[] = {0, 1, 7, 33, TreeArena::kFirstChunkBytes - 10, 3, 2};
  struct Made {
    block* element;
    attribute* attr;
    char* text;
    std::string expected;
  };
  std::vector<Made> made;
  for (int round = 0; round < 3000; ++round) {
    std::size_t length = lengths[round % std::size(lengths)];
    if (round == 1000) length = TreeArena::kLargestChunkBytes / 4;
    if (round == 2000) length = TreeArena::kLargestChunkBytes + 5;
    Made piece;
    piece.element = arena.NewBlock();
    piece.attr = arena.NewAttribute();
    piece.expected = std::string(length, static_cast<char>('a' + round % 26));
    piece.text = arena.CopyText(piece.expected.data(), length);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(piece.element) % alignof(block), 0u);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(piece.attr) % alignof(attribute), 0u);
    // New pieces start out as their defaults.
    EXPECT_EQ(piece.element->blockClass, kBlockElement);
    EXPECT_EQ(piece.element->child, nullptr);
    EXPECT_EQ(piece.attr->number, kAttrOther);
    piece.element->line = round;
    piece.element->text = piece.text;
    piece.attr->value = piece.text;
    made.push_back(piece);
  }
  // Written after every other piece was made: nothing overlaps.
  for (std::size_t i = 0; i < made.size(); ++i) {
    ASSERT_EQ(made[i].element->line, static_cast<int32_t>(i));
    ASSERT_EQ(made[i].element->text, made[i].text);
    ASSERT_EQ(made[i].attr->value, made[i].text);
    ASSERT_EQ(std::strlen(made[i].text), made[i].expected.size()) << i;
    ASSERT_EQ(made[i].text, made[i].expected) << i;
  }
}

// The anchors' links in document order, and the longest text.
struct Outline {
  std::vector<std::string> links;
  std::vector<std::string> names;
  std::size_t longestText = 0;
};

Outline OutlineOf(const block* root) {
  Outline out;
  std::vector<const block*> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    const block* b = pending.back();
    pending.pop_back();
    if (b->blockClass == kBlockText) out.longestText = std::max(out.longestText, std::strlen(b->text));
    if (b->blockClass == kBlockElement) {
      out.names.push_back(b->name);
      if (const char* href = HTMLGetAttr(b, "href")) out.links.push_back(href);
    }
    if (b->next) pending.push_back(b->next);
    if (b->child) pending.push_back(b->child);
  }
  return out;
}

TEST(TreeArena, ParsedTreesLiveApartAndAreFreedInAnyOrder) {
  // Many small elements over many chunks, and a text larger than any chunk.
  std::string large = "<html><body><p>" + std::string(TreeArena::kLargestChunkBytes + 1, 'w') + "</p>";
  for (int i = 0; i < 3000; ++i) large += "<dl><dt>t<dd><a href=x" + std::to_string(i) + ">a</a></dl>";
  const std::string small = "<p><a href=only>b</a><b>c</b>";
  for (bool largeFirst : {true, false}) {
    block* first = HTMLParseText(large.data(), large.size());
    block* second = HTMLParseText(small.data(), small.size());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Outline big = OutlineOf(first);
    ASSERT_EQ(big.links.size(), 3000u);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(big.links[i], "x" + std::to_string(i));
    EXPECT_EQ(big.longestText, TreeArena::kLargestChunkBytes + 1);
    EXPECT_EQ(std::count(big.names.begin(), big.names.end(), "dd"), 3000);

    HTMLFreeTree(largeFirst ? first : second);
    const block* kept = largeFirst ? second : first;
    Outline left = OutlineOf(kept);
    if (largeFirst) {
      EXPECT_EQ(left.links, std::vector<std::string>{"only"});
      EXPECT_EQ(left.names, (std::vector<std::string>{"html", "head", "title", "body", "p", "a", "b"}));
    } else {
      EXPECT_EQ(left.links, big.links);
      EXPECT_EQ(left.names, big.names);
    }
    HTMLFreeTree(largeFirst ? second : first);
  }
}

}  // namespace
}  // namespace corvane::parser
