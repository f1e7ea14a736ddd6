// Read snapshot scopes: the reads of one scope see the store as it was at
// its first read, and nothing of that snapshot survives the scope, this
// process's own writes, another thread's calls, fork() or the age limit.
// The other process is a store server on the same file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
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

std::string StoreServer() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "store_server").string();
}

// What the reads of the engine see of key "Map": a value by name, the whole
// listing, a value found by name, a subkey opened, and a listing loop.
struct Seen {
  std::string queried, listed, found, subkey, looped;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{" << s.queried << " | " << s.listed << " | " << s.found << " | " << s.subkey << " | " << s.looped
             << "}";
}

Seen Read(const RegKey& root) {
  Seen seen;
  RegKey map;
  if (RegOpenKey(root, "Map", Access::Read, map) != kSuccess) return seen;
  std::string text;
  seen.queried = QueryString(map, "a", text) == kSuccess ? text : "#missing";
  std::vector<ValueEntry> values;
  ListValues(map, values);
  for (const ValueEntry& v : values) seen.listed += v.name + "=" + v.text() + ";";
  ValueEntry entry;
  seen.found = FindValue(map, "B", entry) == kSuccess ? entry.text() : "#missing";
  RegKey sub;
  seen.subkey = RegOpenKey(map, "Sub", Access::Read, sub) == kSuccess ? "open" : "#missing";
  char name[260];
  for (uint32_t i = 0;; ++i) {
    uint32_t len = sizeof(name);
    if (RegEnumValue(map, i, name, &len, nullptr, nullptr, nullptr) != kSuccess) break;
    seen.looped += std::string(name, len) + ";";
  }
  return seen;
}

class ReadSnapshotScope : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = (dir_ / "registry.db").string();
    root_ = OpenStoreFile(file_);
    RegKey map;
    ASSERT_EQ(RegCreateKey(root_, "Map", map), kSuccess);
    ASSERT_EQ(SetString(map, "a", "1"), kSuccess);
    ASSERT_EQ(SetString(map, "b", "1"), kSuccess);
    env_.emplace("CORVANE_REMOTE_REGISTRY", "\"" + StoreServer() + "\" --store \"" + file_ + "\"");
    ASSERT_EQ(RegConnectRegistry("peer", peerRoot_), kSuccess);
    ASSERT_EQ(RegOpenKey(peerRoot_, "Map", Access::Full, peer_), kSuccess);
  }

  // The other process changes every kind of thing Read looks at.
  void PeerWrites(const std::string& text) {
    ASSERT_EQ(SetString(peer_, "a", text), kSuccess);
    ASSERT_EQ(SetString(peer_, "b", text), kSuccess);
    ASSERT_EQ(SetString(peer_, "c" + text, text), kSuccess);
    RegKey sub;
    ASSERT_EQ(RegCreateKey(peer_, "Sub", sub), kSuccess);
  }

  TempDir dir_;
  std::string file_;
  RegKey root_;
  std::optional<ScopedEnv> env_;
  RegKey peerRoot_;
  RegKey peer_;
};

TEST_F(ReadSnapshotScope, ReadsOfOneScopeSeeOneSnapshotAndTheNextScopeSeesLaterWrites) {
  const Seen before = Read(root_);
  ASSERT_EQ(before.queried, "1");
  ASSERT_EQ(before.subkey, "#missing");
  {
    ReadSnapshot outer(root_);
    ASSERT_EQ(SetString(peer_, "a", "early"), kSuccess);
    EXPECT_EQ(Read(root_).queried, "early") << "the snapshot begins with the scope's first read";
    PeerWrites("2");
    Seen inside = Read(root_);
    EXPECT_EQ(inside.queried, "early");
    EXPECT_EQ(inside.found, "1");
    EXPECT_EQ(inside.subkey, "#missing");
    EXPECT_EQ(inside.listed, "a=early;b=1;");
    EXPECT_EQ(inside.looped, "a;b;");
    {
      ReadSnapshot inner(root_);
      EXPECT_EQ(Read(root_), inside);
    }
    EXPECT_EQ(Read(root_), inside) << "an inner scope's end keeps the outer snapshot";
  }
  const Seen after = Read(root_);
  EXPECT_EQ(after, (Seen{"2", "a=2;b=2;c2=2;", "2", "open", "a;b;c2;"}));
}

TEST_F(ReadSnapshotScope, OwnWritesEndTheSnapshotAndAreReadBack) {
  ReadSnapshot scope(root_);
  ASSERT_EQ(Read(root_).queried, "1");
  PeerWrites("2");
  RegKey map;
  ASSERT_EQ(RegOpenKey(root_, "Map", Access::Full, map), kSuccess);
  ASSERT_EQ(SetString(map, "d", "own"), kSuccess) << "a write inside a scope is not refused";
  EXPECT_EQ(Read(root_), (Seen{"2", "a=2;b=2;c2=2;d=own;", "2", "open", "a;b;c2;d;"}));
  // A transaction of several writes too, and the scope goes on reading one
  // snapshot after it.
  ASSERT_EQ(WithTransaction(root_, [&] { return SetString(map, "e", "own"); }), kSuccess);
  const Seen afterTransaction = Read(root_);
  EXPECT_EQ(afterTransaction, (Seen{"2", "a=2;b=2;c2=2;d=own;e=own;", "2", "open", "a;b;c2;d;e;"}));
  PeerWrites("3");
  EXPECT_EQ(Read(root_), afterTransaction);
}

// A scope answers a read it has made already as it answered, misses
// included; every write of its own, made after the answer, is read back.
TEST_F(ReadSnapshotScope, ARepeatedReadAnswersAsBeforeUntilAWriteOfOurOwn) {
  ReadSnapshot scope(root_);
  RegKey map;
  ASSERT_EQ(RegOpenKey(root_, "Map", Access::Full, map), kSuccess);
  std::string text;
  std::vector<ValueEntry> values;
  RegKey sub;
  auto listed = [&] {
    std::string names;
    EXPECT_EQ(ListValues(root_, "Map", values), kSuccess);
    for (const ValueEntry& v : values) names += v.name + "=" + v.text() + ";";
    return names;
  };
  for (int asked = 0; asked < 2; ++asked) {
    EXPECT_EQ(QueryString(map, "new", text), kFileNotFound);
    EXPECT_EQ(RegOpenKey(root_, "Map\\Sub", Access::Read, sub), kFileNotFound);
    EXPECT_EQ(listed(), "a=1;b=1;");
    PeerWrites("2");
  }
  ASSERT_EQ(SetString(map, "new", "own"), kSuccess);
  EXPECT_EQ(QueryString(map, "new", text), kSuccess);
  EXPECT_EQ(text, "own");
  EXPECT_EQ(listed(), "a=2;b=2;c2=2;new=own;");
  EXPECT_EQ(RegOpenKey(root_, "Map\\Sub", Access::Read, sub), kSuccess);
  ASSERT_EQ(RegDeleteKey(root_, "Map\\Sub"), kSuccess);
  EXPECT_EQ(RegOpenKey(root_, "Map\\Sub", Access::Read, sub), kFileNotFound);
  ASSERT_EQ(RegDeleteValue(map, "new"), kSuccess);
  EXPECT_EQ(QueryString(map, "new", text), kFileNotFound);
  EXPECT_EQ(listed(), "a=2;b=2;c2=2;");
}

TEST_F(ReadSnapshotScope, AnotherThreadAForkedChildAndAnOldSnapshotReadAfresh) {
  ReadSnapshot scope(root_);
  ASSERT_EQ(Read(root_).queried, "1");
  PeerWrites("2");
  Seen thread;
  std::thread([&] {
    ReadSnapshot theirs(root_);  // the store's snapshot is this thread's: theirs holds nothing
    thread = Read(root_);
  }).join();
  EXPECT_EQ(thread.queried, "2");

  PeerWrites("3");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    const std::string answer = Read(root_).queried;
    ::_exit(::write(fds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string childSaw;
  char buf[64];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof(buf))) > 0;) childSaw.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(childSaw, "3");
  EXPECT_EQ(Read(root_).queried, "3") << "the fork ended the parent's snapshot, the next read took a new one";

  PeerWrites("4");
  EXPECT_EQ(Read(root_).queried, "3");
  std::this_thread::sleep_for(kSnapshotAgeLimit + std::chrono::milliseconds(50));
  EXPECT_EQ(Read(root_).queried, "4") << "a snapshot past the age limit is renewed";
}

TEST_F(ReadSnapshotScope, AScopeLeavesNoTransactionBehind) {
  {
    ReadSnapshot scope(root_);
    Read(root_);
    RegKey map;
    ASSERT_EQ(RegOpenKey(root_, "Map", Access::Read, map), kSuccess);
    char name[260];
    uint32_t len = sizeof(name);
    ASSERT_EQ(RegEnumValue(map, 0, name, &len, nullptr, nullptr, nullptr), kSuccess);  // a loop left half way
  }
  PeerWrites("2");
  EXPECT_EQ(Read(root_).queried, "2");
  // Writes of either side go through, and a closed key or another machine's
  // store makes a scope that holds nothing.
  RegKey map;
  ASSERT_EQ(RegOpenKey(root_, "Map", Access::Full, map), kSuccess);
  EXPECT_EQ(SetString(map, "z", "own"), kSuccess);
  EXPECT_EQ(SetString(peer_, "z", "peer"), kSuccess);
  { ReadSnapshot closed{RegKey{}}; }
  {
    ReadSnapshot remote(peerRoot_);
    EXPECT_EQ(Read(peerRoot_).queried, "2");
    ASSERT_EQ(SetString(map, "a", "5"), kSuccess);
    EXPECT_EQ(Read(peerRoot_).queried, "5");
  }
}

// A key opened and then listed while another process deletes it and makes
// it again: a consistent read shows the old key whole however long it
// takes, and the first read after it shows the new one.
// Deletes key "Map" below `root` and makes it again, holding one value "n", in one transaction.
uint32_t RemakeMap(const RegKey& root, const std::string& text) {
  return WithTransaction(root, [&]() -> uint32_t {
    RegDeleteKey(root, "Map\\Sub");
    if (uint32_t st = RegDeleteKey(root, "Map"); st != kSuccess) return st;
    RegKey map;
    if (uint32_t st = RegCreateKey(root, "Map", map); st != kSuccess) return st;
    return SetString(map, "n", text);
  });
}

TEST_F(ReadSnapshotScope, AConsistentReadKeepsAKeyThatAnotherProcessRemakesAndDoesNotAge) {
  auto remake = [&](const std::string& text) { ASSERT_EQ(RemakeMap(peerRoot_, text), kSuccess); };
  PeerWrites("2");
  {
    ConsistentRead scope(root_);
    RegKey map;
    ASSERT_EQ(RegOpenKey(root_, "Map", Access::Read, map), kSuccess);
    remake("new");
    const auto begun = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - begun <= kSnapshotAgeLimit) std::this_thread::yield();
    std::vector<ValueEntry> values;
    EXPECT_EQ(ListValues(map, values), kSuccess) << "the key opened is still there in the scope's state";
    EXPECT_EQ(values.size(), 3u);
    std::vector<std::string> subkeys;
    EXPECT_EQ(ListSubkeys(root_, "Map", subkeys), kSuccess);
    EXPECT_EQ(subkeys, std::vector<std::string>{"Sub"});
  }
  std::vector<ValueEntry> values;
  ASSERT_EQ(ListValues(root_, "Map", values), kSuccess);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].text(), "new");
  RegKey map;
  ASSERT_EQ(RegOpenKey(root_, "Map", Access::Read, map), kSuccess);
  remake("newer");
  EXPECT_EQ(ListValues(map, values), kKeyDeleted) << "outside a scope, the handle's key is gone";
  EXPECT_EQ(ListValues(root_, "Missing", values), kFileNotFound);
}

// On another machine's store the server holds the state: this process
// remakes the key in the file the server serves, and the consistent read
// through the server still lists the key it opened. A server of the second
// version holds nothing, and the read meets the key gone, as before.
TEST_F(ReadSnapshotScope, AConsistentReadOfAnotherMachinesStoreSeesOneStateThere) {
  {
    ConsistentRead scope(peerRoot_);
    RegKey map;
    ASSERT_EQ(RegOpenKey(peerRoot_, "Map", Access::Read, map), kSuccess);
    ASSERT_EQ(RemakeMap(root_, "new"), kSuccess);
    std::vector<ValueEntry> values;
    EXPECT_EQ(ListValues(map, values), kSuccess);
    EXPECT_EQ(values.size(), 2u) << "the key as it was when the scope began";
  }
  std::vector<ValueEntry> values;
  ASSERT_EQ(ListValues(peerRoot_, "Map", values), kSuccess);
  ASSERT_EQ(values.size(), 1u) << "the next read sees the new key";
  EXPECT_EQ(values[0].text(), "new");

  ScopedEnv older("CORVANE_REMOTE_REGISTRY", "\"" + StoreServer() + "\" --store-version-2 \"" + file_ + "\"");
  RegKey olderRoot;
  ASSERT_EQ(RegConnectRegistry("older", olderRoot), kSuccess);
  ConsistentRead scope(olderRoot);
  RegKey map;
  ASSERT_EQ(RegOpenKey(olderRoot, "Map", Access::Read, map), kSuccess);
  ASSERT_EQ(RemakeMap(root_, "newer"), kSuccess);
  EXPECT_EQ(ListValues(map, values), kKeyDeleted);
}

}  // namespace
}  // namespace corvane::reg
