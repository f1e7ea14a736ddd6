#include "browser/activity_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace corvane::browser {
namespace {

constexpr std::size_t kValueChars = 259;
constexpr std::size_t kMaxLine = 1023, kMaxBracket = 31, kMaxProtocol = 31, kMaxStatus = 7, kMaxClient = 255;
constexpr std::size_t kTimeChars = 20;  // "dd/Mon/yyyy:hh:mm:ss" after the "["
constexpr std::string_view kBaseKey = "SOFTWARE";
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A value as text whatever its type, or nothing when it cannot be read into
// the 260-byte buffer the page has always used.
std::optional<std::string> ReadText(const reg::RegKey& root, std::string_view key, std::string_view name) {
  reg::RegKey k;
  if (reg::RegOpenKey(root, key, reg::Access::Read, k) != reg::kSuccess) return std::nullopt;
  uint8_t data[kValueChars + 1] = {};
  uint32_t type = 0, size = kValueChars;  // one byte stays free for the end
  if (reg::RegQueryValue(k, name, &type, data, &size) != reg::kSuccess) return std::nullopt;
  // The text ends at the first zero byte or at the size read, so a stored terminating zero does
  // not become part of the string.
  return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
}

std::string Slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

int Digit(char c) { return c - '0'; }

std::time_t LocalTime(std::tm tm) { return std::mktime(&tm); }

// The limit is strict: with days = 1 a request 86399 seconds old counts and one 86400 seconds old
// does not. With days = 0 only times later than now pass. The 64-bit product keeps a large day
// count from overflowing.
bool Recent(std::time_t t, int days, std::time_t now) {
  return static_cast<int64_t>(now) - static_cast<int64_t>(t) < static_cast<int64_t>(days) * 86400;
}

// Copies the views, so that an entry stays valid after the log text or its mapping is gone.
ActivityEntry Entry(const LogLine& line) {
  return {std::string(line.client), std::string(line.requestTime), std::string(line.status)};
}

}  // namespace

int& ActivityDays() {
  static int days = 1;
  return days;
}

// atoi reads leading digits and ignores the rest: "3 days" gives 3, "abc" gives 0 and "-2" is
// raised to 0.
int DaysFromText(std::string_view text) {
  std::string field(text.substr(0, 15));
  int days = std::atoi(field.c_str());
  return days < 0 ? 0 : days;
}

std::optional<std::string> LookupServerValue(const reg::RegKey& root, std::string_view key,
                                             std::string_view valueName) {
  std::string base(kBaseKey);
  std::set<std::string> seen{base};
  // The part after "SOFTWARE" is kept apart so that it can be appended to each base key tried in
  // turn.
  std::string_view rest = key.starts_with(kBaseKey) ? key.substr(kBaseKey.size()) : key;
  for (;;) {
    if (std::optional<std::string> text = ReadText(root, base + std::string(rest), valueName)) {
      if (std::size_t space = text->find(' '); space != std::string::npos) text->resize(space);
      return text;
    }
    std::optional<std::string> next = ReadText(root, base, valueName);
    // Each base is tried once. A value that names an earlier base would otherwise send the loop
    // round for ever.
    if (!next || next->empty() || !seen.insert(*next).second) return std::nullopt;
    base = *next;
  }
}

std::optional<std::string> MapFileToUrlPath(const reg::RegKey& root, std::string_view fileName) {
  std::string server(kServerKeyName);
  std::optional<std::string> r = LookupServerValue(root, server, "ServerRoot");
  std::optional<std::string> d = LookupServerValue(root, server + "\\DocMap", "/");
  std::optional<std::string> i = LookupServerValue(root, server + "\\DirIndex", "IndexDoc");
  // An empty root or index would place the path before the file's start.
  if (!r || !d || !i || r->empty() || d->empty() || i->empty()) return std::nullopt;
  std::string R = Slashes(*r), D = Slashes(*d), F = Slashes(std::string(fileName));
  std::size_t atR = F.find(R);
  // A document folder kept apart from the server's own (the server root
  // holds the logs and the index, the documents live elsewhere) still maps:
  // its files are the server's documents too.
  std::size_t atD = F.find(D, atR == std::string::npos ? 0 : atR);
  if (atR == std::string::npos && atD == std::string::npos) return std::nullopt;
  std::size_t start = atD != std::string::npos ? atD + D.size() - 1 : atR + R.size() - 1;
  std::string path = F.substr(start);
  if (std::size_t atI = path.find(*i); atI != std::string::npos) path.resize(atI);
  return path;
}

// ServerRoot "/srv", LogDir "logs" and TransferLog "access" give "/srv/logs/access". Values that
// cannot be read count as empty text.
std::string TransferLogPath(const reg::RegKey& root) {
  std::string server(kServerKeyName);
  std::string serverRoot = ReadText(root, server, "ServerRoot").value_or("");
  std::string logDir = ReadText(root, server + "\\Logs", "LogDir").value_or("");
  std::string log = ReadText(root, server + "\\Logs", "TransferLog").value_or("");
  std::string path;
  // A leading slash or a drive letter with a colon marks the log directory as absolute, and
  // ServerRoot is then left out.
  if (logDir.starts_with('/') || (logDir.size() > 1 && logDir[1] == ':')) {
    path = logDir;
  } else {
    path = serverRoot;
    if (!path.ends_with('/')) path += '/';
    path += logDir;
  }
  if (!path.ends_with('/')) path += '/';
  path += log;
  // A longer name never fitted the page's buffer: rather than open a cut name, read nothing.
  return path.size() <= kValueChars ? path : std::string();
}

// The returned views point into `line`, so the caller must keep that text alive while using them.
// A typical line continues after the bracket with "GET /a.html HTTP/1.0" in quotes and then 200,
// giving the URL /a.html and the status 200.
std::optional<LogLine> ParseLogLine(std::string_view line) {
  if (line.size() > kMaxLine) return std::nullopt;
  LogLine out;
  std::size_t clientEnd = line.find_first_of(" \t");
  out.client = line.substr(0, clientEnd);
  if (out.client.size() > kMaxClient) return std::nullopt;
  std::size_t open = line.find('['), close = line.find(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  std::string_view bracket = line.substr(open, close - open + 1);
  // The lower bound of 22 characters makes the fixed positions read below, up to b[20], lie inside
  // the bracket.
  if (bracket.size() > kMaxBracket || bracket.size() < kTimeChars + 2) return std::nullopt;
  std::string_view after = line.substr(close + 1);
  std::size_t method = std::string_view::npos, methodLength = 0;
  for (std::string_view m : {"GET", "HEAD", "POST"}) {
    method = after.find(m);
    if (method != std::string_view::npos) {
      methodLength = m.size();
      break;
    }
  }
  if (method == std::string_view::npos) return std::nullopt;
  std::size_t p = method + methodLength;
  // Skips one white-space character at most, so two spaces in a row leave the next part empty.
  auto skipOne = [&] {
    if (p < after.size() && IsSpace(after[p])) ++p;
  };
  auto token = [&](bool stopAtQuote) {
    std::size_t start = p;
    while (p < after.size() && !IsSpace(after[p]) && !(stopAtQuote && after[p] == '"')) ++p;
    return after.substr(start, p - start);
  };
  skipOne();
  // The URL also ends at a quote, for requests without a protocol. The protocol and the status end
  // at white space only, so the closing quote is swallowed with the protocol.
  out.url = token(true);
  skipOne();
  if (token(false).size() > kMaxProtocol) return std::nullopt;
  skipOne();
  out.status = token(false);
  if (out.status.size() > kMaxStatus) return std::nullopt;

  // In "[10/Oct/2000:13:55:36 -0700]" the day is at 1, the month at 4, the year at 8 and the time
  // from 13. The zone offset is not used; the time is taken as local.
  const char* b = bracket.data();
  int month = -1;
  for (int m = 0; m < 12; ++m)
    if (std::memcmp(b + 4, kMonths[m], 3) == 0) month = m;
  if (month < 0) return std::nullopt;  // never listed on a guess
  out.time.tm_mday = Digit(b[1]) * 10 + Digit(b[2]);
  out.time.tm_mon = month;
  out.time.tm_year = Digit(b[8]) * 1000 + Digit(b[9]) * 100 + Digit(b[10]) * 10 + Digit(b[11]) - 1900;
  out.time.tm_hour = Digit(b[13]) * 10 + Digit(b[14]);
  out.time.tm_min = Digit(b[16]) * 10 + Digit(b[17]);
  out.time.tm_sec = Digit(b[19]) * 10 + Digit(b[20]);
  // -1 lets mktime work out for itself whether daylight saving time applies.
  out.time.tm_isdst = -1;
  out.requestTime = bracket.substr(1, kTimeChars);
  return out;
}

// Walks from the last complete line back to the first, so entries come out newest first without a
// final reversal. `end` is the newline closing the current line, and a start of 0 marks the first
// line.
std::vector<ActivityEntry> ScanTransferLogLineByLine(std::string_view log, std::string_view urlPath, int days,
                                                     std::time_t now) {
  std::vector<ActivityEntry> entries;
  std::size_t lastNewline = log.rfind('\n');
  if (lastNewline == std::string_view::npos) return entries;
  std::string_view complete = log.substr(0, lastNewline);  // a line still being written is ignored
  std::size_t end = complete.size();
  for (;;) {
    std::size_t start = end == 0 ? std::string_view::npos : complete.rfind('\n', end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    if (std::optional<LogLine> line = ParseLogLine(complete.substr(start, end - start)))
      if (line->url == urlPath && Recent(LocalTime(line->time), days, now)) entries.push_back(Entry(*line));
    if (start == 0) break;
    end = start - 1;
  }
  return entries;
}

void ActivityRecords::Add(const LogLine& line, std::time_t time) {
  Record r{static_cast<int64_t>(time), 0, 0, static_cast<uint8_t>(line.status.size()),
           static_cast<uint8_t>(line.client.size())};
  r.setText(text_.size());
  records_.push_back(r);
  text_ += line.status;
  text_ += line.requestTime;
  text_ += line.client;
}

ActivityEntry ActivityRecords::entry(std::size_t i) const {
  const Record& r = records_[i];
  std::string_view text = std::string_view(text_).substr(r.text(), r.statusLength + kTimeChars + r.clientLength);
  return {std::string(text.substr(r.statusLength + kTimeChars)), std::string(text.substr(r.statusLength, kTimeChars)),
          std::string(text.substr(0, r.statusLength))};
}

std::string ActivityRecords::row(std::size_t i) const { return ActivityRow(entry(i)); }

std::vector<uint32_t> ActivityRecords::Within(int days, std::time_t now) const {
  std::vector<uint32_t> places;
  for (std::size_t i = records_.size(); i-- > 0;)
    if (Recent(records_[i].time, days, now)) places.push_back(static_cast<uint32_t>(i));
  return places;
}

void ActivityRecords::Append(const ActivityRecords& later) {
  const uint64_t shift = text_.size();
  records_.reserve(records_.size() + later.records_.size());
  for (Record r : later.records_) {
    r.setText(r.text() + shift);
    records_.push_back(r);
  }
  text_ += later.text_;
}

void ActivityRecords::ShrinkToFit() {
  records_.shrink_to_fit();
  text_.shrink_to_fit();
}

std::vector<ActivityEntry> ActivityRecords::Entries(const std::vector<uint32_t>& places) const {
  std::vector<ActivityEntry> entries;
  entries.reserve(places.size());
  for (uint32_t i : places) entries.push_back(entry(i));
  return entries;
}

ActivityLogScanner::ActivityLogScanner(std::string_view urlPath, ActivityRecords& out) : urlPath_(urlPath), out_(out) {}

void ActivityLogScanner::Feed(std::string_view bytes) {
  std::size_t from = 0;
  if (overlong_ || !partial_.empty()) {
    // The piece goes on with a line begun before it.
    const void* newline = std::memchr(bytes.data(), '\n', bytes.size());
    if (newline == nullptr) {
      if (!overlong_ && partial_.size() + bytes.size() <= kMaxLine) {
        partial_.append(bytes);
      } else {
        partial_.clear();
        overlong_ = true;
      }
      return;
    }
    from = static_cast<const char*>(newline) - bytes.data() + 1;
    if (!overlong_ && partial_.size() + from - 1 <= kMaxLine) {
      partial_.append(bytes.substr(0, from));
      ScanLines(partial_);
    }
    partial_.clear();
    overlong_ = false;
  }
  std::string_view rest = bytes.substr(from);
  const void* last = memrchr(rest.data(), '\n', rest.size());
  std::size_t whole = last == nullptr ? 0 : static_cast<const char*>(last) - rest.data() + 1;
  ScanLines(rest.substr(0, whole));
  std::string_view tail = rest.substr(whole);
  if (tail.size() <= kMaxLine) partial_.assign(tail);
  else overlong_ = true;
}

void ActivityLogScanner::FeedZeros(uint64_t count) {
  if (count == 0 || overlong_) return;
  if (partial_.size() + count > kMaxLine) {
    partial_.clear();
    overlong_ = true;
  } else {
    partial_.append(static_cast<std::size_t>(count), '\0');
  }
}

void ActivityLogScanner::ScanLines(std::string_view lines) {
  if (urlPath_.empty()) return;
  const char* base = lines.data();
  const std::size_t size = lines.size();
  // `from` is where the search for the path goes on; `floor` the start of the
  // first line not read yet. A line is read once, from its first place where
  // the path could be its URL, and the search then goes on after it, so the
  // walk back to a line's start never passes the same bytes twice.
  std::size_t from = 0, floor = 0;
  while (from < size) {
    const void* hit = memmem(base + from, size - from, urlPath_.data(), urlPath_.size());
    if (hit == nullptr) break;
    std::size_t at = static_cast<const char*>(hit) - base;
    from = at + 1;
    // The URL follows the method's letters or one white-space character, and
    // ends at white space or a quote; it never begins a line.
    char before = at == floor ? '\n' : base[at - 1];
    std::size_t endAt = at + urlPath_.size();
    char after = endAt < size ? base[endAt] : '\n';
    if (before == '\n' || !(IsSpace(before) || before == 'T' || before == 'D') || !(IsSpace(after) || after == '"'))
      continue;
    const void* previous = memrchr(base + floor, '\n', at - floor);
    std::size_t lineStart = previous == nullptr ? floor : static_cast<const char*>(previous) - base + 1;
    std::size_t lineEnd = static_cast<const char*>(std::memchr(base + at, '\n', size - at)) - base;
    TakeLine(lines.substr(lineStart, lineEnd - lineStart));
    from = floor = lineEnd + 1;
  }
}

void ActivityLogScanner::TakeLine(std::string_view text) {
  std::optional<LogLine> line = ParseLogLine(text);
  if (line && line->url == urlPath_) out_.Add(*line, TimeOf(line->time));
}

std::time_t ActivityLogScanner::TimeOf(const std::tm& tm) {
  // The local calendar conversion is the costly part: a request's hour is
  // converted once, its minutes and seconds added. Within one hour local
  // time runs evenly, so this is the conversion of the whole time.
  auto key = std::make_tuple(tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour);
  if (key == lastHour_) return lastHourTime_ + tm.tm_min * 60 + tm.tm_sec;
  auto it = hours_.find(key);
  if (it == hours_.end()) {
    std::tm hour = tm;
    hour.tm_min = 0;
    hour.tm_sec = 0;
    it = hours_.emplace(key, LocalTime(hour)).first;
  }
  lastHour_ = key;
  lastHourTime_ = it->second;
  return it->second + tm.tm_min * 60 + tm.tm_sec;
}

std::vector<ActivityEntry> ScanTransferLog(std::string_view log, std::string_view urlPath, int days, std::time_t now) {
  ActivityRecords records;
  ActivityLogScanner(urlPath, records).Feed(log);
  return records.Entries(records.Within(days, now));
}

namespace {

// A descriptor closed when it goes out of scope.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Where the next data of the file begins at or after `offset` (a hole up to
// there), `end` when only a hole follows. File systems without holes answer
// the offset itself.
uint64_t NextData(int fd, uint64_t offset, uint64_t end) {
  off_t data = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? end : offset;
  return std::min<uint64_t>(static_cast<uint64_t>(data), end);
}

uint64_t NextHole(int fd, uint64_t offset, uint64_t end) {
  off_t hole = ::lseek(fd, static_cast<off_t>(offset), SEEK_HOLE);
  if (hole < 0 || static_cast<uint64_t>(hole) <= offset) return end;
  return std::min<uint64_t>(static_cast<uint64_t>(hole), end);
}

}  // namespace

namespace {

enum class RangeRead { Whole, Cut, Stopped };

// Feeds the bytes of [from, to) of the file to the scanner, holes skipped
// unread; Cut when the file ended sooner (it shrank meanwhile).
RangeRead FeedRange(int fd, uint64_t from, uint64_t to, ActivityLogScanner& scanner, char* block,
                    std::size_t blockBytes, const std::function<bool()>& keepGoing) {
  uint64_t offset = from;
  while (offset < to) {
    if (keepGoing && !keepGoing()) return RangeRead::Stopped;
    uint64_t data = NextData(fd, offset, to);
    scanner.FeedZeros(data - offset);
    offset = data;
    if (offset >= to) break;
    const uint64_t dataEnd = NextHole(fd, offset, to);
    while (offset < dataEnd) {
      const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(blockBytes, dataEnd - offset));
      ssize_t got = ::pread(fd, block, want, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return RangeRead::Cut;  // cut meanwhile (or unreadable): what was read stands
      scanner.Feed({block, static_cast<std::size_t>(got)});
      offset += static_cast<uint64_t>(got);
      if (offset < dataEnd && keepGoing && !keepGoing()) return RangeRead::Stopped;
    }
  }
  return RangeRead::Whole;
}

// The start of the first line that begins at or after `at` (`to` when none
// does before it).
uint64_t LineStartFrom(int fd, uint64_t at, uint64_t to, char* block, std::size_t blockBytes) {
  uint64_t offset = at - 1;  // a line feed just before `at` makes `at` a line's start
  while (offset < to) {
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(blockBytes, to - offset));
    ssize_t got = ::pread(fd, block, want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return to;
    if (const void* newline = std::memchr(block, '\n', static_cast<std::size_t>(got)))
      return offset + static_cast<uint64_t>(static_cast<const char*>(newline) - block) + 1;
    offset += static_cast<uint64_t>(got);
  }
  return to;
}

}  // namespace

std::optional<ActivityRecords> ReadActivityRecords(const std::string& path, std::string_view urlPath,
                                                   const ActivityScanControl& control) {
  ActivityRecords records;
  if (path.empty()) return records;
  // Only a regular file is opened: a FIFO's open would wait for a writer, a
  // device's may do anything. The descriptor is checked again, in case the
  // name was given to something else in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return records;
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return records;
  // Plain reads: a mapped log that is truncated meanwhile (a rotation that
  // copies and truncates) would end the program with SIGBUS.
  const uint64_t end = static_cast<uint64_t>(st.st_size);
  const std::size_t blockBytes = std::max<std::size_t>(control.blockBytes, 1);
  std::unique_ptr<char[]> block(new char[blockBytes]);
  uint64_t split = 0;  // where the part read first begins
  ActivityRecords newest;
  if (control.newest && end > kNewestLogBytes) {
    split = LineStartFrom(file.fd, end - kNewestLogBytes, end, block.get(), blockBytes);
    ActivityLogScanner scanner(urlPath, newest);
    if (FeedRange(file.fd, split, end, scanner, block.get(), blockBytes, control.keepGoing) == RangeRead::Stopped)
      return std::nullopt;
    control.newest(newest);
  }
  ActivityLogScanner scanner(urlPath, records);
  if (FeedRange(file.fd, 0, split > 0 ? split : end, scanner, block.get(), blockBytes, control.keepGoing) ==
      RangeRead::Stopped)
    return std::nullopt;
  records.Append(newest);
  records.ShrinkToFit();
  return records;
}

std::vector<ActivityEntry> ScanTransferLogFile(const std::string& path, std::string_view urlPath, int days,
                                               std::time_t now) {
  std::optional<ActivityRecords> records = ReadActivityRecords(path, urlPath);
  return records ? records->Entries(records->Within(days, now)) : std::vector<ActivityEntry>{};
}

std::vector<ActivityEntry> ReadTransferLog(std::string_view urlPath, int days) {
  // The Activity page always reads the local machine, even for another machine's server.
  reg::RegKey root = reg::LocalMachine();
  return ScanTransferLogFile(TransferLogPath(root), urlPath, days, std::time(nullptr));
}

std::string ActivityRow(const ActivityEntry& entry) {
  char row[1024];
  // Entries from the scans fit easily: 7 + 20 + 255 characters and two tabs make 284. Longer ones
  // would be cut to the buffer.
  std::snprintf(row, sizeof row, "%s\t%s\t%s", entry.status.c_str(), entry.requestTime.c_str(), entry.client.c_str());
  return row;
}

}  // namespace corvane::browser
