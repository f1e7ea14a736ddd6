// corvane-reg import, export and serve: .reg files and the remote end.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/registry_serve.h"
#include "tools/reg_file.h"
#include "tools/reg_invocation.h"

namespace corvane::regtool {

namespace {

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& problem) {
  // Plain reads, so that a failing read (a folder opens, then refuses to be
  // read) is reported with its cause rather than read as an empty file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return false;
  }
  std::string read;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    read.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  bytes = std::move(read);
  return true;
}

// Writes everything and closes the file; answers 0 or the errno.
int WriteAndClose(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      return err;
    }
    done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 ? 0 : errno;
}

// Writes a new file, or with `replace` puts a complete new copy in place of
// the old one, so a failed write never leaves a half file under the name.
// Answers 0 or the errno; EEXIST when the file exists and `replace` is off.
int WriteExportFile(const std::string& path, const std::string& bytes, bool replace) {
  // Exports may hold the server's users and groups: readable by the owner only.
  constexpr mode_t kMode = 0600;
  if (!replace) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kMode);
    if (fd < 0) return errno;
    int err = WriteAndClose(fd, bytes);
    if (err != 0) ::unlink(path.c_str());
    return err;
  }
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());  // mode 0600, a name of its own
  if (fd < 0) return errno;
  int err = WriteAndClose(fd, bytes);
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(temp.c_str());
  return err;
}

}  // namespace

int RunImport(const Invocation& inv) {
  const std::string& file = inv.words[0];
  std::string bytes, problem;
  if (!ReadWholeFile(file, bytes, problem)) return inv.Fail("Cannot read " + file + ": " + problem + ".");
  RegScript script;
  RegFileError error;
  if (!ParseRegFile(bytes, script, error))
    return inv.Fail(file + ":" + std::to_string(error.line) + ": " + error.message);
  reg::RegKey root = reg::LocalMachine();
  if (root.access() != reg::Access::Full)
    return inv.Fail("The store " + reg::DefaultStorePath() + " cannot be written: " + StatusMessage(reg::kAccessDenied));
  int failedLine = 0;
  if (uint32_t st = ApplyRegScript(root, script, failedLine); st != reg::kSuccess)
    return inv.Fail(file + (failedLine > 0 ? ":" + std::to_string(failedLine) : std::string()) + ": " +
                    StatusMessage(st));
  return inv.Done();
}

int RunExport(const Invocation& inv) {
  OpenedKey opened;
  int exit = kExitFailure;
  if (!OpenNamedKey(inv, inv.words[0], reg::Access::Read, opened, exit)) return exit;
  const std::string& file = inv.words[1];
  std::string bytes, problem;
  if (!ExportRegFile(opened.key, opened.name.path, bytes, problem)) return inv.Fail(problem + ".");
  int err = WriteExportFile(file, bytes, inv.Has("y"));
  if (err == EEXIST) {
    if (!inv.Confirm("File " + file + " already exists. Overwrite (Yes/No)? ",
                     "File " + file + " already exists; add /y to overwrite it.", exit))
      return exit;
    err = WriteExportFile(file, bytes, true);
  }
  if (err != 0) return inv.Fail("Cannot write " + file + ": " + std::strerror(err) + ".");
  return inv.Done();
}

// The far end of \\MACHINE: the store protocol on standard input and output,
// so nothing else may be printed there.
int RunServe(const Invocation& inv) {
  const std::string path = inv.Has("-store") ? inv.Value("-store") : reg::DefaultStorePath();
  inv.console.out.flush();
  return reg::ServeStore(path, STDIN_FILENO, STDOUT_FILENO) == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace corvane::regtool
