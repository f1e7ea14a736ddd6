#include <algorithm>
#include <cstring>
#include <utility>

#include "sitemodel/text_util.h"
#include "tools/key_name.h"
#include "tools/reg_file.h"
#include "tools/text_codec.h"
#include "tools/value_format.h"

namespace corvane::regtool {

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

// The file as 8-bit text, its byte order mark gone.
bool DecodeFile(std::string_view bytes, std::string& text, RegFileError& error) {
  if (bytes.starts_with(kUtf16LeBom)) {
    if (!DecodeUtf16Le(bytes.substr(kUtf16LeBom.size()), text)) {
      error = {static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1,
               "the file is not valid UTF-16LE text"};
      return false;
    }
  } else if (bytes.starts_with(kUtf16BeBom)) {
    error = {1, "UTF-16 big-endian files cannot be read; save the file as UTF-16LE or UTF-8"};
    return false;
  } else {
    if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
    text.assign(bytes);
  }
  if (std::size_t nul = text.find('\0'); nul != std::string::npos) {
    error = {static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n')) + 1,
             "the file holds a NUL character (is it UTF-16 without its byte order mark?)"};
    return false;
  }
  return true;
}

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
  RegFileParser(std::string text, RegScript& script, RegFileError& error)
      : text_(std::move(text)), script_(script), error_(error) {}

  bool Run() {
    if (!ReadHeader()) return false;
    LogicalLine entry;
    while (NextEntry(entry))
      if (!ParseEntry(entry)) return false;
    return !failed_;
  }

 private:
  // The next physical line without its line end; false at the end of the text.
  bool NextLine(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    line = std::string_view(text_).substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++lineNo_;
    return true;
  }

  bool ReadHeader() {
    std::string_view line;
    while (NextLine(line)) {
      std::string_view header = TrimBlanks(line);
      if (header.empty()) continue;
      if (header == kVersion5Header) {
        script_.version = RegFileVersion::Version5;
        return true;
      }
      if (header == kRegedit4Header) {
        script_.version = RegFileVersion::Regedit4;
        return true;
      }
      break;
    }
    return Fail(lineNo_ == 0 ? 1 : lineNo_,
                "not a registry file: the first line must be \"" + std::string(kVersion5Header) +
                    "\" or \"" + std::string(kRegedit4Header) + "\"");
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
    script_.changes.push_back(std::move(change));
    haveKey_ = !remove;
    currentKey_ = path;
    return true;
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
          return Fail(entry, pos, std::string("unknown escape \\") + next + " in a quoted text (write a backslash as \\\\)");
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
    if (pos < s.size() && s[pos] != ';')
      return Fail(entry, pos, "unexpected text after the value: " + s.substr(pos));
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
    script_.changes.push_back(std::move(change));
    return true;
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
      return Fail(entry, pos, "unknown value data (expected \"text\", dword:, hex:, hex(N): or -): " +
                                  std::string(rest));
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
    if (script_.version != RegFileVersion::Version5 || !textType) return true;
    std::string text;
    if (!DecodeUtf16Le(std::string_view(reinterpret_cast<const char*>(change.data.data()), change.data.size()), text))
      return Fail(entry, pos, "hex(" + std::to_string(change.type) +
                                  "): data of a version 5 file must be UTF-16LE text (an even number of bytes)");
    change.data.assign(text.begin(), text.end());
    return true;
  }

  std::string text_;
  RegScript& script_;
  RegFileError& error_;
  std::size_t pos_ = 0;
  int lineNo_ = 0;
  bool failed_ = false;
  bool haveKey_ = false;
  std::string currentKey_;
};

}  // namespace

bool ParseRegFile(std::string_view bytes, RegScript& script, RegFileError& error) {
  script = RegScript{};
  std::string text;
  if (!DecodeFile(bytes, text, error)) return false;
  RegFileParser parser(std::move(text), script, error);
  if (parser.Run()) return true;
  script.changes.clear();
  return false;
}

}  // namespace corvane::regtool
