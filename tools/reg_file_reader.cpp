#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/ascii_case.h"
#include "tools/key_name.h"
#include "tools/reg_file.h"
#include "tools/text_codec.h"
#include "tools/value_format.h"

namespace corvane::tools {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::size_t kDwordDigits = 8;
constexpr std::size_t kTypeDigits = 8;
constexpr std::size_t kByteDigits = 2;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A physical line longer than this cannot be an entry the store takes (a
// value holds at most reg::kMaxValueBytes, three characters a byte in hex,
// twice that in UTF-16): reading stops there instead of filling memory.
constexpr std::size_t kMaxEntryChars = 3 * std::size_t{reg::kMaxValueBytes} + (64u << 10);
constexpr std::size_t kReadPiece = 64u << 10;

// The file's lines as 8-bit text, read a piece at a time so that memory holds
// one line, not the file: UTF-16LE with its BOM, or UTF-8 with or without BOM.
class LineSource {
 public:
  explicit LineSource(const RegByteReader& read) : read_(read) {}

  // The next line without its "\n" (a "\r" before it stays). False at the
  // end of the file or at a fault: then failed() and `error` (or readErrno()).
  bool Next(std::string& line, int lineNo, RegFileError& error) {
    if (failed_) return false;
    if (!started_ && !Start(error, lineNo)) return false;
    std::size_t end;
    while ((end = FindLineEnd()) == std::string::npos) {
      if (raw_.size() - begin_ > (utf16_ ? 2 : 1) * kMaxEntryChars)
        return Fault(error, lineNo, "the line is too long for a registry entry");
      if (atEnd_) break;
      if (!Fill(error, lineNo)) return false;
    }
    if (begin_ >= raw_.size()) return false;  // nothing after the last line end
    const std::size_t stop = end == std::string::npos ? raw_.size() : end;
    std::string_view bytes = std::string_view(raw_).substr(begin_, stop - begin_);
    if (utf16_) {
      if (!DecodeUtf16Le(bytes, line)) return Fault(error, lineNo, "the file is not valid UTF-16LE text");
    } else {
      line.assign(bytes);
    }
    begin_ = end == std::string::npos ? raw_.size() : end + (utf16_ ? 2 : 1);
    if (line.find('\0') != std::string::npos)
      return Fault(error, lineNo, "the file holds a NUL character (is it UTF-16 without its byte order mark?)");
    return true;
  }

  bool failed() const { return failed_; }
  int readErrno() const { return readErrno_; }

 private:
  // Reads enough to see the byte order mark.
  bool Start(RegFileError& error, int lineNo) {
    started_ = true;
    while (raw_.size() < kUtf8Bom.size() && !atEnd_)
      if (!Fill(error, lineNo)) return false;
    std::string_view head(raw_);
    if (head.starts_with(kUtf16LeBom)) {
      utf16_ = true;
      begin_ = kUtf16LeBom.size();
    } else if (head.starts_with(kUtf16BeBom)) {
      return Fault(error, 1, "UTF-16 big-endian files cannot be read; save the file as UTF-16LE or UTF-8");
    } else if (head.starts_with(kUtf8Bom)) {
      begin_ = kUtf8Bom.size();
    }
    return true;
  }

  // The line end after begin_: "\n", or in UTF-16LE the unit 0x000A.
  std::size_t FindLineEnd() {
    if (!utf16_) {
      std::size_t end = raw_.find('\n', std::max(begin_, scanned_));
      scanned_ = end == std::string::npos ? raw_.size() : end;
      return end;
    }
    std::size_t i = std::max(begin_, scanned_);
    i += (i - begin_) & 1;
    for (; i + 1 < raw_.size(); i += 2)
      if (raw_[i] == '\n' && raw_[i + 1] == '\0') return i;
    scanned_ = i;
    return std::string::npos;
  }

  bool Fill(RegFileError& error, int lineNo) {
    if (begin_ > kReadPiece && begin_ * 2 > raw_.size()) {
      raw_.erase(0, begin_);
      scanned_ -= std::min(scanned_, begin_);
      begin_ = 0;
    }
    const std::size_t old = raw_.size();
    raw_.resize(old + kReadPiece);
    const long n = read_(raw_.data() + old, kReadPiece);
    raw_.resize(old + static_cast<std::size_t>(std::max(n, 0L)));
    if (n < 0) {
      readErrno_ = errno;
      failed_ = true;
      error = {lineNo, std::strerror(readErrno_)};
      return false;
    }
    if (n == 0) atEnd_ = true;
    return true;
  }

  bool Fault(RegFileError& error, int lineNo, std::string message) {
    failed_ = true;
    error = {lineNo, std::move(message)};
    return false;
  }

  const RegByteReader& read_;
  std::string raw_;
  std::size_t begin_ = 0;    // where the next line starts in raw_
  std::size_t scanned_ = 0;  // raw_ holds no line end between begin_ and here
  bool started_ = false, atEnd_ = false, utf16_ = false, failed_ = false;
  int readErrno_ = 0;
};

// One entry of the file, which may run over several lines joined by a final
// backslash. Positions in it map back to their line for error messages.
class LogicalLine {
 public:
  void Start(std::string_view text, int line) {
    text_.assign(text);
    pieces_.assign(1, {0, line});
  }
  void Continue(std::string_view text, int line) {
    pieces_.push_back({text_.size(), line});
    text_ += text;
  }
  void DropLastChar() { text_.pop_back(); }
  const std::string& text() const { return text_; }
  int LineAt(std::size_t pos) const {
    int line = pieces_.front().second;
    for (const auto& [start, l] : pieces_)
      if (start <= pos) line = l;
    return line;
  }

 private:
  std::string text_;
  std::vector<std::pair<std::size_t, int>> pieces_;
};

// Reads the entries of a file one by one.
class RegFileParser {
 public:
  RegFileParser(LineSource& source, const RegChangeSink& take, RegFileError& error)
      : source_(source), take_(take), error_(error) {}

  RegReadOutcome Run() {
    if (ReadHeader()) {
      LogicalLine entry;
      while (NextEntry(entry))
        if (!ParseEntry(entry)) break;
    }
    if (stopped_) return RegReadOutcome::kStopped;
    if (source_.readErrno() != 0) return RegReadOutcome::kReadFailed;
    return failed_ || source_.failed() ? RegReadOutcome::kFaulty : RegReadOutcome::kRead;
  }

 private:
  // The next physical line without its line end; false at the end of the
  // file or at a fault of the file.
  bool NextLine(std::string_view& line) {
    if (!source_.Next(lineBuf_, lineNo_ + 1, error_)) {
      if (source_.failed()) failed_ = true;
      return false;
    }
    line = lineBuf_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNo_;
    return true;
  }

  // Hands a change on; the taker may stop the reading.
  bool Take(RegChange& change) {
    if (take_(change)) return true;
    stopped_ = failed_ = true;
    return false;
  }

  bool ReadHeader() {
    std::string_view line;
    while (NextLine(line)) {
      std::string_view header = TrimBlanks(line);
      if (header.empty()) continue;
      if (header == kVersion5Header) {
        version_ = RegFileVersion::Version5;
        return true;
      }
      if (header == kRegedit4Header) {
        version_ = RegFileVersion::Regedit4;
        return true;
      }
      break;
    }
    if (failed_) return false;
    return Fail(lineNo_ == 0 ? 1 : lineNo_, "not a registry file: the first line must be \"" +
                                                std::string(kVersion5Header) + "\" or \"" +
                                                std::string(kRegedit4Header) + "\"");
  }

  // The next entry of the file: one line. Only a hex list may go on in the
  // lines after it (ReadHexBytes).
  bool NextEntry(LogicalLine& entry) {
    std::string_view line;
    if (failed_ || !NextLine(line)) return false;
    entry.Start(TrimBlanks(line), lineNo_);
    return true;
  }

  // At a backslash that ends the entry so far, the hex list goes on in the next line.
  bool ContinueAtMark(LogicalLine& entry, std::size_t& pos) {
    const std::string& s = entry.text();
    for (;;) {
      SkipBlanks(s, pos);
      if (pos + 1 != s.size() || s[pos] != '\\') return true;
      entry.DropLastChar();
      std::string_view line;
      if (!NextLine(line)) return Fail(lineNo_, "the file ends after a line that continues with \\");
      entry.Continue(TrimBlanks(line), lineNo_);
    }
  }

  bool Fail(int line, std::string message) {
    if (!failed_) error_ = {line, std::move(message)};
    failed_ = true;
    return false;
  }

  bool Fail(const LogicalLine& entry, std::size_t pos, std::string message) {
    return Fail(entry.LineAt(pos), std::move(message));
  }

  bool ParseEntry(LogicalLine& entry) {
    const std::string& s = entry.text();
    if (s.empty() || s.front() == ';') return true;
    if (s.front() == '[') return ParseKeyLine(entry);
    if (s.front() == '"' || s.front() == '@') return ParseValueLine(entry);
    return Fail(entry, 0, "expected [KEY], \"name\"=value, @=value or a ; comment, not: " + s);
  }

  bool ParseKeyLine(const LogicalLine& entry) {
    std::string_view s = entry.text();
    if (s.back() != ']') return Fail(entry, s.size(), "the key name has no closing ]");
    std::string_view name = s.substr(1, s.size() - 2);
    const bool remove = name.starts_with('-');
    if (remove) name.remove_prefix(1);
    std::string path, problem;
    if (!ParseRootedKey(name, path, problem)) return Fail(entry, 0, problem);
    if (remove && path.empty()) return Fail(entry, 0, "HKEY_LOCAL_MACHINE itself cannot be deleted");
    RegChange change;
    change.kind = remove ? RegChange::Kind::DeleteKey : RegChange::Kind::CreateKey;
    change.keyPath = path;
    change.line = entry.LineAt(0);
    haveKey_ = !remove;
    currentKey_ = path;
    return Take(change);
  }

  // A quoted text at `pos` with \\ and \" escapes; `pos` ends after the closing quote.
  bool ReadQuoted(const LogicalLine& entry, std::size_t& pos, std::string& out) {
    const std::string& s = entry.text();
    const std::size_t open = pos++;
    out.clear();
    while (pos < s.size() && s[pos] != '"') {
      if (s[pos] == '\\') {
        if (pos + 1 >= s.size()) break;
        char next = s[pos + 1];
        if (next != '\\' && next != '"')
          return Fail(entry, pos,
                      std::string("unknown escape \\") + next + " in a quoted text (write a backslash as \\\\)");
        out += next;
        pos += 2;
        continue;
      }
      out += s[pos++];
    }
    if (pos >= s.size()) return Fail(entry, open, "a quoted text has no closing \"");
    ++pos;
    return true;
  }

  // Reads the hex digits at `pos` into `value`, one more than `limit` at the
  // most, so that a caller can tell a number that is too long; answers how many.
  static std::size_t ReadHexDigits(std::string_view s, std::size_t& pos, std::size_t limit, uint32_t& value) {
    const std::size_t start = pos;
    value = 0;
    while (pos < s.size() && HexDigitValue(s[pos]) >= 0 && pos - start <= limit)
      value = (value << 4) | static_cast<uint32_t>(HexDigitValue(s[pos++]));
    return pos - start;
  }

  static void SkipBlanks(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
  }

  // Only blanks and a ; comment may follow the data.
  bool ExpectEnd(const LogicalLine& entry, std::size_t pos) {
    const std::string& s = entry.text();
    SkipBlanks(s, pos);
    if (pos < s.size() && s[pos] != ';') return Fail(entry, pos, "unexpected text after the value: " + s.substr(pos));
    return true;
  }

  bool ParseValueLine(LogicalLine& entry) {
    const std::string& s = entry.text();
    if (!haveKey_) return Fail(entry, 0, "a value must follow a [KEY] line");
    RegChange change;
    change.keyPath = currentKey_;
    change.line = entry.LineAt(0);
    std::size_t pos = 0;
    if (s.front() == '@') {
      pos = 1;
    } else if (!ReadQuoted(entry, pos, change.valueName)) {
      return false;
    }
    SkipBlanks(s, pos);
    if (pos >= s.size() || s[pos] != '=') return Fail(entry, pos, "expected = after the value name");
    ++pos;
    SkipBlanks(s, pos);
    std::string_view rest = std::string_view(s).substr(pos);
    if (rest.starts_with('-')) {
      change.kind = RegChange::Kind::DeleteValue;
      if (!ExpectEnd(entry, pos + 1)) return false;
    } else {
      change.kind = RegChange::Kind::SetValue;
      if (!ParseData(entry, pos, change)) return false;
    }
    return Take(change);
  }

  bool ParseData(LogicalLine& entry, std::size_t pos, RegChange& change) {
    const std::string& s = entry.text();
    std::string_view rest = std::string_view(s).substr(pos);
    if (rest.starts_with('"')) {
      std::string text;
      if (!ReadQuoted(entry, pos, text)) return false;
      change.type = reg::REG_SZ;
      change.data.assign(text.begin(), text.end());
      change.data.push_back(0);
      return ExpectEnd(entry, pos);
    }
    if (StartsWithNoCase(rest, "dword:")) {
      pos += 6;
      const std::size_t start = pos;
      uint32_t n = 0;
      const std::size_t digits = ReadHexDigits(s, pos, kDwordDigits, n);
      if (digits == 0 || digits > kDwordDigits) return Fail(entry, start, "dword: needs 1 to 8 hex digits");
      change.type = reg::REG_DWORD;
      change.data.resize(sizeof n);
      std::memcpy(change.data.data(), &n, sizeof n);
      return ExpectEnd(entry, pos);
    }
    if (StartsWithNoCase(rest, "hex:")) {
      change.type = reg::REG_BINARY;
      pos += 4;
    } else if (StartsWithNoCase(rest, "hex(")) {
      pos += 4;
      const std::size_t start = pos;
      uint32_t type = 0;
      const std::size_t digits = ReadHexDigits(s, pos, kTypeDigits, type);
      if (digits == 0 || digits > kTypeDigits || s.substr(pos, 2) != "):")
        return Fail(entry, start, "hex(N): needs a hex type number N and \"):\"");
      pos += 2;
      change.type = type;
    } else {
      return Fail(entry, pos,
                  "unknown value data (expected \"text\", dword:, hex:, hex(N): or -): " + std::string(rest));
    }
    if (!ReadHexBytes(entry, pos, change.data)) return false;
    return TextFromFileForm(entry, pos, change);
  }

  // Comma-separated bytes of one or two hex digits, blanks allowed around
  // them; a final backslash continues the list in the next line.
  bool ReadHexBytes(LogicalLine& entry, std::size_t& pos, std::vector<uint8_t>& out) {
    const std::string& s = entry.text();
    if (!ContinueAtMark(entry, pos)) return false;
    if (pos >= s.size() || s[pos] == ';') return true;  // no bytes
    for (;;) {
      if (!ContinueAtMark(entry, pos)) return false;
      const std::size_t start = pos;
      uint32_t value = 0;
      const std::size_t digits = ReadHexDigits(s, pos, kByteDigits, value);
      const bool ended = pos >= s.size() || IsBlank(s[pos]) || s[pos] == ',' || s[pos] == ';' || s[pos] == '\\';
      if (digits == 0 || digits > kByteDigits || !ended) return Fail(entry, start, "expected a hex byte (00 to ff)");
      out.push_back(static_cast<uint8_t>(value));
      if (!ContinueAtMark(entry, pos)) return false;
      if (pos >= s.size() || s[pos] != ',') break;
      ++pos;
    }
    return ExpectEnd(entry, pos);
  }

  // Version 5 files hold the texts of hex(1), hex(2) and hex(7) as UTF-16LE.
  bool TextFromFileForm(const LogicalLine& entry, std::size_t pos, RegChange& change) {
    const bool textType =
        change.type == reg::REG_SZ || change.type == reg::REG_EXPAND_SZ || change.type == reg::REG_MULTI_SZ;
    if (version_ != RegFileVersion::Version5 || !textType) return true;
    std::string text;
    if (!DecodeUtf16Le(std::string_view(reinterpret_cast<const char*>(change.data.data()), change.data.size()), text))
      return Fail(entry, pos,
                  "hex(" + std::to_string(change.type) +
                      "): data of a version 5 file must be UTF-16LE text (an even number of bytes)");
    change.data.assign(text.begin(), text.end());
    return true;
  }

  LineSource& source_;
  const RegChangeSink& take_;
  RegFileError& error_;
  std::string lineBuf_;
  RegFileVersion version_ = RegFileVersion::Version5;
  int lineNo_ = 0;
  bool failed_ = false;
  bool stopped_ = false;
  bool haveKey_ = false;
  std::string currentKey_;
};

}  // namespace

RegReadOutcome ReadRegFile(const RegByteReader& read, const RegChangeSink& take, RegFileError& error) {
  LineSource source(read);
  RegFileParser parser(source, take, error);
  return parser.Run();
}

bool ParseRegFile(std::string_view bytes, RegScript& script, RegFileError& error) {
  script = RegScript{};
  RegByteReader whole = [&](char* buf, std::size_t size) -> long {
    const std::size_t n = std::min(size, bytes.size());
    std::memcpy(buf, bytes.data(), n);
    bytes.remove_prefix(n);
    return static_cast<long>(n);
  };
  RegChangeSink keep = [&](RegChange& change) {
    script.changes.push_back(std::move(change));
    return true;
  };
  if (ReadRegFile(whole, keep, error) == RegReadOutcome::kRead) return true;
  script.changes.clear();
  return false;
}

}  // namespace corvane::tools
