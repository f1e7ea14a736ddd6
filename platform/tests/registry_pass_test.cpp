// Index-by-index listing loops: one loop reads one snapshot of the store,
// and nothing of it survives the loop, a pause, another call or a write.
// The other process is a store server on the same file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/testsupport/test_support.h"

namespace corvane::reg {
namespace {

using corvane::testing::ScopedEnv;
using corvane::testing::TempDir;
using std::chrono::milliseconds;

// Drives the index-by-index enumeration calls through helpers that turn each answer into a string,
// so a whole loop compares as one list. The fixture holds two views of one key: key_ in this
// process and peer_ through a store server on the same file. The pass tests mostly read index 0 to
// start a loop, write, then read on; after a write through peer_, an old text means the snapshot
// still serves and a new one means the store was read afresh. The StoreListings tests compare
// whole listings with the enumeration and cover deleted keys.
constexpr auto kForever = std::chrono::hours(1);

std::string StoreServer() {
  // The server is looked up beside the running test binary, so the working directory does not
  // matter.
  std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "store_server").string();
  // An ASSERT macro needs a function returning void, so a missing binary is recorded as a failure
  // here and the path is returned all the same.
  EXPECT_EQ(::access(path.c_str(), X_OK), 0) << path << " is missing";
  return path;
}

// Entry `index` as "name=text", or "#status".
std::string ValueAt(const RegKey& key, uint32_t index) {
  char name[260];
  uint8_t data[260];
  // Both lengths go in as the room in the buffers and come back as the size of the answer, so they
  // must be set anew before every call.
  uint32_t nameLen = sizeof(name), dataLen = sizeof(data), type = 0;
  uint32_t st = RegEnumValue(key, index, name, &nameLen, &type, data, &dataLen);
  if (st != kSuccess) return "#" + std::to_string(st);
  ValueEntry entry{name, type, std::vector<uint8_t>(data, data + dataLen)};
  return entry.name + "=" + entry.text();
}

std::string SubkeyAt(const RegKey& key, uint32_t index) {
  char name[260];
  uint32_t nameLen = sizeof(name);
  uint32_t st = RegEnumKey(key, index, name, &nameLen);
  return st == kSuccess ? std::string(name, nameLen) : "#" + std::to_string(st);
}

// Entries `from`, `from` + 1, ... up to and with the first status.
std::vector<std::string> ValuesFrom(const RegKey& key, uint32_t from) {
  std::vector<std::string> out;
  for (uint32_t i = from; i < from + 10000; ++i) {
    out.push_back(ValueAt(key, i));
    // The first status ends the list and stays in it as its last element. No name in these tests
    // begins with '#', so an entry is not mistaken for a status.
    if (out.back()[0] == '#') break;
  }
  return out;
}

// Holds the pass limits for one scope. The destructor puts back the default constants, not the
// limits found before, so an inner object's end would also undo those of an outer one. Copying is
// deleted because a copy's destructor would reset the limits early.
class ScopedPassLimits {
 public:
  ScopedPassLimits(std::chrono::microseconds idle, std::chrono::microseconds age) {
    SetEnumerationPassLimits(idle, age);
  }
  ~ScopedPassLimits() { SetEnumerationPassLimits(kPassIdleLimit, kPassAgeLimit); }
  ScopedPassLimits(const ScopedPassLimits&) = delete;
  ScopedPassLimits& operator=(const ScopedPassLimits&) = delete;
};

// Key "Map" with v0=old0 ... v4=old4, and the same key as another process
// sees it.
class EnumerationPass : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = (dir_ / "registry.db").string();
    root_ = OpenStoreFile(file_);
    ASSERT_EQ(RegCreateKey(root_, "Map", key_), kSuccess);
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(SetString(key_, "v" + std::to_string(i), "old" + std::to_string(i)), kSuccess);
    // The command line quotes both paths so that a space in either does not split it, and it is in
    // the environment before the connect to "peer".
    env_.emplace("CORVANE_REMOTE_REGISTRY", "\"" + StoreServer() + "\" --store \"" + file_ + "\"");
    ASSERT_EQ(RegConnectRegistry("peer", peerRoot_), kSuccess);
    ASSERT_EQ(RegOpenKey(peerRoot_, "Map", Access::Full, peer_), kSuccess);
  }

  // Members are destroyed in reverse order: the peer handles first, then env_, then the local
  // handles, and dir_ with the store's folder last.
  TempDir dir_;
  std::string file_;
  RegKey root_;
  RegKey key_;
  std::optional<ScopedEnv> env_;
  RegKey peerRoot_;
  RegKey peer_;  // "Map" through the other process
};

TEST_F(EnumerationPass, OneLoopReadsOneSnapshotAndTheNextLoopSeesLaterWrites) {
  // With both limits at an hour, a slow machine cannot end the loop by time.
  ScopedPassLimits wide(kForever, kForever);
  ASSERT_EQ(ValueAt(key_, 0), "v0=old0");
  // The other process changes, deletes and adds while the loop is under way.
  ASSERT_EQ(SetString(peer_, "v1", "new1"), kSuccess);
  ASSERT_EQ(RegDeleteValue(peer_, "v3"), kSuccess);
  ASSERT_EQ(SetString(peer_, "v5", "new5"), kSuccess);
  // Index 1 follows index 0, so the loop goes on in its first snapshot: v1 is still old1, v3 is
  // still there and v5 is not.
  EXPECT_EQ(ValuesFrom(key_, 1), (std::vector<std::string>{"v1=old1", "v2=old2", "v3=old3", "v4=old4", "#259"}));
  // Starting again at 0 takes a new snapshot, which holds all three of the peer's changes.
  EXPECT_EQ(ValuesFrom(key_, 0),
            (std::vector<std::string>{"v0=old0", "v1=new1", "v2=old2", "v4=old4", "v5=new5", "#259"}));

  // Subkeys the same way; the end of the list is read in the loop's snapshot
  // too, so a key deleted meanwhile still ends its loop with 259.
  RegKey parent;
  ASSERT_EQ(RegCreateKey(root_, "Parent", parent), kSuccess);
  for (const char* name : {"A", "B"}) {
    RegKey child;
    ASSERT_EQ(RegCreateKey(parent, name, child), kSuccess);
  }
  ASSERT_EQ(SubkeyAt(parent, 0), "A");
  RegKey peerParent;
  ASSERT_EQ(RegOpenKey(peerRoot_, "Parent", Access::Full, peerParent), kSuccess);
  ASSERT_EQ(RegDeleteKey(peerParent, "A"), kSuccess);
  ASSERT_EQ(RegDeleteKey(peerParent, "B"), kSuccess);
  ASSERT_EQ(RegDeleteKey(peerRoot_, "Parent"), kSuccess);
  EXPECT_EQ(SubkeyAt(parent, 1), "B");
  EXPECT_EQ(SubkeyAt(parent, 2), "#259");
  EXPECT_EQ(SubkeyAt(parent, 0), "#1018") << "the next loop finds the key gone";
}

TEST_F(EnumerationPass, OwnWritesInTheMiddleOfALoopAreSeenByItsNextCall) {
  ScopedPassLimits wide(kForever, kForever);
  // "Delete every value": enumerate index 0, delete it, repeat.
  std::vector<std::string> deleted;
  // Five deletions are expected; the limit of 20 stops the loop if a deletion is not seen by the
  // next call.
  for (int guard = 0; guard < 20; ++guard) {
    char name[260];
    uint32_t nameLen = sizeof(name);
    uint32_t st = RegEnumValue(key_, 0, name, &nameLen, nullptr, nullptr, nullptr);
    if (st != kSuccess) {
      EXPECT_EQ(st, kNoMoreItems);
      break;
    }
    deleted.emplace_back(name, nameLen);
    // Once v0 is gone, v1 moves to index 0, which is why this loop does not advance its index.
    ASSERT_EQ(RegDeleteValue(key_, deleted.back()), kSuccess);
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"v0", "v1", "v2", "v3", "v4"}));

  // The same with subkeys.
  for (const char* name : {"c", "A", "b"}) {
    RegKey child;
    ASSERT_EQ(RegCreateKey(key_, name, child), kSuccess);
  }
  std::vector<std::string> removed;
  for (std::string name; (name = SubkeyAt(key_, 0))[0] != '#' && removed.size() < 20;) {
    removed.push_back(name);
    ASSERT_EQ(RegDeleteKey(key_, name), kSuccess);
  }
  // Created as c, A, b but removed as A, b, c: subkeys are listed by name without regard to case.
  EXPECT_EQ(removed, (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(SubkeyAt(key_, 0), "#259");

  // Changes and additions half-way through a loop.
  for (const char* name : {"p", "q", "r"}) ASSERT_EQ(SetString(key_, name, "1"), kSuccess);
  ASSERT_EQ(ValueAt(key_, 0), "p=1");
  ASSERT_EQ(ValueAt(key_, 1), "q=1");
  ASSERT_EQ(SetString(key_, "r", "2"), kSuccess);
  ASSERT_EQ(SetString(key_, "s", "3"), kSuccess);
  // Index 2 is next in sequence, so a snapshot kept from before the two writes would answer r=1
  // and then end. Seeing r=2 and s=3 shows that the process's own writes ended it.
  EXPECT_EQ(ValuesFrom(key_, 2), (std::vector<std::string>{"r=2", "s=3", "#259"}));

  // Inside a transaction the loop reads the transaction's own writes.
  EXPECT_EQ(WithTransaction(key_,
                            [&] {
                              EXPECT_EQ(ValueAt(key_, 0), "p=1");
                              EXPECT_EQ(RegDeleteValue(key_, "q"), kSuccess);
                              // Without q, r moves from index 2 to index 1, so the rest of the
                              // loop starts with r.
                              EXPECT_EQ(ValuesFrom(key_, 1), (std::vector<std::string>{"r=2", "s=3", "#259"}));
                              return kSuccess;
                            }),
            kSuccess);
}

TEST_F(EnumerationPass, APauseOverTheIdleLimitOrALoopOverTheAgeLimitReadsAfresh) {
  struct Case {
    const char* what;
    std::chrono::microseconds idle, age, pause;
  };
  // Each case leaves one limit in reach and puts the other an hour away: a pause of three idle
  // limits in the first, 15 ms against an age limit of 5 ms in the second.
  const Case cases[] = {
      {"pause over the idle limit", kPassIdleLimit, kForever, 3 * kPassIdleLimit},
      {"loop over the age limit", kForever, milliseconds(5), milliseconds(15)},
  };
  int round = 0;
  for (const Case& c : cases) {
    ScopedPassLimits limits(c.idle, c.age);
    std::string text = "changed" + std::to_string(++round);
    ASSERT_EQ(ValueAt(key_, 0), "v0=old0") << c.what;
    ASSERT_EQ(SetString(peer_, "v1", text), kSuccess);
    std::this_thread::sleep_for(c.pause);
    // Index 1 is next in sequence and no other local call came between, so it is the elapsed time
    // that makes the peer's text appear.
    EXPECT_EQ(ValueAt(key_, 1), "v1=" + text) << c.what;
  }
}

TEST_F(EnumerationPass, AnyOtherCallOfTheStoreEndsTheLoopsSnapshot) {
  ScopedPassLimits wide(kForever, kForever);
  // Both are opened before the cases run, because an open ends a pass by itself, as the last case
  // shows.
  RegKey other, spare;
  ASSERT_EQ(RegOpenKey(root_, "Map", Access::Read, other), kSuccess);
  ASSERT_EQ(RegOpenKey(root_, "Map", Access::Read, spare), kSuccess);
  std::string text;
  std::vector<std::string> names;
  struct Case {
    const char* what;
    std::function<void()> call;
    bool endsThePass;
  };
  const Case cases[] = {
      {"no call between", [] {}, false},
      {"a query through the same handle", [&] { EXPECT_EQ(QueryString(key_, "v0", text), kSuccess); }, true},
      {"another handle of the key at the next index",
       [&] { EXPECT_EQ(ValueAt(other, 1).substr(0, 3), "v1=") << "it reads afresh itself"; }, true},
      {"closing another handle", [&] { spare.Close(); }, true},
      {"a subkey listing of the same key", [&] { EXPECT_EQ(SubkeyAt(key_, 0), "#259"); }, true},
      {"a whole listing", [&] { EXPECT_EQ(ListSubkeys(root_, names), kSuccess); }, true},
      {"an index out of sequence", [&] { EXPECT_EQ(ValueAt(key_, 3), "v3=old3"); }, true},
      {"an open",
       [&] {
         RegKey k;
         EXPECT_EQ(RegOpenKey(root_, "Map", Access::Read, k), kSuccess);
       },
       true},
  };
  // The text v1 had when the case's loop began, which a surviving snapshot still answers. In the
  // first case the file already holds changed1 but the loop must answer old1; from then on current
  // follows the file.
  std::string current = "old1";
  int round = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(ValueAt(key_, 0), "v0=old0") << c.what;
    std::string text1 = "changed" + std::to_string(++round);
    ASSERT_EQ(SetString(peer_, "v1", text1), kSuccess);
    c.call();
    EXPECT_EQ(ValueAt(key_, 1), "v1=" + (c.endsThePass ? text1 : current)) << c.what;
    current = text1;
    EXPECT_EQ(ValueAt(key_, 4), "v4=old4");  // out of sequence: the next case starts its own loop
  }
}

TEST_F(EnumerationPass, ARetryWithALargerBufferAnswersTheSameEntry) {
  ASSERT_EQ(ValueAt(key_, 0), "v0=old0");
  // Two bytes cannot hold "v1" with its terminating zero. The call reports 3, the size needed
  // including that zero, whereas on success the length leaves it out.
  char name[2];
  uint32_t nameLen = sizeof(name);
  EXPECT_EQ(RegEnumValue(key_, 1, name, &nameLen, nullptr, nullptr, nullptr), kMoreData);
  EXPECT_EQ(nameLen, 3u);
  // The refused call must not use up the entry: index 1 again gives v1, and the loop goes on from
  // there.
  EXPECT_EQ(ValuesFrom(key_, 1), (std::vector<std::string>{"v1=old1", "v2=old2", "v3=old3", "v4=old4", "#259"}));
}

TEST_F(EnumerationPass, AnotherThreadOrAForkedChildNeverContinuesTheLoop) {
  ScopedPassLimits wide(kForever, kForever);
  ASSERT_EQ(ValueAt(key_, 0), "v0=old0");
  ASSERT_EQ(SetString(peer_, "v1", "thread"), kSuccess);
  std::string seen;
  // Joining at once finishes the thread's call before this thread reads `seen` or enumerates
  // again.
  std::thread([&] { seen = ValueAt(key_, 1); }).join();
  EXPECT_EQ(seen, "v1=thread");
  EXPECT_EQ(ValueAt(key_, 1), "v1=thread") << "the thread's call ended the loop";

  ASSERT_EQ(ValueAt(key_, 0), "v0=old0");
  ASSERT_EQ(SetString(peer_, "v1", "child"), kSuccess);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child inherits the parent's memory with a loop waiting at index 1, whose snapshot says
    // v1=thread. Answering v1=child shows that it read the store itself.
    std::string answer = ValueAt(key_, 1) + "," + ValueAt(key_, 2);
    ::_exit(::write(fds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string childSaw;
  char buf[256];
  // The read ends only when no write end is open, so the parent has to close its own copy first or
  // it would wait for good.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof(buf))) > 0;) childSaw.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(childSaw, "v1=child,v2=old2");
  // The parent's old snapshot still said v1=thread, so after the fork its loop reads afresh as
  // well.
  EXPECT_EQ(ValuesFrom(key_, 1), (std::vector<std::string>{"v1=child", "v2=old2", "v3=old3", "v4=old4", "#259"}));
}

// Subkey names that differ in case and in the characters next to the
// letters in ASCII ("@" before "A", "[" to "`" between the cases, "{" to
// "~" after "z"), created in shuffled order.
std::vector<std::string> TrickySubkeyNames() {
  std::vector<std::string> names;
  // The fixed seed gives the same names and order on each run with the same library, so a failure
  // can be repeated.
  std::mt19937 random(7);
  for (const char* prefix : {"", "_", "@", "[", "`", "{", "~", "0", "-"})
    for (const char* core : {"a", "b", "z", "ab", "Az", "zA", "zed"})
      for (const char* suffix : {"", "_", "^", "]", "|"}) {
        std::string name = std::string(prefix) + core + suffix;
        // Flipping 0x20 swaps the case of an ASCII letter. Other characters must be skipped: the
        // same flip would turn "@" (0x40) into "`" (0x60) and make two prefixes alike. The 9 x 7 x
        // 5 = 315 names stay distinct even when case is ignored.
        for (char& ch : name)
          if (std::isalpha(static_cast<unsigned char>(ch)) && random() % 2) ch ^= 0x20;
        names.push_back(name);
      }
  std::shuffle(names.begin(), names.end(), random);
  return names;
}

TEST(StoreListings, WholeListsEqualTheIndexByIndexEnumeration) {
  TempDir dir;
  RegKey root = OpenStoreFile((dir / "registry.db").string());
  RegKey key;
  ASSERT_EQ(RegCreateKey(root, "Many", key), kSuccess);
  const std::vector<std::string> created = TrickySubkeyNames();
  ASSERT_EQ(WithTransaction(root,
                            [&] {
                              for (const std::string& name : created) {
                                RegKey child;
                                if (uint32_t st = RegCreateKey(key, name, child); st != kSuccess) return st;
                                // Values go in the same order, some changed or deleted later.
                                if (uint32_t st = SetString(key, name, "first"); st != kSuccess) return st;
                              }
                              return kSuccess;
                            }),
            kSuccess);
  for (size_t i = 0; i < created.size(); i += 7) ASSERT_EQ(SetString(key, created[i], "again"), kSuccess);
  // Index 14 is the first in both series (2 x 7 and 3 + 11), so values that are changed and then
  // deleted are covered too.
  for (size_t i = 3; i < created.size(); i += 11) ASSERT_EQ(RegDeleteValue(key, created[i]), kSuccess);

  // Subkeys: by their names folded to capitals, byte by byte.
  std::vector<std::string> expected = created;
  // The direction of folding matters for characters between the cases: "ab" sorts before "a_"
  // because 'B' (0x42) is below '_' (0x5F), while folding to small letters would put "a_" first.
  auto folded = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  };
  std::sort(expected.begin(), expected.end(),
            [&](const std::string& a, const std::string& b) { return folded(a) < folded(b); });
  std::vector<std::string> listed;
  ASSERT_EQ(ListSubkeys(key, listed), kSuccess);
  EXPECT_EQ(listed, expected);
  std::vector<std::string> sequential, backwards(created.size());
  // Runs one index past the last name on purpose, so that the end status is collected, checked and
  // then dropped.
  for (uint32_t i = 0; i <= created.size(); ++i) sequential.push_back(SubkeyAt(key, i));
  EXPECT_EQ(sequential.back(), "#259");
  sequential.pop_back();
  EXPECT_EQ(sequential, expected);
  // Backwards, every call is out of sequence and reads on its own.
  for (size_t i = created.size(); i-- > 0;) backwards[i] = SubkeyAt(key, static_cast<uint32_t>(i));
  EXPECT_EQ(backwards, expected);

  // Values: in creation order, a changed value keeping its place.
  std::vector<std::string> expectedValues;
  // Leaves out the deleted indexes 3, 14, 25 and so on; testing i < 3 first keeps the unsigned i -
  // 3 from wrapping around.
  for (size_t i = 0; i < created.size(); ++i)
    if (i < 3 || (i - 3) % 11 != 0) expectedValues.push_back(created[i] + "=" + (i % 7 == 0 ? "again" : "first"));
  std::vector<ValueEntry> values;
  ASSERT_EQ(ListValues(key, values), kSuccess);
  std::vector<std::string> listedValues, oneByOne, valuesBackwards(expectedValues.size());
  for (const ValueEntry& v : values) listedValues.push_back(v.name + "=" + v.text());
  EXPECT_EQ(listedValues, expectedValues);
  oneByOne = ValuesFrom(key, 0);
  EXPECT_EQ(oneByOne.back(), "#259");
  oneByOne.pop_back();
  EXPECT_EQ(oneByOne, expectedValues);
  // Testing before the decrement visits the last index down to 0 without the unsigned counter
  // going below zero in the body.
  for (size_t i = expectedValues.size(); i-- > 0;) valuesBackwards[i] = ValueAt(key, static_cast<uint32_t>(i));
  EXPECT_EQ(valuesBackwards, expectedValues);
}

TEST(StoreListings, AListOfAKeyDeletedMeanwhileIsRefusedAndEmpty) {
  TempDir dir;
  RegKey root = OpenStoreFile((dir / "registry.db").string());
  RegKey key, child;
  ASSERT_EQ(RegCreateKey(root, "Gone", key), kSuccess);
  ASSERT_EQ(RegCreateKey(key, "Child", child), kSuccess);
  ASSERT_EQ(SetString(key, "v", "1"), kSuccess);
  // Both lists start with leftovers, to show that the calls replace what they are given. The blank
  // entry in values stays until the refused ListValues, which must clear it.
  std::vector<std::string> names{"stale"};
  std::vector<ValueEntry> values(1);
  ASSERT_EQ(ListSubkeys(key, names), kSuccess);
  EXPECT_EQ(names, std::vector<std::string>{"Child"});
  ASSERT_EQ(RegDeleteKey(key, "Child"), kSuccess);
  ASSERT_EQ(RegDeleteKey(root, "Gone"), kSuccess);
  // The handle stays open after its key is deleted, so the refusal comes from the state of the
  // store; names still holds "Child" at this point and must be emptied.
  EXPECT_EQ(ListSubkeys(key, names), kKeyDeleted);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(ListValues(key, values), kKeyDeleted);
  EXPECT_TRUE(values.empty());
  // A store file not made yet lists an empty root.
  RegKey none = OpenStoreFile((dir / "none" / "registry.db").string());
  EXPECT_EQ(ListSubkeys(none, names), kSuccess);
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace corvane::reg
