// The store as several processes and users see it: file permissions decide
// the access granted, and writers running at once lose nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/testsupport/test_support.h"

namespace corvane::reg {
namespace {

using corvane::testing::TempDir;

constexpr uid_t kNobody = 65534;

// Runs `body` in a forked child and returns what it wrote to `report`.
std::string InChild(const std::function<void(std::string& report)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string report;
    body(report);
    ssize_t n = ::write(fds[1], report.data(), report.size());
    ::_exit(n == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " [child failed]";
  return out;
}

bool BecomeNobody() { return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; }

void Note(std::string& report, const char* what, uint32_t status) {
  report += std::string(what) + "=" + std::to_string(status) + " ";
}

TEST(RegistryAccess, UserWhoCannotWriteTheStoreGetsReadAccessOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir;
  std::filesystem::path folder = dir / "store";
  std::filesystem::path file = folder / "registry.db";
  {
    RegKey root = OpenStoreFile(file.string());
    RegKey server;
    ASSERT_EQ(RegCreateKey(root, "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion", server), kSuccess);
    ASSERT_EQ(SetString(server, "ServerName", "www.example.org"), kSuccess);
  }  // last handle closed: the store is back to its single file
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(folder.c_str(), 0755);
  // A store is shared by opening it and its -wal and -shm files to the others.
  for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((file.string() + suffix).c_str(), 0644);

  std::string report = InChild([&](std::string& r) {
    if (!BecomeNobody()) {
      r = "setuid failed";
      return;
    }
    RegKey root = OpenStoreFile(file.string());
    r += root.access() == Access::Read ? "root=read " : "root=full ";
    RegKey key;
    Note(r, "full", RegOpenKey(root, "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion", Access::Full, key));
    Note(r, "create", RegCreateKey(root, "SOFTWARE\\New", key));
    Note(r, "read", RegOpenKey(root, "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion", Access::Read, key));
    std::string name;
    Note(r, "query", QueryString(key, "ServerName", name, 1024));
    r += name + " ";
    // A missing store in a folder the user cannot write: read access only.
    RegKey missing = OpenStoreFile((folder / "other" / "registry.db").string());
    r += missing.access() == Access::Read ? "missing=read" : "missing=full";
  });
  EXPECT_EQ(report, "root=read full=5 create=5 read=0 query=0 www.example.org missing=read");
  EXPECT_FALSE(std::filesystem::exists(folder / "other"));
}

TEST(RegistryAccess, ChangesByAnotherProcessAreSeenAtOnce) {
  TempDir dir;
  std::filesystem::path file = dir / "store" / "registry.db";
  RegKey root = OpenStoreFile(file.string());
  std::vector<std::string> subkeys;
  ASSERT_EQ(ListSubkeys(root, subkeys), kSuccess);
  ASSERT_TRUE(subkeys.empty());

  std::string report = InChild([&](std::string& r) {
    RegKey key;
    Note(r, "create", RegCreateKey(OpenStoreFile(file.string()), "SOFTWARE\\Tobrin", key));
  });
  ASSERT_EQ(report, "create=0 ");
  ASSERT_EQ(ListSubkeys(root, subkeys), kSuccess);
  EXPECT_EQ(subkeys, std::vector<std::string>{"SOFTWARE"});
  RegKey key;
  ASSERT_EQ(RegOpenKey(root, "software\\tobrin", Access::Read, key), kSuccess);
  std::string text;
  EXPECT_EQ(QueryString(key, "ServerRoot", text), kFileNotFound);

  // Every lookup reads the file: a handle held open sees the other
  // process's values, and its deleting the key. This child goes on with the
  // parent's own root handle.
  report = InChild([&](std::string& r) {
    RegKey other;
    Note(r, "open", RegOpenKey(root, "SOFTWARE\\Tobrin", Access::Full, other));
    Note(r, "set", SetString(other, "ServerRoot", "/srv/www"));
  });
  ASSERT_EQ(report, "open=0 set=0 ");
  EXPECT_EQ(QueryString(key, "ServerRoot", text), kSuccess);
  EXPECT_EQ(text, "/srv/www");
  report = InChild(
      [&](std::string& r) { Note(r, "delete", RegDeleteKey(OpenStoreFile(file.string()), "SOFTWARE\\Tobrin")); });
  ASSERT_EQ(report, "delete=0 ");
  EXPECT_EQ(QueryString(key, "ServerRoot", text), kKeyDeleted);
}

// Another program's long write (an import) holding the store: a connection
// of its own, as another process would have.
class OtherWriter {
 public:
  explicit OtherWriter(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE; INSERT INTO keys(parent, name) VALUES(0, 'Pending');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  }
  ~OtherWriter() {
    Commit();
    sqlite3_close(db_);
  }
  void Commit() {
    if (open_) sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
    open_ = false;
  }

 private:
  sqlite3* db_ = nullptr;
  bool open_ = true;
};

// The busy limit of a test, put back afterwards.
class ShortBusyLimit {
 public:
  explicit ShortBusyLimit(std::chrono::milliseconds limit) { SetBusyLimit(limit); }
  ~ShortBusyLimit() { SetBusyLimit(kBusyLimit); }
};

TEST(RegistryAccess, ReadersGoOnBesideAWriterAndWritersWaitTheirTurn) {
  TempDir dir;
  std::filesystem::path file = dir / "registry.db";
  {
    RegKey key;
    ASSERT_EQ(RegCreateKey(OpenStoreFile(file.string()), "SOFTWARE\\Tobrin", key), kSuccess);
    ASSERT_EQ(SetString(key, "ServerName", "www.example.org"), kSuccess);
  }  // no handle left: the next open is a new connection, as a new program's
  ShortBusyLimit limit(std::chrono::milliseconds(300));
  OtherWriter writer(file);

  // A full-access open and every read answer while the writer holds the store.
  RegKey root = OpenStoreFile(file.string());
  EXPECT_EQ(root.access(), Access::Full);
  RegKey key;
  ASSERT_EQ(RegOpenKey(root, "SOFTWARE\\Tobrin", Access::Full, key), kSuccess);
  std::string name;
  EXPECT_EQ(QueryString(key, "ServerName", name), kSuccess);
  EXPECT_EQ(name, "www.example.org");
  std::vector<std::string> subkeys;
  EXPECT_EQ(ListSubkeys(root, subkeys), kSuccess);
  EXPECT_EQ(subkeys, std::vector<std::string>{"SOFTWARE"}) << "the writer's key is not committed yet";

  // A write waits for the busy limit, then says the store is busy.
  EXPECT_EQ(SetString(key, "ServerName", "other"), kBusy);
  EXPECT_NE(StatusText(kBusy).find("busy"), std::string::npos);

  // A writer that gets its turn within the limit lands.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    writer.Commit();
  });
  SetBusyLimit(std::chrono::seconds(20));
  EXPECT_EQ(SetString(key, "ServerName", "other"), kSuccess);
  release.join();
  EXPECT_EQ(QueryString(key, "ServerName", name), kSuccess);
  EXPECT_EQ(name, "other");
}

TEST(RegistryAccess, ANewStoreIsTheOwnersAlone) {
  TempDir dir;
  std::filesystem::path file = dir / "corvane" / "registry.db";
  ::umask(022);
  {
    RegKey key;
    ASSERT_EQ(RegCreateKey(OpenStoreFile(file.string()), "SOFTWARE", key), kSuccess);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      struct stat st {};
      ASSERT_EQ(::stat((file.string() + suffix).c_str(), &st), 0) << suffix;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
    }
  }
  // A store that was opened to others keeps its mode.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  RegKey key;
  ASSERT_EQ(RegCreateKey(OpenStoreFile(file.string()), "SOFTWARE\\More", key), kSuccess);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(RegistryAccess, EightProcessesWritingOneKeyLoseNothing) {
  constexpr int kProcesses = 8;
  constexpr int kValuesEach = 1000;
  TempDir dir;
  std::filesystem::path file = dir / "store" / "registry.db";

  // Every child waits on the pipe so that they all start together, and
  // they race to create the store as well.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)!::read(go[0], &c, 1);
      RegKey root = OpenStoreFile(file.string());
      RegKey key;
      if (uint32_t st = RegCreateKey(root, "Load", key); st != kSuccess) {
        std::fprintf(stderr, "RegCreateKey answered %u\n", st);
        ::_exit(2);
      }
      for (int i = 0; i < kValuesEach; ++i) {
        std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
        if (SetDword(key, name, static_cast<uint32_t>(i)) != kSuccess) ::_exit(3);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child exit " << WEXITSTATUS(status);
  }

  RegKey key;
  ASSERT_EQ(RegOpenKey(OpenStoreFile(file.string()), "Load", Access::Read, key), kSuccess);
  std::vector<ValueEntry> values;
  ASSERT_EQ(ListValues(key, values), kSuccess);
  EXPECT_EQ(values.size(), static_cast<size_t>(kProcesses * kValuesEach));
  uint32_t v = 0;
  EXPECT_EQ(QueryDword(key, "p7-999", v), kSuccess);
  EXPECT_EQ(v, 999u);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace
}  // namespace corvane::reg
