// The access configuration the Access page writes, checked through the
// store's own command-line tool as the server's administrators read it.
#include "browser/access_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/test_support.h"

namespace corvane::browser::access {
namespace {

using Strings = std::vector<std::string>;
constexpr const char* kServer = "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion";

// Tests change the store through server_ or the helpers, and many check it through Query, which
// runs a separate program and so sees what was really stored, not what this process believes.
class AccessStore : public ::testing::Test {
 protected:
  // Not part of the set-up, because two tests first check what happens while Access\Basic does not
  // exist.
  void MakeAccessKey() { store_.Key(kAccessKey); }
  void MakeKey(const std::string& sub) { store_.Key(sub); }
  void SetText(const std::string& sub, const std::string& name, const std::string& text) {
    store_.SetText(sub, name, text);
  }
  // What `corvane-reg query KEY /s` prints for a key below the server key.
  static std::string Query(const std::string& sub) {
    // A listing goes to standard output and an error to standard error, never both.
    const corvane::testing::ProgramResult run = corvane::testing::RunProgram(
        CORVANE_REG_PROGRAM, {"query", "HKLM\\" + std::string(kServer) + "\\" + sub, "/s"});
    std::string out = run.out + run.err;
    // The listing ends with a blank line after its last key.
    if (out.ends_with("\n\n")) out.pop_back();
    return out;
  }
  // The heading of one key in a listing, with the blank line before it. A key without values
  // prints nothing else, so expected listings of nested keys are Heads joined together.
  static std::string Head(const std::string& sub) {
    return "\nHKEY_LOCAL_MACHINE\\" + std::string(kServer) + "\\" + sub + "\n";
  }

  // Must stay declared before server_, which is bound to a key this object gives out; members are
  // initialized in the order of declaration.
  testing::ServerStore store_{kServer};
  const reg::RegKey& server_ = store_.server();
};

// The comparison goes by characters, not by path segments, and ignores case. "/priv" therefore
// counts as above "/private/docs/", and so does "/PRIVATE/Docs", while "/public" differs at its
// third character and "/private/docs/more" is longer than the document's path.
TEST_F(AccessStore, PathsAboveTheDocumentAreChosenByCharacterPrefix) {
  EXPECT_TRUE(ProtectedPathsAbove(server_, "/private/docs/").empty()) << "no Access\\Basic: nothing offered";
  for (const char* path : {"/", "/priv", "/private", "/PRIVATE/Docs", "/public", "/private/docs/more"})
    MakeKey(std::string(kAccessKey) + "\\" + path);
  EXPECT_EQ(ProtectedPathsAbove(server_, "/private/docs/"), (Strings{"/", "/priv", "/private", "/PRIVATE/Docs"}));
  EXPECT_EQ(ProtectedPathsAbove(server_, "/"), (Strings{"/"}));
  // Not even "/" is a prefix of an empty path.
  EXPECT_EQ(ProtectedPathsAbove(server_, ""), (Strings{}));
}

TEST_F(AccessStore, ANewPathAllowsAllInItsRealmAndReadsBackAsLaidOut) {
  EXPECT_NE(NewPath(server_, "/private", "staff"), reg::kSuccess) << "Access\\Basic is never created";
  // The refused call left no Access key behind either.
  EXPECT_EQ(Query("Access"), "ERROR: The system was unable to find the specified registry key or value.\n");
  MakeAccessKey();
  ASSERT_EQ(NewPath(server_, "/private", "Members"), reg::kSuccess);
  const std::string base = "Access\\Basic\\/private";
  // The order is kept as raw bytes, which LoadPath reads back below as kAllowThenDeny. The *deny
  // and realm keys exist from the start but hold no values, so only their headings appear.
  EXPECT_EQ(Query(base), Head(base) + "    Order    REG_BINARY    01000000\n" + Head(base + "\\*allow") +
                             "    0001    REG_SZ    all\n" + Head(base + "\\*deny") + Head(base + "\\Members"));
  PathSettings settings = LoadPath(server_, "/private");
  EXPECT_EQ(settings.realm, "Members");
  EXPECT_EQ(settings.order, std::optional<uint32_t>(kAllowThenDeny));
  // The order decides which list is the upper one; reading through its answer checks that captions
  // and key names belong together.
  ClassLists lists = ListsFor(*settings.order);
  EXPECT_EQ(lists.upperCaption, "Allow classes:");
  EXPECT_EQ(ReadList(server_, "/private", lists.upperList), (Strings{"all"}));
  EXPECT_EQ(lists.lowerCaption, "... then Deny classes:");
  EXPECT_EQ(ReadList(server_, "/private", lists.lowerList), (Strings{}));

  ASSERT_EQ(NewPath(server_, "/open", ""), reg::kSuccess) << "no realm chosen: no realm key";
  EXPECT_EQ(LoadPath(server_, "/open").realm, "");
}

TEST_F(AccessStore, NoWriteEverAddressesAccessBasicItselfOrAKeyBelowAPath) {
  MakeAccessKey();
  // The empty path would name Access\Basic itself, and a backslash would reach a key below a path,
  // so each writing function has to refuse all four.
  for (const char* path : {"", "\\", "/a\\*allow", "/a\\b"}) {
    EXPECT_EQ(NewPath(server_, path, "r"), reg::kInvalidParameter) << path;
    EXPECT_EQ(WriteOrder(server_, path, 0), reg::kInvalidParameter) << path;
    EXPECT_EQ(AppendEntry(server_, path, kAllowList, "x"), reg::kInvalidParameter) << path;
    EXPECT_EQ(RewriteList(server_, path, kAllowList, {"x"}), reg::kInvalidParameter) << path;
    EXPECT_EQ(DeletePath(server_, path, ""), reg::kInvalidParameter) << path;
  }
  // A realm becomes a key name as well, so a backslash in it is refused for the same reason.
  EXPECT_EQ(NewPath(server_, "/a", "r\\x"), reg::kInvalidParameter);
  // Nothing was created before a refusal: only the two keys made at the start are there.
  EXPECT_EQ(Query("Access"), Head("Access") + Head("Access\\Basic"));
}

TEST_F(AccessStore, EntriesAreNumberedAndRenumberedAfterARemoval) {
  MakeAccessKey();
  ASSERT_EQ(NewPath(server_, "/private", "staff"), reg::kSuccess);
  for (const char* c : {"*a*", "*b*", "*c*"}) ASSERT_EQ(AppendEntry(server_, "/private", kDenyList, c), reg::kSuccess);
  const std::string deny = "Access\\Basic\\/private\\*deny";
  EXPECT_EQ(Query(deny),
            Head(deny) + "    0001    REG_SZ    *a*\n    0002    REG_SZ    *b*\n    0003    REG_SZ    *c*\n");
  // The list control holds what is left after deleting *b*, in its sorted order.
  ASSERT_EQ(RewriteList(server_, "/private", kDenyList, {"*a*", "*c*"}), reg::kSuccess);
  EXPECT_EQ(Query(deny), Head(deny) + "    0001    REG_SZ    *a*\n    0002    REG_SZ    *c*\n");
  // The rewrite closed the gap, leaving 0001 and 0002, so the next entry becomes 0003.
  ASSERT_EQ(AppendEntry(server_, "/private", kDenyList, "10.0."), reg::kSuccess);
  EXPECT_EQ(Query(deny),
            Head(deny) + "    0001    REG_SZ    *a*\n    0002    REG_SZ    *c*\n    0003    REG_SZ    10.0.\n");
  // An empty list loses its values but keeps its key, whose heading is still printed.
  ASSERT_EQ(RewriteList(server_, "/private", kDenyList, {}), reg::kSuccess);
  EXPECT_EQ(Query(deny), Head(deny));
}

TEST_F(AccessStore, AnEntryLeftWithAGapByAnotherToolIsNeverOverwritten) {
  MakeAccessKey();
  ASSERT_EQ(NewPath(server_, "/p", ""), reg::kSuccess);
  SetText("Access\\Basic\\/p\\*deny", "0001", "one");
  SetText("Access\\Basic\\/p\\*deny", "0003", "three");
  // Two entries are there, so a number taken from their count would be 0003 and would replace
  // "three". The new entry has to go after the highest number instead.
  ASSERT_EQ(AppendEntry(server_, "/p", kDenyList, "new"), reg::kSuccess);
  EXPECT_EQ(ReadList(server_, "/p", kDenyList), (Strings{"one", "three", "new"}));
}

TEST_F(AccessStore, UsersAndGroupsAreStoredWithTheirKeyword) {
  MakeAccessKey();
  ASSERT_EQ(NewPath(server_, "/private", "staff"), reg::kSuccess);
  // Callers pass the shown form, where brackets mark a group; the keyword is added on the way to
  // the store and taken off again by ReadList.
  ASSERT_EQ(AppendEntry(server_, "/private", "staff", "[staff]"), reg::kSuccess);
  ASSERT_EQ(AppendEntry(server_, "/private", "staff", "alice"), reg::kSuccess);
  const std::string realm = "Access\\Basic\\/private\\staff";
  EXPECT_EQ(Query(realm), Head(realm) + "    0001    REG_SZ    group staff\n    0002    REG_SZ    user alice\n");
  EXPECT_EQ(ReadList(server_, "/private", "staff"), (Strings{"[staff]", "alice"}));
  // RewriteList takes shown forms too, so "[staff]" must come out as "group staff" once more.
  ASSERT_EQ(RewriteList(server_, "/private", "staff", {"[staff]"}), reg::kSuccess);
  EXPECT_EQ(Query(realm), Head(realm) + "    0001    REG_SZ    group staff\n");
}

TEST(AccessTexts, ShownAndStoredForms) {
  // Both tables fill the fields in this order; the first loop goes from stored to shown, the
  // second from shown to stored.
  struct Case {
    std::string_view stored, list, shown;
  };
  // In a realm's list the keyword is translated, while *allow and *deny show their text unchanged.
  // A bare "group", or a text such as "x" with no keyword, shows as a group with an empty name.
  const Case shown[] = {{"user alice", "staff", "alice"},
                        {"group staff", "staff", "[staff]"},
                        {"user", "staff", ""},
                        {"group", "staff", "[]"},
                        {"x", "staff", "[]"},
                        {"user alice", "*allow", "user alice"},
                        {"all", "*deny", "all"}};
  for (const Case& c : shown) EXPECT_EQ(ShownText(c.stored, c.list), c.shown) << c.stored;
  // A lone "[" is already taken as a group, with an empty name and the space after the keyword
  // kept.
  const Case stored[] = {{"group staff", "staff", "[staff]"},
                         {"user alice", "staff", "alice"},
                         {"group ", "staff", "["},
                         {"[x]", "*allow", "[x]"}};
  for (const Case& c : stored) EXPECT_EQ(StoredText(c.shown, c.list), c.stored) << c.shown;
  EXPECT_EQ(EntryName(1), "0001");
  EXPECT_EQ(EntryName(12), "0012");
  // Four digits are the least width, not a limit: larger numbers grow instead of being cut.
  EXPECT_EQ(EntryName(10000), "10000");
}

TEST(AccessTexts, ListsKindsAndTheDeleteButtonRule) {
  EXPECT_EQ(ListsFor(kDenyThenAllow).upperCaption, "Deny classes:");
  EXPECT_EQ(ListsFor(kDenyThenAllow).upperList, kDenyList);
  EXPECT_EQ(ListsFor(kDenyThenAllow).lowerCaption, "... then Allow classes:");
  EXPECT_EQ(ListsFor(kDenyThenAllow).lowerList, kAllowList);
  // Position 1 is the upper list and 2 the lower, so the same position means the opposite kind
  // once the order is turned round.
  EXPECT_EQ(ClassKind(1, kAllowThenDeny), "Allow");
  EXPECT_EQ(ClassKind(2, kAllowThenDeny), "Deny");
  EXPECT_EQ(ClassKind(1, kDenyThenAllow), "Deny");
  EXPECT_EQ(ClassKind(2, kDenyThenAllow), "Allow");
  EXPECT_EQ(ListNameOfKind("Allow"), kAllowList);
  EXPECT_EQ(ListNameOfKind("Deny"), kDenyList);
  // The root, the empty path and a "/~" followed by a name cannot be deleted. "/~" alone can, and
  // so can a path with the tilde further in.
  const std::pair<const char*, bool> rule[] = {{"/", false},   {"/~alice", false}, {"/~", true},
                                               {"/x~y", true}, {"/private", true}, {"", false}};
  for (auto [path, can] : rule) EXPECT_EQ(CanDeletePath(path), can) << path;
}

TEST(AccessTexts, NewPathCandidatesEndWithTheRootAsSlash) {
  EXPECT_EQ(NewPathCandidates("/a/b/", {}), (Strings{"/a/b", "/a", "/"}));
  // Paths already protected are left out whatever their case: "/A" removes "/a" and "/" removes
  // the root, so only "/a/b" remains.
  EXPECT_EQ(NewPathCandidates("/a/b/", {"/A", "/"}), (Strings{"/a/b"}));
  EXPECT_EQ(NewPathCandidates("/", {}), (Strings{"/"}));
  EXPECT_EQ(NewPathCandidates("", {}), (Strings{}));
  // The path is 304 characters long (1 + 300 + 3), so its longest candidate has to be shortened to
  // fit 255.
  std::string deep = "/" + std::string(300, 'd') + "/x/";
  Strings cut = NewPathCandidates(deep, {});
  // Stops the test here on an empty result, since front() and back() need at least one element.
  ASSERT_FALSE(cut.empty());
  EXPECT_LE(cut.front().size(), 255u);
  EXPECT_EQ(cut.back(), "/");
}

TEST_F(AccessStore, OrderDeletionAndTheRealmsAreReadAndWrittenInPlace) {
  MakeAccessKey();
  ASSERT_EQ(NewPath(server_, "/private", "staff"), reg::kSuccess);
  ASSERT_EQ(WriteOrder(server_, "/private", kDenyThenAllow), reg::kSuccess);
  EXPECT_EQ(LoadPath(server_, "/private").order, std::optional<uint32_t>(kDenyThenAllow));
  {
    reg::RegKey k;
    ASSERT_EQ(reg::RegOpenKey(server_, "Access\\Basic\\/private", reg::Access::Full, k), reg::kSuccess);
    // Same name, other type: the value's type alone makes LoadPath leave the order unset.
    ASSERT_EQ(reg::SetDword(k, "Order", 1), reg::kSuccess);
  }
  EXPECT_EQ(LoadPath(server_, "/private").order, std::nullopt) << "a REG_DWORD order is ignored";

  // A key that is neither one of the two lists nor the realm passed to DeletePath.
  MakeKey("Access\\Basic\\/private\\*other");
  EXPECT_NE(DeletePath(server_, "/private", "staff"), reg::kSuccess) << "another subkey keeps the path";
  EXPECT_EQ(ProtectedPathsAbove(server_, "/private/"), (Strings{"/private"}));
  reg::RegKey k;
  ASSERT_EQ(reg::RegOpenKey(server_, "Access\\Basic\\/private", reg::Access::Full, k), reg::kSuccess);
  ASSERT_EQ(reg::RegDeleteKey(k, "*other"), reg::kSuccess);
  // With the extra key gone the same call must succeed, whatever the failed attempt had already
  // removed.
  EXPECT_EQ(DeletePath(server_, "/private", "staff"), reg::kSuccess);
  EXPECT_EQ(Query("Access"), Head("Access") + Head("Access\\Basic"));

  // Groups are subkeys of Groups, while users are values under Users.
  MakeKey("Authentication\\Basic\\staff\\Groups\\editors");
  MakeKey("Authentication\\Basic\\staff\\Groups\\admins");
  SetText("Authentication\\Basic\\staff\\Users", "bob", "x");
  SetText("Authentication\\Basic\\staff\\Users", "alice", "x");
  MakeKey("Authentication\\Basic\\Members");
  SetText("Authentication\\Basic", "DefaultRealm", "staff");
  // Members was created after staff yet comes first, so the answer does not follow creation order.
  EXPECT_EQ(Realms(server_), (Strings{"Members", "staff"}));
  EXPECT_EQ(DefaultRealm(server_), "staff");
  // Users come first, in the order they were stored (bob before alice). Groups follow in brackets
  // and sorted, as admins was created after editors.
  EXPECT_EQ(AvailableUsers(server_, "staff"), (Strings{"bob", "alice", "[admins]", "[editors]"}));
  EXPECT_EQ(AvailableUsers(server_, "nobody"), (Strings{}));
}

TEST_F(AccessStore, ARewriteThatCannotFinishLeavesTheListAsItWas) {
  MakeAccessKey();
  ASSERT_EQ(NewPath(server_, "/private", "staff"), reg::kSuccess);
  ASSERT_EQ(AppendEntry(server_, "/private", "staff", "alice"), reg::kSuccess);
  MakeKey("Access\\Basic\\/private\\staff\\nested");  // the list key can then not be deleted
  // The failure must be reported and also undone: neither an empty list nor "bob" may remain.
  EXPECT_NE(RewriteList(server_, "/private", "staff", {"bob"}), reg::kSuccess);
  EXPECT_EQ(ReadList(server_, "/private", "staff"), (Strings{"alice"}));
}

// Two other processes rewrite a list over and over while this one reads it,
// through the engine and through `corvane-reg query`: each read shows the
// old list or the new one, never an empty list or a key that is gone.
TEST_F(AccessStore, AListBeingRewrittenReadsWholeBesideTwoWriters) {
  constexpr int kReads = 3000;
  // Far fewer than the direct reads, because each query starts a program.
  constexpr int kQueries = 60;
  // The two lists differ in length and in every entry, so a mixture, or a third entry left over
  // from the longer list, equals neither of them.
  const Strings first{"*.example.org", "10.0.0.*", "host"};
  const Strings second{"*.example.net", "192.168.*"};
  MakeAccessKey();
  ASSERT_EQ(NewPath(server_, "/private", ""), reg::kSuccess);
  // Written before the writers start, so that even the first read finds a complete list.
  ASSERT_EQ(RewriteList(server_, "/private", kDenyList, first), reg::kSuccess);
  std::vector<pid_t> writers;
  for (const Strings* list : {&first, &second}) {
    pid_t pid = ::fork();
    // The child never leaves this loop, and so never runs the rest of the test or forks a writer
    // of its own; only the kill below ends it.
    if (pid == 0) {
      while (true) RewriteList(server_, "/private", kDenyList, *list);
    }
    ASSERT_GT(pid, 0);
    writers.push_back(pid);
  }
  int torn = 0;
  for (int i = 0; i < kReads; ++i) {
    const Strings seen = ReadList(server_, "/private", kDenyList);
    // Counted rather than checked one by one, so the result tells how often it happened.
    if (seen != first && seen != second) ++torn;
  }
  const std::string firstQuery = Head("Access\\Basic\\/private\\*deny") + "    0001    REG_SZ    *.example.org\n" +
                                 "    0002    REG_SZ    10.0.0.*\n    0003    REG_SZ    host\n";
  const std::string secondQuery = Head("Access\\Basic\\/private\\*deny") + "    0001    REG_SZ    *.example.net\n" +
                                  "    0002    REG_SZ    192.168.*\n";
  int tornQueries = 0;
  std::string lastTorn;
  for (int i = 0; i < kQueries; ++i) {
    // The whole output is compared, so an error text in place of the listing counts as torn too.
    const std::string seen = Query("Access\\Basic\\/private\\*deny");
    if (seen != firstQuery && seen != secondQuery) {
      ++tornQueries;
      lastTorn = seen;
    }
  }
  // The writers have no end of their own, so they are killed and then waited for, which leaves no
  // zombie processes. This comes before the checks, so it happens whatever the counts are.
  for (pid_t pid : writers) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(torn, 0) << "of " << kReads << " reads";
  EXPECT_EQ(tornQueries, 0) << "of " << kQueries << " queries, the last:\n" << lastTorn;
}

}  // namespace
}  // namespace corvane::browser::access
