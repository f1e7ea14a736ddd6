// The built libtallon.so, loaded with dlopen into a fresh child process per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "counters/tests/block_fixture.h"
#include "counters/tests/library_process.h"
#include "platform/registry.h"
#include "platform/testsupport/run_program.h"
#include "sitemodel/server_config.h"

namespace corvane::counters::testing {
namespace {

// 144 bytes of definitions (64 + 40 + 40) and a 12-byte counter block.
constexpr uint32_t kObjectBytes = 156;

// Puts the low byte first whatever the host's byte order: 240 becomes F0 00 00 00.
std::vector<uint8_t> LittleEndian(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
  }
  return bytes;
}

// The caller must keep n within the buffer's size; it is not checked here.
std::vector<uint8_t> Head(const CollectReply& r, size_t n) { return {r.buffer.begin(), r.buffer.begin() + n}; }

// Compares with the filler the child writes before the call, so a library write of that same value
// would go unnoticed.
bool Untouched(const CollectReply& r, size_t from) {
  for (size_t i = from; i < r.buffer.size(); ++i) {
    if (r.buffer[i] != kUntouched) return false;
  }
  return true;
}

// The full answer when nothing is returned: both counts are zeroed, the data pointer has not moved
// and no byte of the buffer has changed. Only the status differs between a refused name (0) and a
// short buffer (234).
void ExpectNoData(const CollectReply& r, uint32_t status, const std::string& what) {
  EXPECT_EQ(r.status, status) << what;
  EXPECT_EQ(r.byteCount, 0u) << what;
  EXPECT_EQ(r.objectCount, 0u) << what;
  EXPECT_EQ(r.advanced, 0) << what;
  EXPECT_TRUE(Untouched(r, 0)) << what;
}

class CounterLibraryTest : public BlockTest {};

TEST_F(CounterLibraryTest, CollectsTheObjectByteForByte) {
  Publish(7, 1536);
  Install(240, 241, 1);
  LibraryProcess lib(BuiltLibrary());
  ASSERT_EQ(lib.loadError(), "");
  ASSERT_EQ(lib.Open(), 0u);

  const CollectReply r = lib.Collect(L"Global", 200);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.byteCount, kObjectBytes);
  EXPECT_EQ(r.objectCount, 1u);
  EXPECT_EQ(r.advanced, kObjectBytes);
  EXPECT_EQ(r.allocations, 0u);
  const std::vector<uint8_t> expected = LittleEndian({
      // object type: lengths, name 240, help 241, novice, 2 counters, no instances, times 0
      156,
      144,
      64,
      240,
      0,
      241,
      0,
      100,
      2,
      0,
      0xFFFFFFFF,
      0,
      0,
      0,
      0,
      0,
      // counter 1 and counter 2 definitions
      40,
      242,
      0,
      243,
      0,
      0,
      100,
      0x10410400,
      4,
      4,
      40,
      244,
      0,
      245,
      0,
      0,
      100,
      0x10410400,
      4,
      8,
      // counter block: its length, the count, the bytes in kilobytes
      12,
      7,
      2,
  });
  EXPECT_EQ(Head(r, kObjectBytes), expected);
  EXPECT_TRUE(Untouched(r, kObjectBytes));
  EXPECT_TRUE(Events().empty());
}

TEST_F(CounterLibraryTest, ValueNamesChooseWhatIsReturned) {
  Publish(1, 0);
  Install(240, 241, 1);
  LibraryProcess lib(BuiltLibrary());
  ASSERT_EQ(lib.Open(), 0u);
  struct Case {
    std::optional<std::wstring> name;
    bool object;
  };
  const Case cases[] = {
      {std::nullopt, true}, {L"", true},         {L"Global", true}, {L"Costly", true},
      {L"Glob", true},      {L"Foreign", false}, {L"Costs", false}, {L"238 240 242", true},
      {L"240", true},       {L"2400", false},    {L"24x0", false},  {L"238 242", false},
  };
  for (const Case& c : cases) {
    const std::string what = c.name ? std::string(c.name->begin(), c.name->end()) : "(none)";
    const CollectReply r = lib.Collect(c.name, 200);
    EXPECT_EQ(r.allocations, 0u) << what;
    if (c.object) {
      EXPECT_EQ(r.status, 0u) << what;
      EXPECT_EQ(r.byteCount, kObjectBytes) << what;
      EXPECT_EQ(r.objectCount, 1u) << what;
      EXPECT_EQ(r.advanced, kObjectBytes) << what;
    } else {
      ExpectNoData(r, 0, what);
    }
  }
}

TEST_F(CounterLibraryTest, TooSmallBufferAnswersMoreDataAndStaysUntouched) {
  Publish(1, 0);
  Install(240, 241, 1);
  LibraryProcess lib(BuiltLibrary());
  ASSERT_EQ(lib.Open(), 0u);
  // One word short, then one byte short; the exact size passes at the end of the test, so the
  // limit is 156 itself.
  ExpectNoData(lib.Collect(L"Global", 152), 234, "152 bytes");
  ExpectNoData(lib.Collect(L"Global", 155), 234, "155 bytes");
  ExpectNoData(lib.Collect(L"Foreign", 0), 0, "foreign asks for nothing");  // no size check before the name
  const CollectReply exact = lib.Collect(L"Global", kObjectBytes);
  EXPECT_EQ(exact.status, 0u);
  EXPECT_EQ(exact.byteCount, kObjectBytes);
}

TEST_F(CounterLibraryTest, CountsAreReadAtEachCollection) {
  Publish(0, 0);
  Install(240, 241, 1);
  LibraryProcess lib(BuiltLibrary());
  ASSERT_EQ(lib.Open(), 0u);
  struct Case {
    uint32_t count, bytes, kilobytes;
  };
  const Case cases[] = {
      {0, 0, 0},
      {5, 511, 0},
      {6, 512, 1},
      {7, 1535, 1},
      {8, 1536, 2},
      {9, 1048576, 1024},
      {0xFFFFFFFF, 0xFFFFFFFF, 0},  // 32-bit sum wraps
      {10, 0xFFFFFDFF, 0x3FFFFF},
  };
  for (const Case& c : cases) {
    block_.Set(c.count, c.bytes);
    const CollectReply r = lib.Collect(L"Global", kObjectBytes);
    ASSERT_EQ(r.status, 0u);
    const std::vector<uint8_t> block(r.buffer.begin() + 144, r.buffer.begin() + 156);
    EXPECT_EQ(block, LittleEndian({12, c.count, c.kilobytes})) << c.bytes;
  }
}

TEST_F(CounterLibraryTest, OpensAreCountedAndTheLastCloseUnmaps) {
  Publish(3, 0);
  Install(240, 241, 1);
  LibraryProcess lib(BuiltLibrary());
  // Collecting while closed answers status 0 with no data, not an error.
  ExpectNoData(lib.Collect(L"Global"), 0, "before any open");
  EXPECT_FALSE(lib.BlockMapped());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(lib.Open(), 0u);
  EXPECT_EQ(lib.Close(), 0u);
  EXPECT_EQ(lib.Close(), 0u);
  // Three opens less two closes leave one, so the mapping has to stay.
  EXPECT_TRUE(lib.BlockMapped());
  EXPECT_EQ(lib.Collect(L"Global").objectCount, 1u);
  EXPECT_EQ(lib.Close(), 0u);
  EXPECT_FALSE(lib.BlockMapped());
  ExpectNoData(lib.Collect(L"Global"), 0, "after the last close");
  EXPECT_EQ(lib.Close(), 0u);  // one close too many changes nothing
  // If the extra close had taken the count below zero, this open might not count as a first one
  // and the block would stay unmapped.
  ASSERT_EQ(lib.Open(), 0u);
  EXPECT_TRUE(lib.BlockMapped());
}

TEST_F(CounterLibraryTest, ALaterFirstOpenReadsTheIndexesAgain) {
  Publish(3, 0);
  Install(240, 241, 1);
  LibraryProcess lib(BuiltLibrary());
  ASSERT_EQ(lib.Open(), 0u);
  ASSERT_EQ(lib.Open(), 0u);  // counted only: the indexes are not read
  Install(300, 301, std::nullopt);
  // The registry now says 300, but the library still answers to 240, the index it read at its
  // first open.
  EXPECT_EQ(lib.Collect(L"240").objectCount, 1u);
  // Both opens must be undone before the next one counts as a first open.
  lib.Close();
  lib.Close();
  ASSERT_EQ(lib.Open(), 0u);
  const CollectReply r = lib.Collect(L"300");
  ASSERT_EQ(r.objectCount, 1u);
  // Six words reach as far as the two title indexes, at words 4 and 6.
  EXPECT_EQ(Head(r, 24), LittleEndian({156, 144, 64, 300, 0, 301}));
  EXPECT_EQ(lib.Collect(L"240").objectCount, 0u);
}

// What each failure of a first open answers and writes to the event log.
TEST_F(CounterLibraryTest, EachFailureOfAFirstOpenIsReported) {
  const std::string text8000 =
      "Unable to open mapped file containing Web Server performance data, therefore the WWW class is not "
      "available for monitoring. Most often, this is a result of a missing persistent counters data file. You "
      "can create one by starting the Web Server.";
  const std::string text8001 = "Unable to map to shared memory file containing Web Server performance data.";
  const std::string text8002 =
      "Unable open the \"Performance\" key of the Web Server in the registy. Status code is returned in data. "
      "This is most often caused by an incomplete installation of the Web Server. %0Use the supplied "
      "\"fenwick.exe\" utility to install the Web Server's system-level registry data.";
  const std::string tail8003 = "Use the \"lodctr.exe\" utility to install the Web Server's performance counters.";
  struct Case {
    const char* what;
    int blockBytes;  // -1: no block
    bool performanceKey;
    bool firstCounter;
    bool firstHelp;
    uint32_t status;
    std::string eventStart;
  };
  const Case cases[] = {
      {"no block", -1, true, true, true, 2, "error\t0x8FED1F40\t" + text8000},
      {"a 4-byte block", 4, true, true, true, 13, "error\t0xCFED1F41\t" + text8001},
      {"an empty block", 0, true, true, true, 13, "error\t0xCFED1F41\t" + text8001},
      {"no Performance key", 8, false, false, false, 2, "error\t0xCFED1F42\tstatus=2\t" + text8002},
      {"no First Counter", 8, true, false, true, 2,
       "error\t0xCFED1F43\tstatus=2\tUnable to read the \"First Counter\""},
      {"no First Help", 8, true, true, false, 2, "error\t0xCFED1F44\tstatus=2\tUnable to read the \"First Help\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_TRUE(PublishedBlock::Remove(error));
    if (c.blockBytes >= 0) Publish(1, 1, static_cast<size_t>(c.blockBytes));
    ForgetKey(corvane::sitemodel::kPerformanceKey);
    if (c.performanceKey) {
      Install(c.firstCounter ? std::optional<uint32_t>(240) : std::nullopt,
              c.firstHelp ? std::optional<uint32_t>(241) : std::nullopt, 1);
    }
    std::filesystem::remove(dir_ / "events.log");

    LibraryProcess lib(BuiltLibrary());
    EXPECT_EQ(lib.Open(), c.status);
    EXPECT_FALSE(lib.BlockMapped());  // a failed open leaves nothing mapped
    ExpectNoData(lib.Collect(L"Global"), 0, c.what);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].substr(0, c.eventStart.size()), c.eventStart);
    if (c.eventStart.find("0xCFED1F43") != std::string::npos) {
      EXPECT_EQ(events[0].substr(events[0].size() - tail8003.size()), tail8003);
    }
  }
}

TEST_F(CounterLibraryTest, AFirstCounterLongerThanFourBytesCannotBeRead) {
  Publish(1, 1);
  Install(std::nullopt, 241, 1);
  reg::RegKey perf;
  ASSERT_EQ(reg::RegOpenKey(reg::LocalMachine(), corvane::sitemodel::kPerformanceKey, reg::Access::Full, perf), 0u);
  // The first four bytes alone would read as 240. The value is refused for its size, with 234
  // (more data), and is not cut down to fit.
  const uint8_t eightBytes[8] = {240, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(reg::RegSetValue(perf, "First Counter", reg::REG_BINARY, eightBytes, sizeof eightBytes), 0u);
  LibraryProcess lib(BuiltLibrary());
  EXPECT_EQ(lib.Open(), 234u);
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  // 30 characters cover the type, the id, the whole status field and two letters of the text: 6 +
  // 11 + 11 + 2.
  EXPECT_EQ(events[0].substr(0, 30), "error\t0xCFED1F43\tstatus=234\tUn");
}

TEST_F(CounterLibraryTest, AMissingBlockIsReportedFromLevelOne) {
  struct Case {
    std::optional<uint32_t> level;  // none: the Perflib key is missing, which counts as 1
    std::vector<std::string> starts;
  };
  const Case cases[] = {
      {0, {}},
      {1, {"error\t0x8FED1F40\t"}},
      {std::nullopt, {"error\t0x8FED1F40\t"}},
      {2,
       {"information\t0x4FED07D0\tAn extensible counter has opened the Event Log for TALLON.DLL",
        "error\t0x8FED1F40\t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level ? std::to_string(*c.level) : "no Perflib key");
    ForgetKey(corvane::sitemodel::kPerflibKey);
    Install(240, 241, c.level);
    std::filesystem::remove(dir_ / "events.log");
    LibraryProcess lib(BuiltLibrary());
    EXPECT_EQ(lib.Open(), 2u);
    const auto events = Events();
    ASSERT_EQ(events.size(), c.starts.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].substr(0, c.starts[i].size()), c.starts[i]);
    }
  }
}

TEST_F(CounterLibraryTest, EventLogOpensOnceAndClosesWithTheLastReference) {
  Install(240, 241, 2);
  LibraryProcess lib(BuiltLibrary());
  EXPECT_EQ(lib.Open(), 2u);  // no block yet: the failed open keeps its reference
  Publish(1, 1);
  ASSERT_EQ(lib.Open(), 0u);
  ASSERT_EQ(lib.Open(), 0u);
  lib.Close();
  lib.Close();
  const std::vector<std::string> expected = {
      "information\t0x4FED07D0\tAn extensible counter has opened the Event Log for TALLON.DLL", "error\t0x8FED1F40\t"};
  auto events = Events();
  ASSERT_EQ(events.size(), 2u);  // still one reference held: no closing event
  EXPECT_EQ(events[0], expected[0]);
  EXPECT_EQ(events[1].substr(0, expected[1].size()), expected[1]);

  LibraryProcess fresh(BuiltLibrary());
  std::filesystem::remove(dir_ / "events.log");
  ASSERT_EQ(fresh.Open(), 0u);
  fresh.Close();
  events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], expected[0]);
  EXPECT_EQ(events[1], "information\t0x4FED07D1\tAn extensible counter has closed the Event Log for TALLON.DLL");
}

TEST_F(CounterLibraryTest, ALevelOfZeroIsReadAgainAtTheNextFirstOpen) {
  Install(240, 241, 0);
  LibraryProcess lib(BuiltLibrary());
  EXPECT_EQ(lib.Open(), 2u);
  EXPECT_TRUE(Events().empty());
  Install(std::nullopt, std::nullopt, 1);
  // The failed open did not count, so this is a first open again and reads the level, which is now
  // 1.
  EXPECT_EQ(lib.Open(), 2u);
  const auto events = Events();
  // Only the second failure is logged; the one at level 0 is not written later.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].substr(0, 17), "error\t0x8FED1F40\t");
}

TEST_F(CounterLibraryTest, ExportsOnlyTheThreeEntryPoints) {
  const corvane::testing::ProgramResult nm =
      corvane::testing::RunProgram("/usr/bin/nm", {"-D", "--defined-only", BuiltLibrary().string()});
  ASSERT_EQ(nm.exitStatus, 0) << nm.err;
  std::vector<std::string> symbols;
  std::istringstream lines(nm.out);
  for (std::string s; std::getline(lines, s);) {
    s.erase(s.find_last_not_of("\r\n") + 1);
    symbols.push_back(s.substr(s.rfind(' ') + 1));
  }
  std::sort(symbols.begin(), symbols.end());
  EXPECT_EQ(symbols, (std::vector<std::string>{"CloseWwwPerformanceData", "CollectWwwPerformanceData",
                                               "OpenWwwPerformanceData"}));
}

}  // namespace
}  // namespace corvane::counters::testing
