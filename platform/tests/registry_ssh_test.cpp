// The remote store through a real ssh login: the test starts its own sshd on
// loopback, with its own keys, for the length of the test only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/testsupport/loopback.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/test_support.h"

namespace corvane::reg {
namespace {

using corvane::testing::ScopedEnv;
using corvane::testing::TempDir;

// sshd is ended by the test; this only bounds it if the test itself dies.
constexpr const char* kSshdLifetimeSeconds = "60";
// Bounds the wait for the port to answer; past it ready() stays false and the test fails with a
// message instead of hanging.
constexpr auto kSshdStartLimit = std::chrono::seconds(10);
constexpr auto kSshdStopLimit = std::chrono::seconds(10);

// Looks in fixed system folders and not in PATH, which often lacks the sbin folders where sshd is
// installed. The first executable match wins; "" means there is none.
std::string FindProgram(const std::string& name) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    std::filesystem::path p = std::filesystem::path(dir) / name;
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

// Runs a tool to its end; its exit status.
int Run(const std::string& program, const std::vector<std::string>& args) {
  return corvane::testing::RunProgram(program, args).exitStatus;
}

// A completed connection is proof enough that sshd is listening; it is closed again without a
// login.
bool Accepts(uint16_t port) {
  const int fd = corvane::testing::ConnectLoopback(port);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// An sshd of the test's own, stopped when it goes out of scope.
class LoopbackSshd {
 public:
  LoopbackSshd(const TempDir& dir, const std::string& sshd, const std::string& keygen) {
    hostKey_ = (dir / "host_key").string();
    userKey_ = (dir / "user_key").string();
    if (Run(keygen, {"-q", "-t", "ed25519", "-N", "", "-f", hostKey_}) != 0 ||
        Run(keygen, {"-q", "-t", "ed25519", "-N", "", "-f", userKey_}) != 0)
      return;
    dir.Write("authorized_keys", corvane::testing::ReadFile(userKey_ + ".pub"));
    port_ = corvane::testing::FreeLoopbackPort();
    // The address with its port, and IPv4 alone: with a bare address and -p,
    // sshd also looked up the wildcard addresses of both families.
    std::string config = "ListenAddress 127.0.0.1:" + std::to_string(port_) +
                         "\n"
                         "AddressFamily inet\n"
                         "HostKey " +
                         hostKey_ +
                         "\n"
                         "AuthorizedKeysFile " +
                         (dir / "authorized_keys").string() +
                         "\n"
                         "PidFile " +
                         (dir / "sshd.pid").string() +
                         "\n"
                         "StrictModes no\n"
                         "PasswordAuthentication no\n"
                         "KbdInteractiveAuthentication no\n"
                         "PermitRootLogin prohibit-password\n"
                         "UsePAM no\n"
                         "LogLevel ERROR\n";
    std::string cfg = dir.Write("sshd_config", config).string();
    // sshd insists on its privilege separation folder.
    ::mkdir("/run/sshd", 0755);
    // Its errors (-e) go to the test's own output.
    corvane::testing::ProgramSetup setup;
    setup.output = corvane::testing::Output::Inherited;
    sshd_ = std::make_unique<corvane::testing::StartedProgram>(
        "/usr/bin/timeout", std::vector<std::string>{kSshdLifetimeSeconds, sshd, "-D", "-e", "-f", cfg}, setup);
    auto until = std::chrono::steady_clock::now() + kSshdStartLimit;
    while (std::chrono::steady_clock::now() < until) {
      if (Accepts(port_)) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~LoopbackSshd() {
    if (sshd_) {
      sshd_->Signal(SIGTERM);
      sshd_->Wait(kSshdStopLimit);
    }
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  const std::string& userKey() const { return userKey_; }

 private:
  std::string hostKey_, userKey_;
  uint16_t port_ = 0;
  std::unique_ptr<corvane::testing::StartedProgram> sshd_;
  bool ready_ = false;
};

TEST(RemoteStoreOverSsh, ReadsAndWritesAnotherMachinesStore) {
  std::string sshd = FindProgram("sshd"), ssh = FindProgram("ssh"), keygen = FindProgram("ssh-keygen");
  if (sshd.empty() || ssh.empty() || keygen.empty()) GTEST_SKIP() << "sshd, ssh or ssh-keygen is not installed";
  if (::geteuid() != 0) GTEST_SKIP() << "a private sshd on loopback needs root here";

  TempDir dir;
  LoopbackSshd server(dir, sshd, keygen);
  ASSERT_TRUE(server.ready()) << "sshd did not start on 127.0.0.1";
  std::string file = (dir / "remote" / "registry.db").string();
  // The real remote side when it is built here, else the stand-in.
  std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  std::string serverCommand = ::access((bin / "corvane-reg").c_str(), X_OK) == 0
                                  ? (bin / "corvane-reg").string() + " serve"
                                  : (bin / "store_server").string();
  ScopedEnv env("CORVANE_REMOTE_REGISTRY",
                ssh + " -F /dev/null -p " + std::to_string(server.port()) + " -i " + server.userKey() +
                    " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes"
                    " -o LogLevel=ERROR -- %s " +
                    serverCommand + " --store " + file);
  {
    RegKey root;
    ASSERT_EQ(RegConnectRegistry("127.0.0.1", root), kSuccess);
    RegKey key;
    ASSERT_EQ(RegCreateKey(root, "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion", key), kSuccess);
    const std::string binary("\0\r\n\x1b~.\0", 7);  // bytes a terminal would eat
    ASSERT_EQ(RegSetValue(key, "RevNumber", REG_BINARY, reinterpret_cast<const uint8_t*>(binary.data()),
                          static_cast<uint32_t>(binary.size())),
              kSuccess);
    ASSERT_EQ(SetDword(key, "TCP Port", 8080), kSuccess);
    uint32_t port = 0;
    EXPECT_EQ(QueryDword(key, "tcp port", port), kSuccess);
    EXPECT_EQ(port, 8080u);
  }
  RegKey key;
  ASSERT_EQ(RegOpenKey(OpenStoreFile(file), "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion", Access::Read, key),
            kSuccess);
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(QueryValueBytes(key, "RevNumber", type, bytes), kSuccess);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\0\r\n\x1b~.\0", 7));
}

}  // namespace
}  // namespace corvane::reg
