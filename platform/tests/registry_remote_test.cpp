// Another machine's store through the configured server command, with a
// local server standing in for the remote one, and the ways it can fail.
#include "platform/registry_remote.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/testsupport/test_support.h"

namespace corvane::reg {
namespace {

using corvane::testing::ScopedEnv;
using corvane::testing::TempDir;

// The stand-in server is built next to this test program.
std::string StoreServer() {
  // Resolving the running program's own link finds the server whatever the working directory is.
  std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "store_server").string();
  // EXPECT is used because ASSERT needs a function that returns void. Without this check an absent
  // server would still satisfy the kBadNetPath cases, since a program that does not exist gives
  // that same result.
  EXPECT_EQ(::access(path.c_str(), X_OK), 0) << path << " is missing: the cases below would prove nothing";
  return path;
}

// True when every child this process started has been reaped.
bool NoChildrenLeft() {
  // With WNOHANG a running child gives 0 and an exited, unreaped one gives its pid, so either
  // makes the result false; -1 with ECHILD means there is no child at all. The call reaps an
  // exited child it finds, so a second call may answer differently.
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST(RemoteCommand, TemplatesSplitIntoArgvWithTheMachineInItsWord) {
  struct Case {
    const char* templ;  // nullptr: the default
    const char* machine;
    std::vector<std::string> argv;
  };
  // Runs of blanks and tabs part the words; double quotes keep blanks inside a word and are
  // themselves dropped. The machine is put in without a second split, so "two words; rm -rf /"
  // stays one argument. A template without %s leaves the machine out, as "x" shows, and "" gives
  // an empty argument.
  const std::vector<Case> cases = {
      {nullptr, "web1", {"ssh", "-o", "BatchMode=yes", "--", "web1", "corvane-reg", "serve"}},
      {"ssh -p 2222  --\t%s corvane-reg serve", "web1", {"ssh", "-p", "2222", "--", "web1", "corvane-reg", "serve"}},
      {"\"/opt/my tools/reg\" serve --store \"/srv/a b.db\"",
       "x",
       {"/opt/my tools/reg", "serve", "--store", "/srv/a b.db"}},
      {"run user@%s:%s", "h", {"run", "user@h:h"}},
      {"run %s", "two words; rm -rf /", {"run", "two words; rm -rf /"}},
      {"run \"\" end", "h", {"run", "", "end"}},
  };
  for (const Case& c : cases) {
    ScopedEnv env("CORVANE_REMOTE_REGISTRY", c.templ ? std::optional<std::string>(c.templ) : std::nullopt);
    EXPECT_EQ(RemoteCommand(c.machine), c.argv) << (c.templ ? c.templ : "(default)");
  }
}

// Runs a session against the server that `command` (given the store file)
// starts, and checks the file afterwards.
void ServeAndCheck(const std::function<std::string(const std::string& file)>& command) {
  // The command is built from a callback because the file's path is not known until this directory
  // exists.
  TempDir dir;
  std::string file = (dir / "remote.db").string();
  ScopedEnv env("CORVANE_REMOTE_REGISTRY", command(file));
  {
    RegKey local = OpenStoreFile(file);
    RegKey server;
    ASSERT_EQ(RegCreateKey(local, "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion", server), kSuccess);
    ASSERT_EQ(SetString(server, "ServerName", "remote.example.org"), kSuccess);
  }
  {
    // These handles sit in a block of their own so that they are closed before the check for
    // children below; an open one would keep the server running.
    RegKey root;
    ASSERT_EQ(RegConnectRegistry("web1", root), kSuccess);
    EXPECT_EQ(root.access(), Access::Full);
    RegKey server;
    // The key was created in mixed case and is opened here in lower case, so the lookup through
    // the server has to ignore case.
    ASSERT_EQ(RegOpenKey(root, "software\\tobrin\\webserver\\currentversion", Access::Full, server), kSuccess);
    std::string name;
    EXPECT_EQ(QueryString(server, "ServerName", name, 1024), kSuccess);
    EXPECT_EQ(name, "remote.example.org");

    // Any bytes cross, NULs and frame-like lengths included.
    const std::string binary("\0\x04\0\0\0garbage\xff\0", 14);
    // The lengths are given because a string built from a bare pointer would stop at the first
    // NUL, which here is the first byte. The backslash is part of the value's name and does not
    // separate keys.
    ASSERT_EQ(RegSetValue(server, std::string("odd\\name", 8), REG_BINARY,
                          reinterpret_cast<const uint8_t*>(binary.data()), static_cast<uint32_t>(binary.size())),
              kSuccess);
    uint32_t type = 0, size = 4;
    uint8_t small[4];
    // The size goes in as the room available, 4, and comes back as the room needed, 14, together
    // with kMoreData.
    EXPECT_EQ(RegQueryValue(server, "ODD\\NAME", &type, small, &size), kMoreData);
    EXPECT_EQ(size, binary.size());

    RegKey docMap;
    bool created = false;
    ASSERT_EQ(RegCreateKey(server, "DocMap", docMap, &created), kSuccess);
    EXPECT_TRUE(created);
    ASSERT_EQ(SetString(docMap, "/", "/srv/www"), kSuccess);
    std::vector<std::string> subkeys;
    EXPECT_EQ(ListSubkeys(server, subkeys), kSuccess);
    EXPECT_EQ(subkeys, std::vector<std::string>{"DocMap"});

    // A failed transaction over the wire leaves nothing behind.
    EXPECT_EQ(WithTransaction(root,
                              [&] {
                                // The write itself succeeds, so its absence afterwards comes from
                                // the rollback. The status returned by the callback is what ends
                                // the transaction and what WithTransaction hands back.
                                EXPECT_EQ(SetString(docMap, "/docs", "docs"), kSuccess);
                                return kAccessDenied;
                              }),
              kAccessDenied);
    // Deleting serves as the probe here: kFileNotFound means the value was not there to delete.
    EXPECT_EQ(RegDeleteValue(docMap, "/docs"), kFileNotFound);
    // The key still has WebServer below it, so the deletion is refused. The checks of the file
    // further down rely on that subtree being intact.
    EXPECT_EQ(RegDeleteKey(root, "SOFTWARE\\Tobrin"), kAccessDenied);
    RegKey missing;
    EXPECT_EQ(RegOpenKey(root, "SOFTWARE\\Nothing", Access::Read, missing), kFileNotFound);
  }
  EXPECT_TRUE(NoChildrenLeft()) << "the server is reaped when the last handle closes";

  // What was written remotely is in the file.
  RegKey docMap;
  // The root handle is a temporary that is gone after this statement, so the opened key has to
  // keep the store usable by itself.
  ASSERT_EQ(
      RegOpenKey(OpenStoreFile(file), "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion\\DocMap", Access::Read, docMap),
      kSuccess);
  std::vector<ValueEntry> values;
  ASSERT_EQ(ListValues(docMap, values), kSuccess);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "/");
  EXPECT_EQ(values[0].text(), "/srv/www");
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  RegKey server;
  ASSERT_EQ(RegOpenKey(OpenStoreFile(file), "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion", Access::Read, server),
            kSuccess);
  ASSERT_EQ(QueryValueBytes(server, "odd\\name", type, bytes), kSuccess);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\0\x04\0\0\0garbage\xff\0", 14));
}

TEST(RemoteStore, TestServerServesTheStoreFile) {
  // The file is quoted so that a blank in its path would not split it. There is no %s, so "web1"
  // does not reach the server.
  ServeAndCheck([](const std::string& file) { return StoreServer() + " --store \"" + file + "\""; });
}

// A server of the second version answers a listing at once; one of the
// first answers entry by entry. The lists are the same.
TEST(RemoteStore, ListingsEqualTheLocalOnesWhateverTheServersVersion) {
  for (const char* mode : {"--store", "--store-version-1"}) {
    TempDir dir;
    std::string file = (dir / "remote.db").string();
    RegKey local = OpenStoreFile(file);
    RegKey key;
    ASSERT_EQ(RegCreateKey(local, "Many", key), kSuccess);
    // The names are created out of order, so a listing in order of creation would not match the
    // one expected below.
    for (const char* name : {"zed", "_x", "B", "a", "Zz_", "[b"}) {
      RegKey child;
      ASSERT_EQ(RegCreateKey(key, name, child), kSuccess);
      ASSERT_EQ(SetString(key, name, std::string(name) + "!"), kSuccess);
    }
    std::vector<std::string> localNames, remoteNames;
    std::vector<ValueEntry> localValues, remoteValues;
    ASSERT_EQ(ListSubkeys(key, localNames), kSuccess);
    ASSERT_EQ(ListValues(key, localValues), kSuccess);

    ScopedEnv env("CORVANE_REMOTE_REGISTRY", StoreServer() + " " + mode + " \"" + file + "\"");
    RegKey root, many;
    ASSERT_EQ(RegConnectRegistry("web1", root), kSuccess) << mode;
    ASSERT_EQ(RegOpenKey(root, "Many", Access::Read, many), kSuccess);
    ASSERT_EQ(ListSubkeys(many, remoteNames), kSuccess) << mode;
    EXPECT_EQ(remoteNames, localNames) << mode;
    // Names compare as if in upper case: '[' (0x5b) and '_' (0x5f) follow 'Z' (0x5a), so "[b" and
    // "_x" come last. Folding to lower case would put them before "a" (0x61). "zed" precedes "Zz_"
    // because E precedes Z.
    EXPECT_EQ(remoteNames, (std::vector<std::string>{"a", "B", "zed", "Zz_", "[b", "_x"})) << mode;
    ASSERT_EQ(ListValues(many, remoteValues), kSuccess) << mode;
    ASSERT_EQ(remoteValues.size(), localValues.size()) << mode;
    for (size_t i = 0; i < localValues.size(); ++i) {
      EXPECT_EQ(remoteValues[i].name, localValues[i].name) << mode;
      EXPECT_EQ(remoteValues[i].type, localValues[i].type) << mode;
      EXPECT_EQ(remoteValues[i].data, localValues[i].data) << mode;
    }

    // The subkeys go first, because a key that still has some is not deleted. This is done through
    // the local handle while the remote one stays open.
    for (const std::string& name : localNames) ASSERT_EQ(RegDeleteKey(key, name), kSuccess);
    ASSERT_EQ(RegDeleteKey(local, "Many"), kSuccess);
    // The vector still holds six names from the listing above, so finding it empty shows that a
    // failed listing clears it.
    EXPECT_EQ(ListSubkeys(many, remoteNames), kKeyDeleted) << mode;
    EXPECT_TRUE(remoteNames.empty());
    EXPECT_EQ(ListValues(many, remoteValues), kKeyDeleted) << mode;
  }
}

TEST(RemoteStore, CorvaneRegServeServesTheStoreFile) {
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "corvane-reg";
  // This program may be left out of a build, so its absence skips the test, whereas a missing
  // store_server is a failure.
  if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << program << " is not built in this tree";
  ServeAndCheck([&](const std::string& file) { return program.string() + " serve --store \"" + file + "\""; });
}

TEST(RemoteStore, ServersThatCannotServeFailTheConnection) {
  TempDir dir;
  // Two of the servers below never answer, so without a short limit the test would wait on them
  // for as long as the default allows.
  ScopedEnv timeout("CORVANE_REMOTE_TIMEOUT_MS", "300");
  struct Case {
    std::string templ;
    const char* why;
  };
  const std::vector<Case> cases = {
      {(dir / "no-such-program").string() + " %s", "program does not exist"},
      {StoreServer() + " --exit", "exits at once"},
      {StoreServer() + " --garbage", "prints a login banner"},
      {StoreServer() + " --silent", "never answers"},
      {StoreServer() + " --hang", "never answers nor exits"},
      {StoreServer() + " --bogus-option", "usage error"},
  };
  for (const Case& c : cases) {
    ScopedEnv env("CORVANE_REMOTE_REGISTRY", c.templ);
    RegKey root;
    EXPECT_EQ(RegConnectRegistry("web1", root), kBadNetPath) << c.why;
    EXPECT_FALSE(root.IsOpen()) << c.why;
    // The connection has to end and reap its child before it returns the failure, even one that
    // would not exit by itself, since no handle is left to close later.
    EXPECT_TRUE(NoChildrenLeft()) << c.why;
  }
}

TEST(RemoteStore, ServerGoneAfterConnectingFailsLaterCalls) {
  ScopedEnv timeout("CORVANE_REMOTE_TIMEOUT_MS", "300");
  ScopedEnv env("CORVANE_REMOTE_REGISTRY", StoreServer() + " --one-answer");
  RegKey root;
  // Connecting uses up the one answer this server gives, so the next request is the first to fail.
  // The status then is kRegistryIoFailed, not the kBadNetPath of a failed connection.
  ASSERT_EQ(RegConnectRegistry("web1", root), kSuccess);
  RegKey key;
  EXPECT_EQ(RegOpenKey(root, "SOFTWARE", Access::Read, key), kRegistryIoFailed);
  std::string text;
  EXPECT_EQ(QueryString(root, "x", text), kRegistryIoFailed) << "a broken connection stays broken";
  root.Close();
  EXPECT_TRUE(NoChildrenLeft());
}

TEST(RemoteStore, MachineNamesThatLookLikeOptionsAreRefused) {
  TempDir dir;
  std::filesystem::path marker = dir / "started";
  // If the command ran at all, it would leave the marker behind.
  ScopedEnv env("CORVANE_REMOTE_REGISTRY", "/usr/bin/touch " + marker.string() + " %s");
  // A word that begins with a dash could be taken as an option by the configured program. The
  // second name is \\-p1 once unescaped, so the leading backslashes must not hide the dash.
  for (const char* machine : {"-oProxyCommand=touch /tmp/x", "\\\\-p1", "-"}) {
    RegKey root;
    EXPECT_EQ(RegConnectRegistry(machine, root), kInvalidParameter) << machine;
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace corvane::reg
