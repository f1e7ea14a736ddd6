/*
 * Checks how events are formatted, looked up and written. The EventSource tests run on two
 * callbacks from MakeSource: one supplies the level, the other makes a RecordingSink, and both
 * note their calls in a Recorder that the test then inspects. No real registration is made, so a
 * test can change the level or make registration fail at will.
 */
#include "counters/event_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::counters {
namespace {

TEST(EventLineTest, TypeIdDataAndTextWithoutLineEnds) {
  // The status gets a field of its own before the text. The %0 stays as it stands, while the line
  // end that closes the table's text is dropped.
  EXPECT_EQ(FormatEventLine(*FindMessage(0xCFED1F43), 5u),
            "error\t0xCFED1F43\tstatus=5\tUnable to read the \"First Counter\" value under the "
            "WebServer\\Performance Key. Status codes are returned in data. This is most often caused by an "
            "incomplete installation of the Web Server. %0Use the \"lodctr.exe\" utility to install the Web "
            "Server's performance counters.");
  // Without a status the whole field is left out, so the text follows the id directly.
  EXPECT_EQ(FormatEventLine(*FindMessage(0x4FED07D0), std::nullopt),
            "information\t0x4FED07D0\tAn extensible counter has opened the Event Log for TALLON.DLL");
}

TEST(MessageTableTest, HoldsTheSixMessagesWithTheirTypes) {
  const std::pair<uint32_t, EventType> expected[] = {
      {0x4FED07D0, EventType::Information}, {0x4FED07D1, EventType::Information}, {0x8FED1F40, EventType::Error},
      {0xCFED1F41, EventType::Error},       {0xCFED1F42, EventType::Error},       {0xCFED1F43, EventType::Error},
      {0xCFED1F44, EventType::Error},
  };
  for (const auto& [id, type] : expected) {
    const Message* m = FindMessage(id);
    // Ends the test here on a missing id, before `m` is dereferenced.
    ASSERT_NE(m, nullptr) << std::hex << id;
    EXPECT_EQ(m->type, type) << std::hex << id;
    EXPECT_EQ(std::string(m->text).substr(std::string(m->text).size() - 2), "\r\n") << std::hex << id;
  }
  // An id the table lacks answers null, not a neighbouring message.
  EXPECT_EQ(FindMessage(0xCFED1F45), nullptr);
}

// Records what reaches the sink; `registrations` counts the sinks made.
struct Recorder {
  std::vector<std::string> lines;
  int registrations = 0;
  int levelReads = 0;
  bool registrationFails = false;
};

class RecordingSink final : public EventSink {
 public:
  explicit RecordingSink(Recorder& r) : r_(r) {}
  void Write(const Message& message, std::optional<uint32_t> status) override {
    const std::string line = FormatEventLine(message, status);
    // The inner find gives the first tab, the outer one the second, and the line is cut there:
    // "error, tab, 0x8FED1F40" remains, whether a status or the text comes next.
    r_.lines.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));  // type and id
  }

 private:
  Recorder& r_;
};

// Both callbacks hold references, so `r` and `level` must outlive the source; in return a test can
// change `level` between two calls.
EventSource MakeSource(Recorder& r, uint32_t& level) {
  return EventSource(
      [&r, &level] {
        ++r.levelReads;
        return level;
      },
      [&r]() -> std::unique_ptr<EventSink> {
        // A null sink tells the source that registration failed.
        if (r.registrationFails) return nullptr;
        ++r.registrations;
        return std::make_unique<RecordingSink>(r);
      });
}

TEST(EventSourceTest, LevelChoosesWhichEventsAreWritten) {
  struct Case {
    uint32_t level;
    std::vector<std::string> lines;
  };
  // Level 0 writes nothing, 1 only errors, 2 also the opening and closing information; 7 gives the
  // same as 2.
  const Case cases[] = {
      {0, {}},
      {1, {"error\t0x8FED1F40"}},
      {2, {"information\t0x4FED07D0", "error\t0x8FED1F40", "information\t0x4FED07D1"}},
      {7, {"information\t0x4FED07D0", "error\t0x8FED1F40", "information\t0x4FED07D1"}},
  };
  for (const Case& c : cases) {
    // Recorder and source are new for each case, since a source keeps the first nonzero level it
    // reads.
    Recorder r;
    uint32_t level = c.level;
    EventSource source = MakeSource(r, level);
    source.Acquire();
    source.ReportFailure(kMsgCannotOpenBlock);
    source.Release();
    EXPECT_EQ(r.lines, c.lines) << "level " << c.level;
  }
}

TEST(EventSourceTest, OneRegistrationIsSharedByReferences) {
  Recorder r;
  uint32_t level = 2;
  EventSource source = MakeSource(r, level);
  source.Acquire();
  source.Acquire();
  EXPECT_EQ(source.references(), 2u);
  // One reference is left, so the sink stays and nothing is written; the closing event comes with
  // the last release.
  source.Release();
  EXPECT_TRUE(source.registered());
  EXPECT_EQ(r.lines.size(), 1u);  // only the opening
  source.Release();
  EXPECT_FALSE(source.registered());
  EXPECT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.registrations, 1);
  EXPECT_EQ(r.levelReads, 1);  // a nonzero level is kept
}

TEST(EventSourceTest, LevelZeroIsReadAgainAndFailedRegistrationTakesNoReference) {
  Recorder r;
  uint32_t level = 0;
  EventSource source = MakeSource(r, level);
  source.Acquire();
  EXPECT_EQ(source.level(), 0u);
  // Changed behind the source's back: the next Acquire sees it only because a level of 0 is not
  // kept.
  level = 1;
  source.Acquire();
  EXPECT_EQ(source.level(), 1u);
  EXPECT_EQ(r.levelReads, 2);

  Recorder failing;
  failing.registrationFails = true;
  // Level 2 would let every event through, so the empty record at the end is due to the missing
  // sink and not to the level.
  uint32_t level2 = 2;
  EventSource unregistered = MakeSource(failing, level2);
  unregistered.Acquire();
  unregistered.ReportFailure(kMsgCannotMapBlock);
  EXPECT_EQ(unregistered.references(), 0u);
  EXPECT_FALSE(unregistered.registered());
  unregistered.Release();  // nothing held: nothing to release
  EXPECT_TRUE(failing.lines.empty());
}

}  // namespace
}  // namespace corvane::counters
