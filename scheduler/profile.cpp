#include "scheduler/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <system_error>

#include "platform/ascii_case.h"
#include "platform/file_io.h"

namespace corvane::scheduler {

namespace {

std::string_view Trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  std::size_t end = text.size();
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// The file as lines without their ends, and the line end it uses.
struct ProfileText {
  std::vector<std::string> lines;
  std::string lineEnd = "\n";
  // False when the file is there but cannot be read: it reads as empty, and
  // is never replaced by what an edit of that empty text would give.
  bool readable = true;
};

ProfileText ReadProfile(const std::filesystem::path& path) {
  ProfileText text;
  std::string bytes;
  FileReadResult read = ReadWholeFile(path.string(), bytes);
  if (!read.ok()) {
    text.readable = read.error == ENOENT || read.error == ENOTDIR;
    return text;
  }
  std::size_t pos = 0;
  bool first = true;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    std::size_t end = nl == std::string::npos ? bytes.size() : nl;
    std::size_t cut = end;
    if (cut > pos && bytes[cut - 1] == '\r') --cut;
    if (first && nl != std::string::npos) text.lineEnd = cut < end ? "\r\n" : "\n";
    first = false;
    text.lines.emplace_back(bytes.substr(pos, cut - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return text;
}

std::optional<std::string_view> SectionName(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  t.remove_prefix(1);
  std::size_t close = t.find(']');
  return Trim(close == std::string_view::npos ? t : t.substr(0, close));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = Trim(t.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return KeyLine{key, Trim(t.substr(eq + 1))};
}

// Index range [begin, end) of the lines after the section's header.
struct SectionRange {
  std::size_t header;
  std::size_t begin;
  std::size_t end;
};

std::optional<SectionRange> FindSection(const ProfileText& text, std::string_view section) {
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    auto name = SectionName(text.lines[i]);
    if (!name || !EqualsNoCase(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < text.lines.size() && !SectionName(text.lines[end])) ++end;
    return SectionRange{i, i + 1, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const ProfileText& text, const SectionRange& range, std::string_view key) {
  for (std::size_t i = range.begin; i < range.end; ++i) {
    auto kv = ParseKeyLine(text.lines[i]);
    if (kv && EqualsNoCase(kv->key, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> LookUp(const std::filesystem::path& path, std::string_view section, std::string_view key) {
  ProfileText text = ReadProfile(path);
  auto range = FindSection(text, section);
  if (!range) return std::nullopt;
  auto index = FindKey(text, *range, key);
  if (!index) return std::nullopt;
  return std::string(ParseKeyLine(text.lines[*index])->value);
}

// The whole text goes to a file beside the settings file that then takes its
// place, so a failed write never leaves a torn settings file. A settings file
// reached through a link is written where the link leads, the link staying,
// unless another user planted the link.
bool ReplaceFile(const std::filesystem::path& path, const ProfileText& text) {
  std::error_code ec;
  std::filesystem::path dir = path.parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  std::string bytes;
  for (const std::string& line : text.lines) bytes += line + text.lineEnd;
  constexpr ReplaceOptions kSettingsWrite{.mode = 0644, .modeRule = ReplacedFileMode::kKeepOld, .followLinks = true};
  return corvane::ReplaceFile(path.string(), bytes, kSettingsWrite) == 0;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A key that would read back as something else: a section, a comment, a
// shorter key, or nothing.
bool IsUnreadableKey(std::string_view key) {
  std::string_view t = Trim(key);
  return t.empty() || t.front() == '[' || t.front() == ';' || key.find('=') != std::string_view::npos;
}

}  // namespace

std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view fallback,
                                   std::size_t bufferSize) const {
  std::size_t limit = bufferSize == 0 ? 0 : bufferSize - 1;
  auto value = LookUp(path_, section, key);
  std::string out = value ? *value : std::string(fallback);
  if (out.size() > limit) out.resize(limit);
  return out;
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
  auto value = LookUp(path_, section, key);
  if (!value) return fallback;
  std::string_view text = *value;
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  long long number = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    // Saturate rather than overflow on absurdly long digit runs.
    if (number < INT_MAX) number = number * 10 + (text[pos] - '0');
    ++pos;
  }
  if (number > INT_MAX) number = INT_MAX;
  return static_cast<int>(negative ? -number : number);
}

std::vector<std::string> ProfileFile::GetKeys(std::string_view section, std::size_t bufferSize) const {
  std::vector<std::string> keys;
  ProfileText text = ReadProfile(path_);
  auto range = FindSection(text, section);
  if (!range || bufferSize == 0) return keys;
  std::size_t used = 1;  // the zero that ends the list
  for (std::size_t i = range->begin; i < range->end; ++i) {
    auto kv = ParseKeyLine(text.lines[i]);
    if (!kv) continue;
    if (used + kv->key.size() + 1 > bufferSize) break;
    used += kv->key.size() + 1;
    keys.emplace_back(kv->key);
  }
  return keys;
}

bool ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::optional<std::string_view> value) const {
  if (HasLineBreak(section) || HasLineBreak(key) || (value && HasLineBreak(*value))) return false;
  if (value && IsUnreadableKey(key)) return false;
  ProfileText text = ReadProfile(path_);
  if (!text.readable) return false;
  auto range = FindSection(text, section);
  std::optional<std::size_t> index;
  if (range) index = FindKey(text, *range, key);

  if (!value) {
    if (!index) return true;  // nothing to delete
    text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(*index));
    return ReplaceFile(path_, text);
  }

  std::string line = std::string(key) + "=" + std::string(*value);
  if (index) {
    text.lines[*index] = line;
  } else if (range) {
    // After the section's last non-blank line, so blank separators stay put.
    std::size_t at = range->end;
    while (at > range->begin && Trim(text.lines[at - 1]).empty()) --at;
    text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  } else {
    if (!text.lines.empty() && !Trim(text.lines.back()).empty()) text.lines.emplace_back();
    text.lines.push_back("[" + std::string(section) + "]");
    text.lines.push_back(line);
  }
  return ReplaceFile(path_, text);
}

bool ProfileFile::WriteInt(std::string_view section, std::string_view key, int value) const {
  return WriteString(section, key, std::to_string(value));
}

}  // namespace corvane::scheduler
