#include "scheduler/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/file_io.h"
#include "scheduler/horlo_paths.h"

namespace corvane::scheduler {

namespace {
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

std::string LogFilePath(const std::string& logFileName, const std::filesystem::path& horloDir) {
  if (logFileName.find_first_of(":/\\") != std::string::npos) return logFileName;
  std::string dir = horloDir.string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + logFileName;
}

std::string FormatLogTime(const std::tm& t) {
  char text[64];
  const char* day = t.tm_wday >= 0 && t.tm_wday < 7 ? kWeekdays[t.tm_wday] : "???";
  const char* month = t.tm_mon >= 0 && t.tm_mon < 12 ? kMonths[t.tm_mon] : "???";
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d", day, month, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                t.tm_year + 1900);
  return text;
}

std::string FormatLogLine(const std::tm& local, std::string_view text) {
  std::string line = FormatLogTime(local) + ": ";
  line += text;
  line += '\n';
  // The log is a text file of the old platform: every line end is CR LF.
  std::string bytes;
  bytes.reserve(line.size() + 8);
  for (char c : line) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

bool AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    ::close(fd);
    return false;
  }
  // The line is written whole or not at all: the room is taken first where
  // the file system can, and a write that still stops short is taken back.
  const int reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, before.st_size, static_cast<off_t>(bytes.size()));
  if (reserved != 0 && errno == ENOSPC) {
    ::close(fd);
    return false;
  }
  const bool written = WriteAll(fd, bytes) == 0;
  // A line cut short is taken back; if even that fails, the write's failure
  // is what the caller hears either way.
  const bool takenBack = written || ::ftruncate(fd, before.st_size) == 0;
  return ::close(fd) == 0 && written && takenBack;
}

std::vector<std::string> SplitLogText(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::size_t cut = end > pos && text[end - 1] == '\r' ? end - 1 : end;
    std::string_view line = text.substr(pos, cut - pos);
    // The body runs at least once, so an empty line stays as an empty entry. 600 characters give
    // entries of 254, 254 and 92; exactly 254 give just one.
    do {
      lines.emplace_back(line.substr(0, kMaxLogLineChars));
      line.remove_prefix(std::min(line.size(), kMaxLogLineChars));
    } while (!line.empty());
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

std::shared_ptr<const std::vector<std::string>> SharedLogLines::Acquire(const std::filesystem::path& file,
                                                                        Failure& failure) {
  failure = Failure::None;
  if (users_ > 0) {
    ++users_;
    return block_;
  }
  try {
    // A log that opens but cannot be read (a folder) counts as not opened.
    std::string bytes;
    if (!ReadWholeFile(file.string(), bytes).ok()) {
      failure = Failure::CannotOpen;
      return nullptr;
    }
    block_ = std::make_shared<const std::vector<std::string>>(SplitLogText(bytes));
  } catch (const std::bad_alloc&) {
    failure = Failure::NoMemory;
    return nullptr;
  }
  users_ = 1;
  return block_;
}

void SharedLogLines::Release() {
  if (users_ == 0) return;
  if (--users_ == 0) block_.reset();
}

}  // namespace corvane::scheduler
