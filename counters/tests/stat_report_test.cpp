/*
 * Checks how two collections turn into a report. Hand-made objects go through ReadInterval, which
 * matches the later collection against the earlier one and adds rates; its readings then go to
 * FormatText or FormatPrometheus, whose output is compared as text. The rate arithmetic is also
 * tested by itself through CountRate. Elapsed seconds are passed in as plain numbers, so no result
 * depends on a clock.
 */
#include "counters/stat_report.h"

#include <gtest/gtest.h>

#include "counters/perf_layout.h"

namespace corvane::counters {
namespace {

// Title indexes follow from the object's own: 240 gives help 241 and counters 242 and 244, the
// numbers expected in the reports below.
PerfObject Object(uint32_t index, uint64_t first, uint64_t second, uint32_t secondType = kPerfCounterCounter) {
  PerfObject o;
  o.nameIndex = index;
  o.helpIndex = index + 1;
  o.counters = {{index + 2, index + 3, kPerfCounterCounter, 4, first}, {index + 4, index + 5, secondType, 4, second}};
  return o;
}

TEST(CountRateTest, PerSecondAcrossAWrapOfThe32BitCount) {
  EXPECT_DOUBLE_EQ(CountRate(100, 300, 2.0), 100.0);
  // From 0xFFFFFFF0 to 0x10 is 32 steps across the wrap, and 32 over 2 seconds is 16.
  EXPECT_DOUBLE_EQ(CountRate(0xFFFFFFF0u, 0x10u, 2.0), 16.0);
  EXPECT_DOUBLE_EQ(CountRate(5, 5, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(CountRate(1, 9, 0.0), 0.0);  // no time passed: no rate to speak of
}

TEST(ReadIntervalTest, RatesOnlyForCountingCountersSeenBefore) {
  const std::vector<PerfObject> before = {Object(240, 10, 4)};
  // The first counter rises by 20 in 2 seconds, hence 10. The second rises too, from 4 to 6, but
  // its later type is not kPerfCounterCounter, so it gets no rate.
  const std::vector<PerfObject> after = {Object(240, 30, 6, 0x00010000), Object(500, 1, 1)};
  const auto readings = ReadInterval(before, after, 2.0);
  ASSERT_EQ(readings.size(), 2u);
  ASSERT_TRUE(readings[0].counters[0].ratePerSecond);
  EXPECT_DOUBLE_EQ(*readings[0].counters[0].ratePerSecond, 10.0);
  EXPECT_FALSE(readings[0].counters[1].ratePerSecond);  // not a counting counter
  EXPECT_FALSE(readings[1].counters[0].ratePerSecond);  // object 500 was not in the first collection
  EXPECT_EQ(readings[1].counters[0].raw, 1u);
}

TEST(FormatTest, PrometheusExposition) {
  const auto readings = ReadInterval({Object(240, 10, 4)}, {Object(240, 13, 4)}, 2.0);
  EXPECT_EQ(FormatPrometheus(readings),
            "# HELP tallon_counter_total Raw value of a performance counter, by object and counter title index.\n"
            "# TYPE tallon_counter_total counter\n"
            "tallon_counter_total{object=\"240\",counter=\"242\"} 13\n"
            "tallon_counter_total{object=\"240\",counter=\"244\"} 4\n"
            "# HELP tallon_counter_rate_per_second Rate per second of a counting counter over the last interval.\n"
            "# TYPE tallon_counter_rate_per_second gauge\n"
            "tallon_counter_rate_per_second{object=\"240\",counter=\"242\"} 1.5\n"
            "tallon_counter_rate_per_second{object=\"240\",counter=\"244\"} 0\n");
}

TEST(FormatTest, TextTableAndNoData) {
  const auto readings = ReadInterval({Object(240, 10, 4)}, {Object(240, 13, 4)}, 2.0);
  EXPECT_EQ(FormatText(readings, 2.0),
            "object 240 (help 241), 2 counters, rates over 2.000 s\n"
            "     counter            raw value         rate/s\n"
            "         242                   13           1.50\n"
            "         244                    4           0.00\n");
  EXPECT_EQ(FormatText({}, 1.0), "no data: the library returned no object\n");

  PerfObject withInstances = Object(600, 0, 0);
  withInstances.hasInstances = true;
  const auto instanceReadings = ReadInterval({withInstances}, {withInstances}, 1.0);
  EXPECT_EQ(FormatText(instanceReadings, 1.0),
            "object 600 (help 601), 2 counters, rates over 1.000 s\n"
            "  (an object with instances: its values are not shown)\n");
  // The brace matters: it picks out sample lines, whereas the bare name could also stand in the
  // HELP and TYPE lines.
  EXPECT_EQ(FormatPrometheus(instanceReadings).find("tallon_counter_total{"), std::string::npos);
}

}  // namespace
}  // namespace corvane::counters
