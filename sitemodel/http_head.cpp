#include "sitemodel/http_head.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ascii_case.h"

namespace corvane::sitemodel {

// At least one byte, because a read into an empty buffer would bring nothing and look like the end
// of the input.
BufferedReader::BufferedReader(ByteSource& source, std::size_t bufferBytes)
    : source_(source), buffer_(std::max<std::size_t>(bufferBytes, 1)) {}

bool BufferedReader::Fill(WaitStatus& status) {
  start_ = 0;
  end_ = source_.Read(buffer_.data(), buffer_.size(), status);
  return end_ > 0;
}

// Ends at a line feed, when the source gives nothing, or at the length limit; in that last case
// the rest of the line comes back as the next one. Carriage returns are dropped wherever they
// stand.
std::string BufferedReader::ReadLine(WaitStatus& status) {
  std::string line;
  status = WaitStatus::Done;
  while (line.size() < kMaxHeadLineChars) {
    if (start_ == end_ && !Fill(status)) break;
    char c = buffer_[start_++];
    // Line ends count too, so a head of endless short lines still reaches the caller's limit. Body
    // bytes taken through Read are not counted.
    ++consumed_;
    if (c == '\n') break;
    if (c != '\r') line.push_back(c);
  }
  return line;
}

std::size_t BufferedReader::Read(char* buffer, std::size_t size, WaitStatus& status) {
  // Buffered bytes are handed out alone, so the result may be shorter than asked although more is
  // to come. Reading the source first would put the bytes out of order.
  if (start_ < end_) {
    std::size_t count = std::min(size, end_ - start_);
    std::memcpy(buffer, buffer_.data() + start_, count);
    start_ += count;
    status = WaitStatus::Done;
    return count;
  }
  return source_.Read(buffer, size, status);
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

}  // namespace

int64_t LeadingDecimal(std::string_view text) {
  constexpr int64_t kCeiling = int64_t{1} << 53;
  int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) break;
    // Clamped at each digit: ten times 2^53 still fits in 64 bits, so no run of digits can
    // overflow. "200 OK" gives 200, and text without a leading digit 0.
    value = std::min(kCeiling, value * 10 + (c - '0'));
  }
  return value;
}

HeadLine HttpHead::Take(std::string_view line) {
  if (line.empty()) return {HeadField::EndOfHead, {}};
  if (!status_) {
    std::string_view rest = line;
    while (!rest.empty() && !IsBlank(rest.front())) rest.remove_prefix(1);
    rest = SkipBlanks(rest);
    if (rest.empty()) return {HeadField::EndOfHead, {}};
    if (IsDigit(rest.front())) {
      status_ = static_cast<int32_t>(std::min<int64_t>(LeadingDecimal(rest), INT32_MAX));
      // "404 Not Found": the code and the phrase, for the reason of a failure.
      statusText_.assign(rest.substr(0, std::min<std::size_t>(rest.size(), kMaxStatusTextChars)));
    }
    // No digits: code 0, and the next line is read as a status line again.
    return {HeadField::None, {}};
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view value = SkipBlanks(line.substr(colon + 1));
  if (value.empty()) return {};
  struct Header {
    std::string_view start;
    HeadField field;
  };
  static constexpr std::array<Header, 7> kHeaders = {{
      {"Content-type:", HeadField::ContentType},
      {"Last-modified:", HeadField::LastModified},
      {"Content-length:", HeadField::ContentLength},
      {"Redirect:", HeadField::Redirect},
      {"uri:", HeadField::Location},
      {"location:", HeadField::Location},
      {"Retry-After:", HeadField::RetryAfter},
  }};
  for (const Header& header : kHeaders) {
    if (StartsWithNoCase(line, header.start)) return {header.field, value};
  }
  return {};
}

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A small cursor over the date text.
struct DateScanner {
  std::string_view text;

  void Blanks() { text = SkipBlanks(text); }
  bool Literal(char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
  }
  std::optional<int64_t> Number(std::size_t maxDigits) {
    std::size_t digits = 0;
    while (digits < text.size() && digits < maxDigits && IsDigit(text[digits])) ++digits;
    // The cursor has not moved yet, so ParseHttpDate can try a month at the same place.
    if (digits == 0) return std::nullopt;
    int64_t value = LeadingDecimal(text.substr(0, digits));
    text.remove_prefix(digits);
    return value;
  }
  std::optional<int> Month() {
    if (text.size() < 3) return std::nullopt;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
      if (text.substr(0, 3) == kMonths[i]) {
        text.remove_prefix(3);
        return static_cast<int>(i) + 1;
      }
    }
    return std::nullopt;
  }
  void Word() {
    while (!text.empty() && !IsBlank(text.front())) text.remove_prefix(1);
  }
};

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March, which puts the leap day last. For 1994-11-06: era 4, yearOfEra
  // 394, dayOfYear 245 + 5 = 250, dayOfEra 144155, and 584388 + 144155 - 719468 = 9075 days.
  year -= month <= 2 ? 1 : 0;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct Clock {
  int64_t hour, minute, second;
};

std::optional<Clock> ReadClock(DateScanner& scan) {
  auto hour = scan.Number(2);
  if (!hour || !scan.Literal(':')) return std::nullopt;
  auto minute = scan.Number(2);
  if (!minute || !scan.Literal(':')) return std::nullopt;
  auto second = scan.Number(2);
  if (!second) return std::nullopt;
  return Clock{*hour, *minute, *second};
}

// Two-digit years count from 1900, except that those below 70 (before the
// epoch) mean 2000 onwards.
int64_t FullYear(int64_t year, std::size_t digits) {
  // The digits written decide, not the value: "94" is 1994 and "05" is 2005, while "0094" stays 94
  // and later gives 0.
  if (digits > 2) return year;
  return year < 70 ? 2000 + year : 1900 + year;
}

uint32_t ToSeconds(int64_t year, int month, int64_t day, const Clock& clock) {
  if (day < 1 || day > 31 || clock.hour > 23 || clock.minute > 59 || clock.second > 60) return 0;
  int64_t seconds =
      DaysFromCivil(year, month, static_cast<int>(day)) * 86400 + clock.hour * 3600 + clock.minute * 60 + clock.second;
  if (seconds < 0 || seconds > int64_t{UINT32_MAX}) return 0;
  return static_cast<uint32_t>(seconds);
}

std::optional<int64_t> YearAt(DateScanner& scan, std::size_t& digits) {
  std::string_view before = scan.text;
  auto year = scan.Number(4);
  digits = before.size() - scan.text.size();
  return year;
}

}  // namespace

uint32_t ParseHttpDate(std::string_view text) {
  DateScanner scan{SkipBlanks(text)};
  scan.Word();  // the weekday, whatever its length
  scan.Blanks();
  // A digit after the weekday means one of the two day-first forms; otherwise the month comes
  // first and the year last.
  if (auto day = scan.Number(2)) {
    std::optional<int> month;
    std::optional<int64_t> year;
    std::size_t digits = 0;
    if (scan.Literal('-')) {  // 06-Nov-94
      month = scan.Month();
      if (!month || !scan.Literal('-')) return 0;
      year = YearAt(scan, digits);
    } else {  // 06 Nov 1994
      scan.Blanks();
      month = scan.Month();
      if (!month) return 0;
      scan.Blanks();
      year = YearAt(scan, digits);
    }
    if (!year) return 0;
    scan.Blanks();
    auto clock = ReadClock(scan);
    if (!clock) return 0;
    // What follows the time, such as "GMT", is not read, and the time is taken as UTC. "Sun, 06
    // Nov 1994 08:49:37 GMT" gives 9075 * 86400 + 31777 = 784111777.
    return ToSeconds(FullYear(*year, digits), *month, *day, *clock);
  }
  // Nov  6 08:49:37 1994
  auto month = scan.Month();
  if (!month) return 0;
  scan.Blanks();
  auto day = scan.Number(2);
  if (!day) return 0;
  scan.Blanks();
  auto clock = ReadClock(scan);
  if (!clock) return 0;
  scan.Blanks();
  std::size_t digits = 0;
  auto year = YearAt(scan, digits);
  if (!year) return 0;
  return ToSeconds(FullYear(*year, digits), *month, *day, *clock);
}

}  // namespace corvane::sitemodel
