// Horlo's log: where it lies, how a line looks, and the lines read back into
// one block shared by the log window and printing.
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::scheduler {

inline constexpr std::size_t kMaxLogLineChars = 254;

// The LogFileName setting itself when it names a path (":", "/" or a
// backslash in it), else the name in Horlo's directory.
std::string LogFilePath(const std::string& logFileName, const std::filesystem::path& horloDir);

// "Www Mmm DD HH:MM:SS YYYY" with English names, whatever the locale.
std::string FormatLogTime(const std::tm& local);

// The bytes of one log line: time, ": ", text and CR LF for every line end.
std::string FormatLogLine(const std::tm& local, std::string_view text);

// Appends bytes to the file, whole or not at all (a full disk tears no
// line); false when it cannot be opened or written.
bool AppendToFile(const std::filesystem::path& path, std::string_view bytes);

// Splits log text into lines of at most 254 characters: CR LF and LF end a
// line and are dropped; a longer line continues as the next line.
std::vector<std::string> SplitLogText(std::string_view text);

// The log's lines in memory. The first Acquire reads the file; later users
// get the same block until the last one releases it.
class SharedLogLines {
 public:
  enum class Failure { None, CannotOpen, NoMemory };

  // The lines, or nullptr with the reason in `failure`.
  std::shared_ptr<const std::vector<std::string>> Acquire(const std::filesystem::path& file, Failure& failure);
  void Release();
  int users() const { return users_; }

 private:
  std::shared_ptr<const std::vector<std::string>> block_;
  int users_ = 0;
};

}  // namespace corvane::scheduler
