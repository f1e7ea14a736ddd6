#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace corvane {

namespace {

constexpr std::size_t kReadChunk = 1 << 16;
// The longest name a folder entry may have on the file systems served.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kTempSuffix = ".XXXXXX";

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Links met on the way from a name to what it leads to, past which the
// platform gives up as well.
constexpr int kMaxLinkHops = 40;

// Where the bytes must land: with `followLinks`, a name that is a symbolic
// link is replaced at the link's target, so the link stays.
std::string FinalPath(const std::string& path, bool followLinks) {
  struct stat status {};
  if (followLinks && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    if (!error) return target.string();
  }
  return path;
}

// A hidden name beside the file, short enough for the folder even when the
// file's own name is near the limit.
std::string TempTemplate(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string name = target.filename().string();
  const std::size_t room = kMaxNameBytes - 1 - kTempSuffix.size();
  if (name.size() > room) name.resize(room);
  return (folder / ("." + name + std::string(kTempSuffix))).string();
}

int CloseKeepingFirstError(int fd, int error) {
  const int closed = ::close(fd) == 0 ? 0 : errno;
  return error != 0 ? error : closed;
}

// Makes room for `size` bytes from the start of the file before any old byte
// is overwritten: holes are filled and a longer file grows. On failure the
// file keeps its old length and bytes.
int ReserveInPlace(int fd, const struct stat& old, std::size_t size) {
  if (size == 0) return 0;
  if (::fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0) return 0;
  const int error = errno;
  if (error == EOPNOTSUPP && static_cast<off_t>(size) <= old.st_size && old.st_blocks * 512 >= old.st_size)
    return 0;  // no reserving here, but a dense file this long needs no new blocks
  if (::ftruncate(fd, old.st_size) != 0) return errno;
  return error;
}

// The folder refused the new file, so the old link cannot give way either:
// the write goes through it, under the same rule as a followed link.
int WriteInPlace(const std::string& path, const FileBytesProducer& produce, const ReplaceOptions& options) {
  if (!LinkMayBeFollowed(path)) return EPERM;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat old {};
  if (::fstat(fd, &old) != 0) return CloseKeepingFirstError(fd, errno);
  if (!S_ISREG(old.st_mode)) return CloseKeepingFirstError(fd, EINVAL);
  std::size_t size = 0;
  // A producer that fails does so before the old file is touched.
  int error = produce([&](std::string_view piece) {
    size += piece.size();
    return 0;
  });
  if (error == 0) error = ReserveInPlace(fd, old, size);
  if (error == 0) error = produce([&](std::string_view piece) { return WriteAll(fd, piece); });
  // The old tail goes only once the new bytes are all there.
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // Only the owner may change the bits; the file is written either way.
  if (options.modeRule == ReplacedFileMode::kExactly) (void)::fchmod(fd, static_cast<mode_t>(options.mode));
  return CloseKeepingFirstError(fd, error);
}

}  // namespace

FileReadResult ReadWholeFile(const std::string& path, std::string& bytes, const ReadLimits& limits) {
  FileReadResult result;
  // Without O_NONBLOCK, opening a FIFO waits for a writer before the check below can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (limits.onlyRegularFiles ? O_NONBLOCK : 0));
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  result.opened = true;
  if (limits.onlyRegularFiles) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) result.error = errno;
    else if (!S_ISREG(status.st_mode)) {
      result.notRegular = true;
      result.error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    } else if (static_cast<std::uintmax_t>(status.st_size) > limits.maxBytes) {
      result.error = EFBIG;
    }
    if (result.error == 0) (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  std::string read;
  char buffer[kReadChunk];
  while (result.error == 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = errno;
      break;
    }
    if (n == 0) break;
    // A file that grows while it is read stops at the limit all the same.
    if (read.size() + static_cast<std::size_t>(n) > limits.maxBytes) {
      result.error = EFBIG;
      break;
    }
    read.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (result.ok()) bytes = std::move(read);
  return result;
}

bool LinkMayBeFollowed(const std::string& path) {
  // The owners of every link on the way, then the owner of what they lead to.
  std::vector<uid_t> linkOwners;
  std::filesystem::path current(path);
  struct stat status {};
  for (int hop = 0;; ++hop) {
    if (::lstat(current.c_str(), &status) != 0) break;  // leads nowhere yet: nobody's target
    if (!S_ISLNK(status.st_mode)) break;
    if (hop == kMaxLinkHops) return false;
    linkOwners.push_back(status.st_uid);
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error) return false;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  if (linkOwners.empty()) return true;
  struct stat target {};
  const bool targetExists = ::stat(path.c_str(), &target) == 0;
  const uid_t caller = ::geteuid();
  for (uid_t owner : linkOwners)
    if (owner != caller && !(targetExists && owner == target.st_uid)) return false;
  return true;
}

std::string FileReadResult::Text() const {
  if (notRegular && error != EISDIR) return "not a regular file";
  return std::strerror(error);
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options) {
  return ReplaceFileWith(
      path, [bytes](const FileBytesPut& put) { return put(bytes); }, options);
}

int ReplaceFileWith(const std::string& path, const FileBytesProducer& produce, const ReplaceOptions& options) {
  if (path.empty()) return ENOENT;
  if (options.followLinks && !LinkMayBeFollowed(path)) return EPERM;
  const std::string target = FinalPath(path, options.followLinks);
  const std::filesystem::path targetPath(target);
  if (!targetPath.has_filename()) {
    struct stat status {};
    return ::stat(target.c_str(), &status) != 0 ? errno : EISDIR;
  }

  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing && options.onlyWritableFiles) {
    if (!S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  }
  mode_t mode = static_cast<mode_t>(options.mode);
  if (options.modeRule == ReplacedFileMode::kKeepOld)
    mode = replacing ? (old.st_mode & 07777) : (mode & ~CurrentUmask());

  std::string temp = TempTemplate(targetPath);
  const int fd = ::mkstemp(temp.data());  // O_EXCL, mode 0600
  if (fd < 0) {
    const int error = errno;
    const bool folderClosed = error == EACCES || error == EPERM;
    if (replacing && folderClosed && options.writeInPlaceInClosedFolder) return WriteInPlace(target, produce, options);
    return error;
  }
  int error = produce([fd](std::string_view piece) { return WriteAll(fd, piece); });
  if (replacing && options.keepGroup && old.st_gid != ::getegid()) {
    // Only a member of the group may give it; otherwise the new file keeps
    // the writer's group, and the replacement goes on.
    const bool groupKept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    (void)groupKept;
  }
  if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  error = CloseKeepingFirstError(fd, error);
  if (error == 0 && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

}  // namespace corvane
