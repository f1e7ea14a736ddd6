// scripts/demo with examples/demo.reg: the demo configuration imports and
// fits the demo site it describes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/registry.h"
#include "platform/testsupport/loopback.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/server_config.h"

namespace corvane::tools {

using namespace corvane::sitemodel;

namespace {

namespace fs = std::filesystem;
using corvane::testing::BuiltProgram;
using corvane::testing::ProgramResult;
using corvane::testing::ReadFile;
using corvane::testing::RunProgram;
using corvane::testing::ScopedEnv;
using corvane::testing::TempDir;

const fs::path kRepo = CORVANE_REPO_DIR;

// Runs the demo script afresh for each test in a temporary build folder, then opens the store file
// the script left there. The tests compare three things with one another: what the script printed,
// what the store holds and which files the site has.
class DemoConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    // scripts/demo takes a build folder: give it one whose bin/ is this build's.
    fs::create_symlink(BuiltProgram("corvane-reg").parent_path(), build_ / "bin");
    ProgramResult r = RunProgram(kRepo / "scripts" / "demo", {build_.path().string()});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a store
    // that the script never filled.
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    output_ = r.out;
    root_ = reg::OpenStoreFile((build_ / "demo" / "registry.db").string());
    ASSERT_EQ(reg::RegOpenKey(root_, kServerKey, reg::Access::Read, server_), reg::kSuccess);
  }

  // Reads a text below the server key; an empty `sub` means the server key itself. A failure comes
  // back as a marker text instead of an assertion, so the caller's EXPECT_EQ shows whether the key
  // or the value was missing.
  std::string Text(std::string_view sub, std::string_view name) {
    reg::RegKey key;
    std::string out;
    if (reg::RegOpenKey(server_, sub, reg::Access::Read, key) != reg::kSuccess) return "<no key>";
    if (reg::QueryString(key, name, out, kRegTextChars) != reg::kSuccess) return "<no value>";
    return out;
  }

  // Must stay declared before site_: members are initialized in the order of their declaration,
  // and site_ is computed from build_.path().
  TempDir build_;
  std::string output_;
  reg::RegKey root_, server_;
  // The demo runs on its own copy of examples/site.
  const fs::path site_ = build_.path() / "demo" / "site";
};

TEST_F(DemoConfiguration, ServerKeyPointsAtTheSite) {
  EXPECT_NE(output_.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tobrin\\WebServer\\CurrentVersion\\DocMap\n"),
            std::string::npos);
  uint32_t port = 0;
  ASSERT_EQ(reg::QueryDword(server_, "TCP Port", port), reg::kSuccess);
  EXPECT_EQ(port, 80u);
  EXPECT_EQ(Text("", "ServerName"), "localhost");
  EXPECT_EQ(Text("DocMap", "/"), site_.string() + "/");
  EXPECT_EQ(Text("DirIndex", "IndexDoc"), "index.html");
  EXPECT_TRUE(fs::is_regular_file(site_ / "index.html"));
  EXPECT_TRUE(fs::is_regular_file(site_ / "docs" / "index.html"));
  // The form's program answers from the program folder.
  const fs::path program = fs::path(Text("ConsExeMap", "/cgi-bin/")) / "feedback.sh";
  // The word struct is needed because the function stat has the same name as the type.
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0) << program;
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_NE(ReadFile(site_ / "index.html").find("action=\"/cgi-bin/feedback.sh\""), std::string::npos);
  EXPECT_EQ(Text("Logs", "TransferLog"), "access.log");
}

TEST_F(DemoConfiguration, TheRemoteLinksAreCheckedOnTheExamplesOtherServer) {
  // The other server listens on loopback; its page, its move and its missing page.
  const std::string server = "http://127.0.0.1:" + std::to_string(std::stoi(ReadFile(build_ / "demo" / "remote.port")));
  // Each row carries its indent and its line end, so a match covers a whole line of the report and
  // not just the start of a longer one.
  for (const std::string& row : {"  " + server + "/ [HTML] External\n", "  " + server + "/moved.html [HTML] External\n",
                                 "  " + server + "/gone.html [Unknown] External Broken (404 Not Found)\n"}) {
    EXPECT_NE(output_.find(row), std::string::npos) << row << " in\n" << output_;
  }
  EXPECT_EQ(output_.find("DNS Problem"), std::string::npos) << output_;
  // The demo stops the server when it ends: nobody listens on its port.
  const auto port = static_cast<uint16_t>(std::stoi(ReadFile(build_ / "demo" / "remote.port")));
  // The port may still answer for a moment after the script has returned, so the connection is
  // tried again for up to ten seconds, and the first failed attempt ends the wait.
  EXPECT_TRUE(corvane::testing::WaitUntil(
      [port] {
        const int fd = corvane::testing::ConnectLoopback(port);
        // An attempt that succeeds leaves an open socket, which would pile up from one try to the
        // next.
        if (fd >= 0) ::close(fd);
        return fd < 0;
      },
      std::chrono::seconds(10)))
      << "the other server outlived the demo";
}

TEST_F(DemoConfiguration, ImageMapMatchesTheSite) {
  EXPECT_NE(ReadFile(site_ / "index.html").find("<a href=\"/~imagemap/front\"><img src=\"images/front.gif\""),
            std::string::npos);
  EXPECT_EQ(Text("ImageMaps\\front", "Default"), "/index.html");
  EXPECT_EQ(Text("ImageMaps\\front", "DefaultDesc"), "Home page");
  // An area and its description are a pair of values: "1" holds the shape, the target and the
  // corners, "D1" the text for the same area.
  EXPECT_EQ(Text("ImageMaps\\front", "1"), "rect /about.html 0,0 31,15");
  EXPECT_EQ(Text("ImageMaps\\front", "D1"), "About this site");
  const std::string image = Text("ImageMaps\\front", "Image");
  EXPECT_EQ(image, (site_ / "images" / "front.gif").string());
  EXPECT_EQ(ReadFile(image).substr(0, 6), "GIF89a");
  // A PNG file begins with a byte that is not a letter, so the readable part of its signature
  // starts at offset 1.
  EXPECT_EQ(ReadFile(site_ / "images" / "logo.png").substr(1, 3), "PNG");
}

TEST_F(DemoConfiguration, EveryFileOfTheSiteHasAType) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(site_)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    // A type such as text/html has a slash, while neither marker of Text has one, so an extension
    // without an entry in TypeMap fails here too.
    EXPECT_NE(Text("TypeMap", ext).find('/'), std::string::npos) << entry.path();
  }
  EXPECT_EQ(Text("TypeMap", ".html"), "text/html");
  EXPECT_EQ(Text("TypeMap", ".gif"), "image/gif");
}

TEST_F(DemoConfiguration, AccessControlAndToolKeys) {
  reg::RegKey key;
  // Only the backslash separates keys, so "/private/" with both its slashes is the name of a
  // single key below Basic. The same holds for "text/html" further down.
  ASSERT_EQ(reg::RegOpenKey(server_, "Access\\Basic\\/private/", reg::Access::Read, key), reg::kSuccess);
  uint32_t type = 0;
  std::vector<uint8_t> order;
  ASSERT_EQ(reg::QueryValueBytes(key, "Order", type, order), reg::kSuccess);
  EXPECT_EQ(type, reg::REG_BINARY);
  EXPECT_EQ(order, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(Text("Access\\Basic\\/private/\\*allow", "0001"), "all");
  EXPECT_EQ(Text("Access\\Basic\\/private/\\Staff", "0001"), "user alice");
  EXPECT_EQ(Text("Access\\Basic\\/private/\\Staff", "0002"), "group editors");
  EXPECT_EQ(Text("Authentication\\Basic", "DefaultRealm"), "Staff");
  EXPECT_EQ(reg::RegOpenKey(server_, "Authentication\\Basic\\Staff\\Groups\\editors", reg::Access::Read, key),
            reg::kSuccess);
  EXPECT_TRUE(fs::is_directory(site_ / "private"));

  reg::RegKey wizard, indexed;
  ASSERT_EQ(reg::RegOpenKey(root_, std::string(kLumetraToolKey) + "\\Wizards\\text/html\\What's New Wizard",
                            reg::Access::Read, wizard),
            reg::kSuccess);
  std::string command;
  ASSERT_EQ(reg::QueryString(wizard, "CommandLine", command), reg::kSuccess);
  EXPECT_EQ(command, "kestrin %s");
  ASSERT_EQ(reg::RegOpenKey(root_, std::string(kSorvikToolKey) + "\\IndexedDirs", reg::Access::Read, indexed),
            reg::kSuccess);
  std::vector<reg::ValueEntry> values;
  ASSERT_EQ(reg::ListValues(indexed, values), reg::kSuccess);
  // The key has to exist, as the open above shows, but the demo leaves it without values.
  EXPECT_TRUE(values.empty());
}

TEST(DemoScript, ACheckoutPathWithAwkwardCharacters) {
  TempDir dir;
  // Quotes and backslashes must be escaped in the .reg texts; & and | are special to sed.
  const fs::path checkout = dir / "we&ird \"co\\py\" |x";
  fs::create_directories(checkout / "scripts");
  // The script is run from the copy, so that the awkward characters are in its own path as well as
  // in the build folder it is given.
  fs::copy(kRepo / "scripts" / "demo", checkout / "scripts" / "demo");
  fs::copy(kRepo / "scripts" / "demo-site", checkout / "scripts" / "demo-site");
  fs::copy(kRepo / "examples", checkout / "examples", fs::copy_options::recursive);
  // The demo works on a copy of the site inside the build folder, so that is where the path lands.
  const fs::path build = checkout / "build";
  fs::create_directories(build);
  fs::create_symlink(BuiltProgram("corvane-reg").parent_path(), build / "bin");

  ProgramResult r = RunProgram(checkout / "scripts" / "demo", {build.string()});
  ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
  reg::RegKey root = reg::OpenStoreFile((build / "demo" / "registry.db").string()), docMap;
  ASSERT_EQ(reg::RegOpenKey(root, kServerDocMapKey, reg::Access::Read, docMap), reg::kSuccess);
  std::string folder;
  ASSERT_EQ(reg::QueryString(docMap, "/", folder), reg::kSuccess);
  // The folder has to come back character for character: a backslash or quote that was escaped
  // once too often or too seldom on its way through sed and the .reg text would show here.
  EXPECT_EQ(folder, (build / "demo" / "site").string() + "/");
  EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "index.html"));
}

}  // namespace
}  // namespace corvane::tools
