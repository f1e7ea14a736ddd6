// Temporary copies of documents fetched from other servers: "lm" + counter +
// extension in the temporary directory ($TMPDIR, else /tmp). The counter is
// program-wide, starts at 0 and grows by one for every name tried.
//
// The copies made and not yet removed are remembered, so that a program
// ended by a signal can still remove them (RemoveLiveTempFiles), and so that
// a copy removed early is never removed a second time under a name another
// process may have taken since.
#pragma once

#include <limits.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::sitemodel {

// Tries at most this many names for one copy.
inline constexpr int kMaxTempNameTries = 10000;

std::string TempDirectory();

// A created temporary file: its name and a descriptor open for writing.
struct TempFile {
  std::string path;
  int fd = -1;
};

// Creates the next free name exclusively (never through an existing name or
// link, mode 0600). False when no file can be created; nothing is left behind.
// An extension that could lead out of the directory is dropped.
bool CreateTempFile(std::string_view extension, TempFile& out);

// Deletes a copy whose last holder went away. A copy already removed with
// DiscardTempFile is left alone: its name may be another process's file now.
void RemoveTempFile(std::string_view path);

// Deletes a copy now, while nodes still name it (the report is done with it).
void DiscardTempFile(std::string_view path);

// Deletes every copy made and not yet removed, and the worker threads'
// folders with what is in them. Safe in a signal handler: no allocation, no
// locks, only system calls.
void RemoveLiveTempFiles();

// True when the path's file name has the copies' form ("lm" and more). Only
// such paths can be copies of ours, so only their holders need counting.
bool MayNameTempCopy(std::string_view path);

// Copies made and not yet removed (tests).
std::size_t LiveTempFiles();

// Restarts the counter (program start; tests).
void ResetTempFileCounter();

// A file in a worker copy folder: removed when its holder goes, unless it
// was handed on (Release) by renaming it.
class WorkerCopy {
 public:
  WorkerCopy() = default;
  explicit WorkerCopy(std::string path) : path_(std::move(path)) {}
  ~WorkerCopy();
  WorkerCopy(WorkerCopy&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  WorkerCopy& operator=(WorkerCopy&& other) noexcept;
  WorkerCopy(const WorkerCopy&) = delete;
  WorkerCopy& operator=(const WorkerCopy&) = delete;

  bool present() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // The file is no longer this holder's to remove.
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// The folder of the copies that worker threads fetch ahead of the walk: made
// in the temporary directory under a name none of the walk's own copies
// ("lm" + counter) can have, removed with what is in it when the folder goes,
// and by RemoveLiveTempFiles, so that a run ended by a signal leaves nothing.
class WorkerCopyFolder {
 public:
  WorkerCopyFolder();
  ~WorkerCopyFolder();
  WorkerCopyFolder(const WorkerCopyFolder&) = delete;
  WorkerCopyFolder& operator=(const WorkerCopyFolder&) = delete;

  // False when the folder could not be made (no copy can be kept then).
  bool valid() const { return path_[0] != '\0'; }
  std::string path() const { return path_; }
  // Any thread: a new file in the folder, created exclusively, mode 0600.
  bool Create(TempFile& out);

 private:
  char path_[PATH_MAX] = {};
  std::atomic<uint64_t> next_{0};
  int slot_ = -1;  // where a signal handler finds the folder; -1: it cannot
};

}  // namespace corvane::sitemodel
