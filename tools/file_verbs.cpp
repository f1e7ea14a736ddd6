// corvane-reg import, export and serve: .reg files and the remote end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/file_io.h"
#include "platform/registry_serve.h"
#include "tools/reg_file.h"
#include "tools/reg_invocation.h"

namespace corvane::tools {

namespace {

// Exports may hold the server's users and groups: readable by the owner only,
// whatever the file they replace allowed.
constexpr unsigned kExportMode = 0600;
// A FILE.reg that is a link is written through, where the link may be
// followed at all (see the export verb).
constexpr ReplaceOptions kExportReplace{
    .mode = kExportMode, .modeRule = ReplacedFileMode::kExactly, .followLinks = true};

// Writes a new file, or with `replace` puts a complete new copy in place of
// the old one, so a failed write never leaves a half file under the name.
// Answers 0 or the errno; EEXIST when the file exists and `replace` is off.
int WriteExportFile(const std::string& path, const std::string& bytes, bool replace) {
  if (replace) return ReplaceFile(path, bytes, kExportReplace);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kExportMode);
  if (fd < 0) return errno;
  int err = WriteAll(fd, bytes);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) ::unlink(path.c_str());
  return err;
}

// A .reg file opened for reading. Only a plain file is read: a device or a
// pipe may never end. The open itself does not wait for a pipe's writer.
class ImportFile {
 public:
  explicit ImportFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
      problem_ = std::strerror(errno);
      return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      problem_ = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
      problem_ = std::strerror(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
      problem_ = "not a regular file";
    } else {
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
  }
  ~ImportFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ImportFile(const ImportFile&) = delete;
  ImportFile& operator=(const ImportFile&) = delete;

  // Empty when the file can be read.
  const std::string& problem() const { return problem_; }

  long Read(char* buf, std::size_t size) {
    for (;;) {
      ssize_t n = ::read(fd_, buf, size);
      if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
  }

 private:
  int fd_ = -1;
  std::string problem_;
};

}  // namespace

int RunImport(const Invocation& inv) {
  const std::string& file = inv.words[0];
  std::optional<Placeholder> fill;
  if (inv.Has("set")) {
    const std::string& setting = inv.Value("set");
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos || !IsPlaceholderName(std::string_view(setting).substr(0, equals)))
      return inv.Fail("/set needs NAME=TEXT, NAME made of letters, digits and _ (" + setting + ").");
    fill = Placeholder{setting.substr(0, equals), setting.substr(equals + 1)};
  }
  ImportFile input(file);
  if (!input.problem().empty()) return inv.Fail("Cannot read " + file + ": " + input.problem() + ".");
  if (int exit = FailOnStorePath(inv, reg::Access::Full); exit != kExitSuccess) return exit;
  reg::RegKey root = reg::LocalMachine();
  if (root.access() != reg::Access::Full)
    return inv.Fail("The store " + reg::DefaultStorePath() +
                    " cannot be written: " + StatusMessage(reg::kAccessDenied));
  const ImportOutcome outcome = ImportRegFile(
      root, [&](char* buf, std::size_t size) { return input.Read(buf, size); }, fill);
  switch (outcome.read) {
    case RegReadOutcome::kFaulty:
      return inv.Fail(file + ":" + std::to_string(outcome.error.line) + ": " + outcome.error.message);
    case RegReadOutcome::kReadFailed: return inv.Fail("Cannot read " + file + ": " + outcome.error.message + ".");
    case RegReadOutcome::kRead:
    case RegReadOutcome::kStopped: break;
  }
  if (outcome.status == reg::kSuccess) return inv.Done();
  // A full disk or a store held by another writer is nothing the file's line did.
  const bool lineAtFault = outcome.failedLine > 0 && outcome.status != reg::kDiskFull && outcome.status != reg::kBusy &&
                           outcome.status != reg::kRegistryIoFailed;
  return inv.Fail(file + (lineAtFault ? ":" + std::to_string(outcome.failedLine) : std::string()) + ": " +
                  StatusMessage(outcome.status));
}

int RunExport(const Invocation& inv) {
  OpenedKey opened;
  int exit = kExitFailure;
  if (!OpenNamedKey(inv, inv.words[0], reg::Access::Read, opened, exit)) return exit;
  const std::string& file = inv.words[1];
  // Root exporting through a link that another user planted (a.reg ->
  // /etc/shadow) would replace what it points at.
  if (!LinkMayBeFollowed(file))
    return inv.Fail(file + " is a link made by another user than the owner of its target; it is not followed.");
  std::string bytes, problem;
  if (!ExportRegFile(opened.key, opened.name.path, bytes, problem)) return inv.Fail(problem + ".");
  opened.oneState.reset();  // read whole: the question below may wait for the user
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

}  // namespace corvane::tools
