/*
 * Checks a program start from the words of its command line to the registry keys it holds open.
 * The first tests split a line and parse it into a machine name and an optional URL. The later
 * ones pass words to StartUp, which returns false with a message box when a key is missing or the
 * machine can't be reached, and otherwise leaves both keys open in App().registry. A recording
 * sink catches the boxes so that their text can be compared. The keys live in a private store, and
 * the shared App() registry is reset after each of those tests.
 */
#include "browser/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/app_state.h"
#include "sitemodel/server_config.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

// When ok is false only the message box is checked, so machine and url don't matter in such a
// case.
struct LineCase {
  const char* commandLine;
  const char* machine;
  const char* url;  // null: none
  bool ok;
};

class CommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, MachineAndUrl) {
  const LineCase& c = GetParam();
  RecordingMessageSink boxes;
  // Declared after the recorder, so it is destroyed first and the sink never outlives what it
  // points to.
  ScopedMessageSink scope(boxes);
  CommandLineValues values;
  EXPECT_EQ(ParseCommandLine(SplitCommandLine(c.commandLine), values), c.ok);
  if (!c.ok) {
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, kNoMachineMessage);
    EXPECT_EQ(boxes.Last().caption, kFatalCaption);
    EXPECT_EQ(boxes.Last().icon, MbIcon::Stop);
    return;
  }
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(values.machineName, c.machine);
  EXPECT_EQ(values.url.value_or("<none>"), c.url != nullptr ? c.url : "<none>");
}

INSTANTIATE_TEST_SUITE_P(Words, CommandLines,
                         ::testing::Values(LineCase{"lumetra", "", nullptr, true},
                                           LineCase{"lumetra http://a/ http://b/", "", "http://b/", true},
                                           LineCase{"lumetra -r web1 http://a/", "web1", "http://a/", true},
                                           LineCase{"lumetra /r web1", "web1", nullptr, true},
                                           // "-r" glued to a name is still the switch; the next word is the machine.
                                           LineCase{"lumetra -rweb1 web2 http://a/", "web2", "http://a/", true},
                                           LineCase{"lumetra -R web1", "", "web1", true},
                                           LineCase{"lumetra http://a/ -r", "", nullptr, false},
                                           LineCase{"lumetra    -r     web1   ", "web1", nullptr, true}));

TEST(CommandLines, LongWordsAreCutToWhatTheProgramKeeps) {
  CommandLineValues values;
  std::string url = "http://host/" + std::string(400, 'x');
  // The URL has 12 + 400 = 412 characters and the machine name 300; both are cut to the same limit
  // and the parse still succeeds.
  ASSERT_TRUE(ParseCommandLine({"lumetra", url, "-r", std::string(300, 'm')}, values));
  EXPECT_EQ(values.url->size(), kMaxSwitchValueChars);
  EXPECT_EQ(values.machineName.size(), kMaxSwitchValueChars);
}

TEST(CommandLines, TheThirtyThirdWordIsIgnored) {
  std::string line = "lumetra";
  // The program name and u1 to u31 make 32 words. Since the last URL wins, reading the 33rd would
  // give "last-ignored" instead of u31.
  for (int i = 1; i <= 31; ++i) line += " u" + std::to_string(i);
  line += " last-ignored";
  CommandLineValues values;
  ASSERT_TRUE(ParseCommandLine(SplitCommandLine(line), values));
  EXPECT_EQ(values.url.value_or(""), "u31");
}

class StartUpStore : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the keys held in App() are let go while store_ still
  // exists.
  void TearDown() override { App().registry = ServerRegistry{}; }
  void CreateKey(std::string_view name) { testing::CreateStoreKey(name); }
  testing::PrivateStore store_;
  RecordingMessageSink boxes_;
};

TEST_F(StartUpStore, OpensBothKeysAndHoldsThem) {
  CreateKey(kServerKey);
  CreateKey(kLumetraToolKey);
  ScopedMessageSink scope(boxes_);
  CommandLineValues values;
  ASSERT_TRUE(StartUp({"lumetra", "http://localhost/"}, values));
  EXPECT_TRUE(App().registry.serverKey.IsOpen());
  EXPECT_TRUE(App().registry.toolKey.IsOpen());
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(StartUpStore, AMissingKeyIsTheNotInstalledMessage) {
  for (std::string_view present : {kServerKey, kLumetraToolKey}) {
    // A new store for each round; with a shared one the second round would find both keys and
    // start.
    testing::PrivateStore fresh;
    CreateKey(present);  // only one of the two
    ScopedMessageSink scope(boxes_);
    CommandLineValues values;
    EXPECT_FALSE(StartUp({"lumetra"}, values));
    EXPECT_EQ(boxes_.Last().text, kNotInstalledMessage);
    EXPECT_EQ(boxes_.Last().caption, kFatalCaption);
  }
}

TEST_F(StartUpStore, AnUnreachableMachineIsTheConnectionMessage) {
  // Both local keys exist, so the failure can only come from the connection. The machine name is
  // kept in App() even so.
  CreateKey(kServerKey);
  CreateKey(kLumetraToolKey);
  testing::ScopedEnv remote("CORVANE_REMOTE_REGISTRY", "/nonexistent/corvane-reg-server %s");
  ScopedMessageSink scope(boxes_);
  CommandLineValues values;
  EXPECT_FALSE(StartUp({"lumetra", "-r", "elsewhere"}, values));
  EXPECT_EQ(boxes_.Last().text, kNoConnectionMessage);
  EXPECT_EQ(App().machineName, "elsewhere");
}

TEST_F(StartUpStore, OnAnotherMachineItsServerKeyCountsAndTheToolKeyIsLocal) {
  // The other machine's store is served by corvane-reg from a file of its own.
  testing::TempDir machines;
  {
    // The block closes these handles before StartUp has the file served.
    reg::RegKey other = reg::OpenStoreFile((machines / "web1.db").string());
    reg::RegKey key;
    reg::RegCreateKey(other, kLumetraToolKey, key);  // no server key there
  }
  CreateKey(kServerKey);
  CreateKey(kLumetraToolKey);
  testing::ScopedEnv remote("CORVANE_REMOTE_REGISTRY",
                            std::string(CORVANE_REG_PROGRAM) + " serve --store " + (machines / "%s.db").string());
  ScopedMessageSink scope(boxes_);
  CommandLineValues values;
  // The local store has the server key, yet the start fails: it doesn't stand in for the one
  // lacking on web1.
  EXPECT_FALSE(StartUp({"lumetra", "-r", "web1"}, values));
  EXPECT_EQ(boxes_.Last().text, kNotInstalledMessage);

  {
    // Adding the server key to web1's store is the only change, and it turns the same command line
    // into a successful start.
    reg::RegKey other = reg::OpenStoreFile((machines / "web1.db").string());
    reg::RegKey key;
    reg::RegCreateKey(other, kServerKey, key);
  }
  boxes_.Clear();
  EXPECT_TRUE(StartUp({"lumetra", "-r", "web1"}, values));
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST(StartUpMessages, CantInterpretUrl) {
  EXPECT_EQ(CantInterpretUrlMessage("docs/x.html"), "Can't interpret URL\n'docs/x.html'");
}

}  // namespace
}  // namespace corvane::browser
