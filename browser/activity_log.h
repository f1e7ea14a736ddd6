// The Activity page's data, without a window: the document's URL path from
// its file, the access log's place from the local machine's server
// configuration, and the requests logged for that path within the last days,
// newest first. The log may be in the common or the combined format (the
// combined one only adds fields at the end of the line).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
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

// The entries of a whole log text for `urlPath` with request times less than
// `days` days before `now`, newest first. The fast scan looks only at lines
// where the path stands as a request URL; the line-by-line scan reads every
// line as the page always did. Both give the same answer.
std::vector<ActivityEntry> ScanTransferLog(std::string_view log, std::string_view urlPath, int days, std::time_t now);
std::vector<ActivityEntry> ScanTransferLogLineByLine(std::string_view log, std::string_view urlPath, int days,
                                                     std::time_t now);
// The same on a log file, mapped into memory; no entries when it cannot be read.
std::vector<ActivityEntry> ScanTransferLogFile(const std::string& path, std::string_view urlPath, int days,
                                               std::time_t now);
// Everything together, on the local machine's configuration.
std::vector<ActivityEntry> ReadTransferLog(std::string_view urlPath, int days);

// The page's row for an entry: "%s\t%s\t%s" of status, request time, client.
std::string ActivityRow(const ActivityEntry& entry);

}  // namespace corvane::browser
