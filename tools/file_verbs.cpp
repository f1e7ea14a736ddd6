// corvane-reg import, export and serve: .reg files and the remote end.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "platform/registry_serve.h"
#include "tools/reg_file.h"
#include "tools/reg_invocation.h"

namespace corvane::regtool {

namespace {

// Exports may hold the server's users and groups: readable by the owner only,
// whatever the file they replace allowed.
constexpr unsigned kExportMode = 0600;
constexpr ReplaceOptions kExportReplace{.mode = kExportMode, .modeRule = ReplacedFileMode::kExactly};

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

}  // namespace

int RunImport(const Invocation& inv) {
  const std::string& file = inv.words[0];
  std::string bytes;
  if (const FileReadResult read = ReadWholeFile(file, bytes); !read.ok())
    return inv.Fail("Cannot read " + file + ": " + std::strerror(read.error) + ".");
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
