#include "whatsnew/page_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "whatsnew/page_layout.h"

namespace corvane::whatsnew {

namespace {

constexpr mode_t kNewFileMode = 0666;

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Where the bytes must land: a page reached through a symbolic link is
// replaced at the link's target, so the link stays.
std::string FinalPath(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    if (!error) return target.string();
  }
  return path;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool WriteInPlace(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

}  // namespace

std::string FormatPageBytes(const std::vector<WhatsNewItem>& items, std::string_view webmasterAddress) {
  const std::string text = FormatPageText(items, webmasterAddress);
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}

bool WriteWhatsNewPage(const std::string& path, const std::vector<WhatsNewItem>& items,
                       std::string_view webmasterAddress) {
  if (path.empty()) return false;
  const std::string target = FinalPath(path);
  const std::filesystem::path targetPath(target);
  if (!targetPath.has_filename()) return false;

  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) return false;
  // Renaming into place needs only the folder's permission; a page the user
  // may not write stays as it is, as writing it in place would have failed.
  if (replacing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  const mode_t mode = replacing ? (old.st_mode & 07777) : (kNewFileMode & ~CurrentUmask());

  std::filesystem::path folder = targetPath.parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = (folder / ("." + targetPath.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    // A folder closed to new files can still hold a page the user may write:
    // that page is written in place, the one way left to change it.
    const bool folderClosed = errno == EACCES || errno == EPERM;
    return replacing && folderClosed && WriteInPlace(target, FormatPageBytes(items, webmasterAddress));
  }
  bool ok = WriteAll(fd, FormatPageBytes(items, webmasterAddress));
  // The old page's group, where the user may give it (a member of it): a site
  // shared by a group stays writable for the others.
  if (replacing && old.st_gid != ::getegid()) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  ok = ::fchmod(fd, mode) == 0 && ok;
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace corvane::whatsnew
