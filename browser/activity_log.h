// The Activity page's data, without a window: the document's URL path from
// its file, the access log's place from the local machine's server
// configuration, and the requests logged for that path within the last days,
// newest first. The log may be in the common or the combined format (the
// combined one only adds fields at the end of the line).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/registry.h"

namespace corvane::browser {

inline constexpr std::string_view kServerKeyName = "SOFTWARE\\Tobrin\\WebServer\\CurrentVersion";

struct ActivityEntry {
  std::string client;       // at most 255 characters
  std::string requestTime;  // "dd/Mon/yyyy:hh:mm:ss"
  std::string status;       // at most 7 characters
  bool operator==(const ActivityEntry&) const = default;
};

// The day count of the Activity pages, for the whole run (1 at start).
int& ActivityDays();
// The Days field's text as the page reads it: at most 15 characters through
// atoi, negative counted as 0.
int DaysFromText(std::string_view text);

// A configuration value's text (at most 259 characters, cut at its first
// space) from `key` below `root`; when it cannot be read there, the value of
// that name in `SOFTWARE` names another base key to try in its place.
std::optional<std::string> LookupServerValue(const reg::RegKey& root, std::string_view key, std::string_view valueName);
// The URL path of a local file, or nothing outside the server's root.
std::optional<std::string> MapFileToUrlPath(const reg::RegKey& root, std::string_view fileName);
// The access log's file name, from ServerRoot and the Logs key; empty when
// it cannot be made.
std::string TransferLogPath(const reg::RegKey& root);

// One log line's parts, as the page reads them; nothing for a line it skips
// (no brackets, no GET/HEAD/POST after them, an unknown month, a part longer
// than its limit).
struct LogLine {
  std::string_view client, requestTime, url, status;
  std::tm time{};  // the bracketed date and time, as local time (tm_isdst -1)
};
std::optional<LogLine> ParseLogLine(std::string_view line);

// The requests logged for one URL path, in the log's order, kept compactly
// (their times and the three texts of each, one after another), so that a
// page can filter them again for another day count without reading the log.
class ActivityRecords {
 public:
  void Add(const LogLine& line, std::time_t time);
  std::size_t size() const { return records_.size(); }
  std::time_t time(std::size_t i) const { return records_[i].time; }
  ActivityEntry entry(std::size_t i) const;
  // ActivityRow of entry i.
  std::string row(std::size_t i) const;
  // The places of the entries with request times less than `days` days
  // before `now`, newest first.
  std::vector<uint32_t> Within(int days, std::time_t now) const;
  std::vector<ActivityEntry> Entries(const std::vector<uint32_t>& places) const;
  // The records of a later part of the log, after these.
  void Append(const ActivityRecords& later);
  // Gives back what growing left unused.
  void ShrinkToFit();
  // Bytes held, for the benchmarks.
  std::size_t bytes() const { return records_.capacity() * sizeof(Record) + text_.capacity(); }

 private:
  // 16 bytes: a million rows are many for a log, few for a busy server's.
  struct Record {
    int64_t time;
    uint32_t textLow;  // where its status, request time and client begin in text_ (48 bits)
    uint16_t textHigh;
    uint8_t statusLength;
    uint8_t clientLength;
    uint64_t text() const { return textLow | (uint64_t{textHigh} << 32); }
    void setText(uint64_t at) {
      textLow = static_cast<uint32_t>(at);
      textHigh = static_cast<uint16_t>(at >> 32);
    }
  };
  std::vector<Record> records_;
  std::string text_;
};

// Reads a log fed to it piece by piece, in order, and keeps the lines whose
// request URL is `urlPath` in `out`. Each byte is looked at a bounded number
// of times, however long its line: a line longer than a log line can be is
// passed over without being kept. What follows the last line feed (a line
// still being written) is never read as a line.
class ActivityLogScanner {
 public:
  ActivityLogScanner(std::string_view urlPath, ActivityRecords& out);
  void Feed(std::string_view bytes);
  // A run of NUL bytes (a hole of a sparse file), without reading it.
  void FeedZeros(uint64_t count);

 private:
  void ScanLines(std::string_view lines);  // whole lines, the last ending in a line feed
  void TakeLine(std::string_view line);
  std::time_t TimeOf(const std::tm& tm);

  std::string urlPath_;
  ActivityRecords& out_;
  std::string partial_;    // the start of a line a later piece ends
  bool overlong_ = false;  // the line now read is longer than any log line
  std::map<std::tuple<int, int, int, int>, std::time_t> hours_;
  std::tuple<int, int, int, int> lastHour_{-1, -1, -1, -1};  // logs run in order: most lines share it
  std::time_t lastHourTime_ = 0;
};

// How a scan of a log file goes: the size of its reads and, after each,
// whether to go on (a page that wants another scan stops this one).
struct ActivityScanControl {
  std::size_t blockBytes = std::size_t{1} << 20;
  std::function<bool()> keepGoing;
  // When given, the last kNewestLogBytes of a longer log are read first and
  // their records handed here, so that the newest rows can show before the
  // rest of the log is read.
  std::function<void(const ActivityRecords&)> newest;
};
inline constexpr uint64_t kNewestLogBytes = uint64_t{16} << 20;

// The records of a log file for `urlPath`: read in blocks up to the size it
// had when opened, holes skipped unread. A file that is missing, not a
// regular file (a FIFO is never opened for reading) or cannot be read gives
// no records; one that shrinks, grows or is replaced meanwhile gives the
// records of what could be read. Nothing when the scan was stopped.
std::optional<ActivityRecords> ReadActivityRecords(const std::string& path, std::string_view urlPath,
                                                   const ActivityScanControl& control = {});

// The entries of a whole log text for `urlPath` with request times less than
// `days` days before `now`, newest first. The fast scan looks only at lines
// where the path stands as a request URL; the line-by-line scan reads every
// line as the page always did. Both give the same answer.
std::vector<ActivityEntry> ScanTransferLog(std::string_view log, std::string_view urlPath, int days, std::time_t now);
std::vector<ActivityEntry> ScanTransferLogLineByLine(std::string_view log, std::string_view urlPath, int days,
                                                     std::time_t now);
// The same on a log file; no entries when it cannot be read.
std::vector<ActivityEntry> ScanTransferLogFile(const std::string& path, std::string_view urlPath, int days,
                                               std::time_t now);
// Everything together, on the local machine's configuration.
std::vector<ActivityEntry> ReadTransferLog(std::string_view urlPath, int days);

// The page's row for an entry: "%s\t%s\t%s" of status, request time, client.
std::string ActivityRow(const ActivityEntry& entry);

}  // namespace corvane::browser
