// Small fixtures shared by every test program: private folders, environment
// overrides, and a private store so no test touches the user's configuration.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Writes `bytes` to the file `name` below the folder (folders made as needed).
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// Sets (or unsets, with nullopt) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// CORVANE_REGISTRY pointing at a new, not yet created store file.
class PrivateStore {
 public:
  PrivateStore();
  const std::filesystem::path& file() const { return file_; }

 private:
  TempDir dir_;
  std::filesystem::path file_;
  ScopedEnv env_;
};

// A small tmpfs of `bytes` mounted on a fresh folder for the scope, for tests
// of a full disk; mounted() is false where mounting is not permitted (skip).
class SmallTmpfs {
 public:
  explicit SmallTmpfs(std::size_t bytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_.path() / name; }
  // Fills the disk with a file `name` until it takes no more; answers the
  // bytes it took.
  std::size_t Fill(const std::string& name = "filler") const;

 private:
  TempDir dir_;
  bool mounted_ = false;
};

// A folder that takes no new file for the scope while its files stay
// writable: closed by its permissions, or for root (whom permissions do not
// stop) by the immutable attribute. closed() is false where neither works (skip).
class ClosedFolder {
 public:
  explicit ClosedFolder(const std::filesystem::path& folder);
  ~ClosedFolder() { Open(); }
  ClosedFolder(const ClosedFolder&) = delete;
  ClosedFolder& operator=(const ClosedFolder&) = delete;
  // Opens the folder again before the scope ends.
  void Open();
  bool closed() const { return closed_; }

 private:
  bool SetImmutable(bool on) const;
  std::filesystem::path folder_;
  bool closed_ = false;
};

std::string ReadFile(const std::filesystem::path& path);

// The lines of a program's output, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// Asks `ready` every millisecond until it holds or `bound` has passed; answers
// whether it held. Tests wait for the state they check with this, never for a
// fixed time that a fast or a loaded machine may not match.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds bound);

// The build tree's folder of programs ($CORVANE_BUILD_DIR, set by CTest).
std::filesystem::path BuildDir();
std::filesystem::path SourceDir();

// A program of the build, in its bin folder (beside the test program itself
// when $CORVANE_BUILD_DIR is not set).
std::filesystem::path BuiltProgram(const std::string& name);

}  // namespace corvane::testing
