#include "counters/perf_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "counters/object_template.h"
#include "counters/perf_layout.h"

namespace corvane::counters {
namespace {

// The object's name index is firstCounter and its help index one more; its two counters take the
// following pairs, so 240 gives counters 242 and 244. The definitions come from the template, and
// the counter block follows directly after them.
std::vector<uint8_t> OneObject(uint32_t firstCounter, uint32_t count, uint32_t bytes) {
  ObjectTemplate object;
  object.SetTitleIndexes(firstCounter, firstCounter + 1);
  std::vector<uint8_t> data(kObjectBytes);
  std::memcpy(data.data(), object.bytes(), kDefinitionBytes);
  WriteCounterBlock(data.data() + kDefinitionBytes, count, bytes);
  return data;
}

TEST(PerfDataTest, ReadsObjectsCountersAndValues) {
  std::vector<uint8_t> data = OneObject(240, 7, 4096);
  const std::vector<uint8_t> second = OneObject(500, 9, 0);
  // The second object starts right where the first ends, so it is found only if the parser steps
  // by the first one's total length.
  data.insert(data.end(), second.begin(), second.end());

  std::vector<PerfObject> objects;
  std::string error;
  ASSERT_TRUE(ParsePerfData(data.data(), data.size(), 2, objects, error)) << error;
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].nameIndex, 240u);
  EXPECT_EQ(objects[0].helpIndex, 241u);
  EXPECT_FALSE(objects[0].hasInstances);
  ASSERT_EQ(objects[0].counters.size(), 2u);
  EXPECT_EQ(objects[0].counters[0].nameIndex, 242u);
  EXPECT_EQ(objects[0].counters[0].value, 7u);
  EXPECT_EQ(objects[0].counters[1].nameIndex, 244u);
  EXPECT_EQ(objects[0].counters[1].helpIndex, 245u);
  // The second counter holds bytes in units of 1024: 4096 / 1024 = 4.
  EXPECT_EQ(objects[0].counters[1].value, 4u);
  EXPECT_EQ(objects[0].counters[1].type, kPerfCounterCounter);
  EXPECT_EQ(objects[1].nameIndex, 500u);
  EXPECT_EQ(objects[1].counters[0].value, 9u);

  // An object with instances: its definitions are read, its values are not.
  std::vector<uint8_t> withInstances = OneObject(600, 1, 1);
  // An instance count of 0 still marks an object as having instances; the template's own value
  // means it has none.
  StoreLe32(&withInstances[kObjNumInstances], 0);
  StoreLe32(&withInstances[kDefinitionBytes + kBlockByteLength], 0xFFFFFFFF);  // would fail as a counter block
  ASSERT_TRUE(ParsePerfData(withInstances.data(), withInstances.size(), 1, objects, error)) << error;
  EXPECT_TRUE(objects[0].hasInstances);
  EXPECT_EQ(objects[0].counters.size(), 2u);
  // OneObject wrote a count of 1, so a 0 here shows that the value was left unread.
  EXPECT_EQ(objects[0].counters[0].value, 0u);

  // The vector still holds the object of the previous call, so this also shows that a parse clears
  // old results.
  ASSERT_TRUE(ParsePerfData(nullptr, 0, 0, objects, error));
  EXPECT_TRUE(objects.empty());
}

TEST(PerfDataTest, RefusesLengthsAndOffsetsOutsideTheData) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint32_t objectCount;
  };
  const Case cases[] = {
      {"cut inside the header", [](auto& d) { d.resize(40); }, 1},
      {"cut inside the counter block", [](auto& d) { d.resize(150); }, 1},
      {"a second object that is not there", [](auto&) {}, 2},
      {"total length beyond the data", [](auto& d) { StoreLe32(&d[kObjTotalByteLength], 4000); }, 1},
      {"header length below the header", [](auto& d) { StoreLe32(&d[kObjHeaderLength], 8); }, 1},
      {"definitions longer than the object", [](auto& d) { StoreLe32(&d[kObjDefinitionLength], 200); }, 1},
      {"more counters than definitions", [](auto& d) { StoreLe32(&d[kObjNumCounters], 3); }, 1},
      {"a counter definition of length 0", [](auto& d) { StoreLe32(&d[kObjectHeaderBytes + kDefByteLength], 0); }, 1},
      {"a counter outside the block", [](auto& d) { StoreLe32(&d[kObjectHeaderBytes + kDefCounterOffset], 10); }, 1},
      {"a counter of 3 bytes", [](auto& d) { StoreLe32(&d[kObjectHeaderBytes + kDefCounterSize], 3); }, 1},
      {"a counter block longer than the object",
       [](auto& d) { StoreLe32(&d[kDefinitionBytes + kBlockByteLength], 13); }, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = OneObject(240, 1, 1);
    c.damage(data);
    std::vector<PerfObject> objects;
    std::string error;
    EXPECT_FALSE(ParsePerfData(data.data(), data.size(), c.objectCount, objects, error)) << c.what;
    EXPECT_NE(error.find("object "), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace corvane::counters
