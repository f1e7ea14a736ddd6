#include "counters/stat_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::counters {
namespace {

// Puts the program name in front, since the parser expects the arguments as main receives them.
bool Parse(std::vector<const char*> args, StatOptions& options, std::string& error) {
  args.insert(args.begin(), "tallon-stat");
  return ParseStatOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(StatOptionsTest, DefaultsAndEveryOption) {
  StatOptions defaults;
  std::string error;
  ASSERT_TRUE(Parse({}, defaults, error));
  EXPECT_EQ(defaults.valueName, L"Global");
  EXPECT_EQ(defaults.intervalSeconds, 1.0);
  EXPECT_EQ(ReportsToPrint(defaults), 0u);  // text runs until interrupted

  StatOptions o;
  ASSERT_TRUE(Parse({"--value", "238 240 242", "--interval=0.25", "--count", "3", "--format", "prometheus", "--library",
                     "/opt/x/libtallon.so"},
                    o, error))
      << error;
  EXPECT_EQ(o.valueName, L"238 240 242");
  EXPECT_EQ(o.intervalSeconds, 0.25);
  EXPECT_EQ(ReportsToPrint(o), 3u);
  EXPECT_EQ(o.format, OutputFormat::Prometheus);
  EXPECT_EQ(o.library, "/opt/x/libtallon.so");

  StatOptions scrape;
  ASSERT_TRUE(Parse({"--format", "prometheus", "--value="}, scrape, error));
  EXPECT_EQ(ReportsToPrint(scrape), 1u);  // one exposition per scrape
  EXPECT_EQ(scrape.valueName, L"");

  StatOptions accented;
  ASSERT_TRUE(Parse({"--value", "Gl\xC3\xB6"}, accented, error));
  EXPECT_EQ(accented.valueName, L"Gl\u00F6");
}

TEST(StatOptionsTest, RefusesBadCommandLines) {
  const std::vector<std::vector<const char*>> bad = {
      {"--interval", "0"},   {"--interval", "abc"},   {"--interval", "1e9"},
      {"--interval", "nan"}, {"--count", "0"},        {"--count", "-1"},
      {"--count", "2x"},     {"--format", "json"},    {"--value"},
      {"--library", ""},     {"--frobnicate"},        {"extra"},
      {"--value", "\xC3"},   {"--value", "\xC0\x80"}, {"--value", "\xED\xA0\x80"},
  };
  for (const auto& args : bad) {
    StatOptions o;
    std::string error;
    EXPECT_FALSE(Parse(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

}  // namespace
}  // namespace corvane::counters
