/*
 * Fixtures that change the process or the file system in their constructors and put it back in
 * their destructors, plus helpers for files, paths and polling. The private store and the small
 * tmpfs both build on a temporary folder member, so member and destructor order decides that the
 * folder goes last. Environment changes reach the whole process, so scopes on one variable must
 * nest.
 */
#include "platform/testsupport/test_support.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace corvane::testing {

namespace {
std::filesystem::path TempRoot() {
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? std::filesystem::path(t) : std::filesystem::path("/tmp");
}
}  // namespace

TempDir::TempDir() {
  std::string templ = (TempRoot() / "corvane-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the path can be taken from the buffer
  // only afterwards.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path p = path_ / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // An unset variable leaves old_ empty and is unset again at the end; one set to "" is restored
  // as "".
  if (const char* v = std::getenv(name_.c_str())) old_ = v;
  if (value) setenv(name_.c_str(), value->c_str(), 1);
  else unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_) setenv(name_.c_str(), old_->c_str(), 1);
  else unsetenv(name_.c_str());
}

// Members are built in declared order, folder, file path, variable, and destroyed in reverse, so
// the variable is restored before the folder is removed.
PrivateStore::PrivateStore() : file_(dir_.path() / "store" / "registry.db"), env_("CORVANE_REGISTRY", file_.string()) {}

SmallTmpfs::SmallTmpfs(std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  if (!mounted_) return;
  // Whatever a test left behind goes with the mount.
  ::umount2(dir_.path().c_str(), MNT_DETACH);
}

std::size_t SmallTmpfs::Fill(const std::string& name) const {
  const int fd = ::open((dir_.path() / name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const std::string block(4096, 'f');
  std::size_t taken = 0;
  // A failed write halves the size, 4096, 2048, down to 1, and a failure at 1 gives 0 and ends the
  // loop. An interrupted write is retried at the same size.
  for (std::size_t size = block.size(); size > 0;) {
    const ssize_t n = ::write(fd, block.data(), size);
    if (n > 0) taken += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR) size /= 2;  // the last blocks, then the last bytes
  }
  ::close(fd);
  return taken;
}

ClosedFolder::ClosedFolder(const std::filesystem::path& folder) : folder_(folder) {
  closed_ = ::geteuid() != 0 ? ::chmod(folder.c_str(), 0555) == 0 : SetImmutable(true);
}

void ClosedFolder::Open() {
  if (!closed_) return;
  // Cleared first, so the destructor's call after an early Open does nothing.
  closed_ = false;
  if (::geteuid() != 0) ::chmod(folder_.c_str(), 0755);
  else SetImmutable(false);
}

bool ClosedFolder::SetImmutable(bool on) const {
  const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that the folder's other attributes survive the change.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path BuildDir() {
  const char* b = std::getenv("CORVANE_BUILD_DIR");
  return b ? std::filesystem::path(b) : std::filesystem::current_path();
}

std::filesystem::path SourceDir() {
  const char* s = std::getenv("CORVANE_SOURCE_DIR");
  return s ? std::filesystem::path(s) : std::filesystem::current_path();
}

std::filesystem::path BuiltProgram(const std::string& name) {
  // An empty variable counts as unset here, whereas BuildDir takes it as an empty path.
  if (const char* dir = std::getenv("CORVANE_BUILD_DIR"); dir != nullptr && *dir != '\0')
    return std::filesystem::path(dir) / "bin" / name;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  // The condition is asked before the clock, so even a zero bound asks once.
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\n\nb\n" gives "a", "" and "b": blank lines are kept, and the final line end adds none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace corvane::testing
