#include "counters/value_name.h"

#include <gtest/gtest.h>

namespace corvane::counters {
namespace {

TEST(ValueNameTest, WordsMatchByPrefixInEitherDirection) {
  struct Case {
    const wchar_t* name;
    RequestKind kind;
  };
  const Case cases[] = {
      {nullptr, RequestKind::Global},     {L"", RequestKind::Global},        {L"Global", RequestKind::Global},
      {L"Glob", RequestKind::Global},     {L"GlobalX", RequestKind::Global}, {L"G", RequestKind::Global},
      {L"Foreign", RequestKind::Foreign}, {L"For", RequestKind::Foreign},    {L"Costly", RequestKind::Costly},
      {L"Cost", RequestKind::Costly},     {L"Costs", RequestKind::Items},    {L"global", RequestKind::Items},
      {L"238 240", RequestKind::Items},   {L"Gx", RequestKind::Items},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyValueName(c.name), c.kind) << (c.name ? c.name : L"(none)");
  }
}

TEST(ItemListTest, FindsOnlyWholeValidNumbers) {
  struct Case {
    const wchar_t* items;
    bool names240;
  };
  const Case cases[] = {
      {L"238 240 242", true},    {L"240", true},   {L"  240  ", true}, {L"238 242", false}, {L"2400", false},
      {L"24x0", false},          {L"x240", true},  // a mark before the first digit does not spoil the number
      {L"2x 240", true},         {L"240x", false}, {L"024", false},    {L"0240", true},     {L"", false},
      {L"240\t1", false},         // only spaces separate items
      {L"4294967536", false},     // 2^32 + 240: too large, must not wrap onto 240
      {L"4294967295 240", true},  // the largest 32-bit number is still a number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemListNames(c.items, 240), c.names240) << c.items;
  }
  EXPECT_TRUE(ItemListNames(L"1 4294967295", 4294967295u));
}

}  // namespace
}  // namespace corvane::counters
