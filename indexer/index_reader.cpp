/*
 * Turns the bytes of an index file back into words, postings and file entries, or stops at the
 * first malformed place with an error that gives its offset. DecodeIndexFile folds the text-mode
 * line ends, then passes one Cursor through the sections in file order, so each reader starts
 * exactly where the one before it stopped. Positions in between are those of the folded bytes;
 * Cursor::Fail maps them back to the file's own. A failed decode leaves in the output what was
 * read before the break.
 */
#include "indexer/index_reader.h"

#include <charconv>

#include "indexer/index_tables.h"
#include "indexer/skein_format.h"

namespace corvane::indexer {

namespace {

// Undoes the text-mode translation, remembering where each byte stood in
// the file so errors can name the file's own offsets.
struct Untranslated {
  std::string bytes;
  // One entry for each of `bytes` and one more for the file's end, so an error at the very end has
  // an offset too.
  std::vector<std::size_t> fileOffset;
};

// Only a CR directly before an LF is dropped; a lone CR stays as data. The pair is recorded at its
// CR: "a\r\nb" becomes "a\nb" with the offsets 0, 1, 3 and 4.
Untranslated Untranslate(std::string_view file) {
  Untranslated u;
  u.bytes.reserve(file.size());
  u.fileOffset.reserve(file.size() + 1);
  for (std::size_t i = 0; i < file.size(); ++i) {
    u.fileOffset.push_back(i);
    if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
    u.bytes += file[i];
  }
  u.fileOffset.push_back(file.size());
  return u;
}

// Borrows the Untranslated, which must outlive the cursor and the views Line hands out. Peek and
// Take do not check bounds, so callers test AtEnd first.
class Cursor {
 public:
  explicit Cursor(const Untranslated& u) : u_(u) {}
  bool AtEnd() const { return pos_ >= u_.bytes.size(); }
  std::size_t pos() const { return pos_; }
  unsigned char Peek() const { return static_cast<unsigned char>(u_.bytes[pos_]); }
  unsigned char Take() { return static_cast<unsigned char>(u_.bytes[pos_++]); }
  // The rest of the current line without its line end; false when no line end follows.
  bool Line(std::string_view& line) {
    const std::size_t end = u_.bytes.find('\n', pos_);
    if (end == std::string::npos) return false;
    line = std::string_view(u_.bytes).substr(pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }
  // Answers false whatever the input, so that a reader can return it directly and a refusal
  // carries its message.
  bool Fail(std::string& error, const std::string& what, std::size_t at) const {
    error = what + " at byte " + std::to_string(u_.fileOffset[std::min(at, u_.bytes.size())]);
    return false;
  }

 private:
  const Untranslated& u_;
  std::size_t pos_ = 0;
};

constexpr int kMaxNumberDigits = 5;  // 32 bits in base 128

// Base 128, highest digit first: a set top bit means more digits follow, and 0x80 closes the
// number. 0x81 0x02 0x80 reads as 1 * 128 + 2 = 130.
bool ReadNumber(Cursor& in, uint32_t& value, std::string& error) {
  const std::size_t start = in.pos();
  uint64_t number = 0;
  for (int digits = 0;; ++digits) {
    if (in.AtEnd()) return in.Fail(error, "truncated number", start);
    // Five digits hold at most 35 bits, so the 64-bit sum cannot overflow before the range check
    // below.
    if (digits == kMaxNumberDigits) return in.Fail(error, "number too long", start);
    const unsigned char b = in.Take();
    number = number * 128 + (b & 0x7F);
    if ((b & 0x80) == 0) {
      // 128 would end in a zero digit, which fits file numbers that skip the multiples of 128. No
      // valid number holds a zero byte, so ReadWords can take one as the end of a list.
      if (b == 0) return in.Fail(error, "number ends in a zero digit", in.pos() - 1);
      break;
    }
  }
  if (in.AtEnd()) return in.Fail(error, "truncated number", start);
  if (in.Take() != 0x80) return in.Fail(error, "number not followed by 0x80", in.pos() - 1);
  if (number > UINT32_MAX) return in.Fail(error, "number too large", start);
  value = static_cast<uint32_t>(number);
  return true;
}

// The whole text must be one number: from_chars stops at the first character it cannot use, hence
// the test of ptr. A minus sign passes, as the size -1 of a file needs.
bool ParseDecimal(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool ReadLetterCounts(Cursor& in, DecodedIndex& out, std::string& error) {
  const std::size_t start = in.pos();
  std::string_view line;
  if (!in.Line(line)) return in.Fail(error, "truncated letter count line", start);
  std::size_t from = 0;
  for (int i = 0; i < kLetterCount; ++i) {
    const std::size_t space = line.find(' ', from);
    const bool last = i == kLetterCount - 1;
    // A space must follow each of the first 25 numbers and none the last, so this one test catches
    // both too few and too many.
    if (last != (space == std::string_view::npos))
      return in.Fail(error, "the letter count line does not hold 26 numbers", start);
    const std::string_view field = line.substr(from, last ? std::string_view::npos : space - from);
    if (!ParseDecimal(field, out.letterCounts[static_cast<std::size_t>(i)]))
      return in.Fail(error, "bad letter count", start + from);
    from = space + 1;
  }
  return true;
}

bool ReadWords(Cursor& in, DecodedIndex& out, std::string& error) {
  // Words hold only a to z, so a '#' here can only begin the files line.
  while (!in.AtEnd() && in.Peek() != '#') {
    const std::size_t start = in.pos();
    DecodedWord word;
    while (!in.AtEnd() && in.Peek() != ':') {
      const unsigned char c = in.Take();
      if (c < 'a' || c > 'z') return in.Fail(error, "bad character in a word", in.pos() - 1);
      word.text += static_cast<char>(c);
    }
    if (in.AtEnd()) return in.Fail(error, "truncated word record", start);
    if (word.text.empty()) return in.Fail(error, "empty word", start);
    in.Take();  // ':'
    for (;;) {
      if (in.AtEnd()) return in.Fail(error, "truncated word record", start);
      if (in.Peek() == 0) {
        in.Take();
        break;
      }
      DecodedPosting posting;
      if (!ReadNumber(in, posting.fileNumber, error) || !ReadNumber(in, posting.rank, error)) return false;
      word.postings.push_back(posting);
    }
    out.words.push_back(std::move(word));
  }
  return true;
}

// URL, a space, the title in double quotes, a space and the size. Neither the
// URL nor the title is escaped, so the size follows the last space and the
// URL ends at a ` "`: the first one, unless the URL holds one itself, which
// shows where a later split leaves a file's name as its title (the title of
// every file but an HTML one).
bool ParseFileLine(std::string_view line, DecodedFile& file) {
  const std::size_t lastSpace = line.rfind(' ');
  // The shortest line that passes has an empty URL and title: space, quote, quote, space, size,
  // which puts the last space at 3.
  if (lastSpace == std::string_view::npos || lastSpace < 3 || line[lastSpace - 1] != '"') return false;
  const std::size_t titleEnd = lastSpace - 1;
  std::size_t open = line.find(" \"");
  // The opening quote at open + 1 must come before the closing one at titleEnd; a single quote
  // cannot serve as both.
  if (open == std::string_view::npos || open + 2 > titleEnd) return false;
  auto nameIsTitle = [&](std::size_t at) {
    const std::string_view url = line.substr(0, at);
    return url.substr(url.rfind('/') + 1) == line.substr(at + 2, titleEnd - (at + 2));
  };
  // For a file named `a "b.txt` the first split gives the name `a`, which is not the title; the
  // later split gives `a "b.txt` on both sides and wins. When no split matches, as with most HTML
  // titles, the first one stays.
  for (std::size_t later = line.find(" \"", open + 1);
       !nameIsTitle(open) && later != std::string_view::npos && later + 2 <= titleEnd;
       later = line.find(" \"", later + 1)) {
    if (nameIsTitle(later)) open = later;
  }
  file.url = std::string(line.substr(0, open));
  file.title = std::string(line.substr(open + 2, titleEnd - (open + 2)));
  return ParseDecimal(line.substr(lastSpace + 1), file.size);
}

}  // namespace

bool DecodeIndexFile(std::string_view fileBytes, DecodedIndex& out, std::string& error) {
  out = DecodedIndex{};
  const Untranslated u = Untranslate(fileBytes);
  Cursor in(u);
  std::string_view line;
  if (!in.Line(line) || line != kFormatLine)
    return in.Fail(error, "not an index file: no \"# SKEIN format 1.0\" line", 0);
  if (!ReadLetterCounts(in, out, error) || !ReadWords(in, out, error)) return false;
  const std::size_t filesAt = in.pos();
  // ReadWords also stops at the end of the input, so a file cut off after its words is refused
  // here.
  if (!in.Line(line) || line != kFilesLine) return in.Fail(error, "no \"# SKEIN files\" line", filesAt);
  FileNumberCounter numbers;
  while (!in.AtEnd()) {
    const std::size_t start = in.pos();
    DecodedFile file;
    if (!in.Line(line)) return in.Fail(error, "truncated file line", start);
    if (!ParseFileLine(line, file)) return in.Fail(error, "malformed file line", start);
    file.fileNumber = static_cast<uint32_t>(numbers.Next());
    out.files.push_back(std::move(file));
  }
  return true;
}

void PrintDecodedIndex(const DecodedIndex& index, std::ostream& out) {
  out << "letters";
  for (int i = 0; i < kLetterCount; ++i)
    out << ' ' << static_cast<char>('a' + i) << '=' << index.letterCounts[static_cast<std::size_t>(i)];
  out << '\n';
  for (const DecodedWord& word : index.words) {
    out << "word " << word.text;
    // Each posting prints as file number, colon, rank: "word cat 1:7 3:2".
    for (const DecodedPosting& p : word.postings) out << ' ' << p.fileNumber << ':' << p.rank;
    out << '\n';
  }
  for (const DecodedFile& file : index.files)
    out << "file " << file.fileNumber << ' ' << file.url << " \"" << file.title << "\" " << file.size << '\n';
}

}  // namespace corvane::indexer
