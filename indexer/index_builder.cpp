#include "indexer/index_builder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "indexer/skein_format.h"
#include "indexer/word_scanner.h"
#include "platform/control_escape.h"
#include "platform/file_io.h"

namespace corvane::indexer {

namespace {

// The index is always readable by the server, whatever was there before; a
// root folder closed to new files still takes an index the user may write.
constexpr ReplaceOptions kIndexFileWrite{
    .mode = 0644, .modeRule = ReplacedFileMode::kExactly, .writeInPlaceInClosedFolder = true};

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr std::size_t kReadChunk = 1 << 16;

// The file's size for its line: -1 when it cannot be read or does not fit.
int32_t SizeOf(const struct stat& st) { return st.st_size > INT32_MAX ? -1 : static_cast<int32_t>(st.st_size); }

// A path as one line of text: a line feed shows as \n, other control bytes
// as \xHH, so the name can be found and renamed.
std::string Escaped(std::string_view path) { return EscapeControls(path, {.backslash = true}); }

}  // namespace

IndexBuilder::IndexBuilder(const reg::RegKey& root) : root_(root) {}

void IndexBuilder::Reset() {
  words_.Clear();
  totals_.Clear();
  files_.clear();
  leftOut_.clear();
  rules_.clear();
  rulesBuilt_ = false;
  indexPath_.clear();
  numbers_.Reset();
  settings_ = ReadIndexServerSettings(root_);
}

IndexStatus IndexBuilder::IndexUrlDirectory(std::string_view urlPath) {
  indexPath_ = settings_.serverRoot + std::string(kIndexFileName);
  const std::vector<DocMapValue> docMap = ReadDocMap(root_);
  if (!rulesBuilt_) {
    rules_ = BuildUrlRules(settings_, docMap);
    rulesBuilt_ = true;
  }
  const std::optional<std::string> folder = ResolveUrlDirectory(urlPath, settings_, docMap);
  if (!folder || !IsDirectory(*folder)) return IndexStatus::Failed(kNotADirectoryMessage);
  IndexFolder(*folder);
  return IndexStatus::Ok();
}

void IndexBuilder::IndexFolder(std::string folder) {
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  std::vector<std::string> paths;
  if (DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str())) {
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;  // the end, or a listing that failed part-way
      if (entry->d_name[0] == '.') continue;
      std::string path = folder + "/" + entry->d_name;
      if (entry->d_type == DT_DIR) continue;
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        // An entry whose kind cannot be read counts as a file.
        if (IsDirectory(path)) continue;
      }
      paths.push_back(std::move(path));
    }
    ::closedir(dir);
  }
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) IndexFile(path);
}

void IndexBuilder::IndexFile(const std::string& path) {
  // Non-blocking, so a pipe in a document folder cannot hang the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;  // unreadable: no number, no line
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  // Only plain files: a device or a pipe (a link to /dev/zero) may never end.
  if (known && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  if (path.find('\n') != std::string::npos || UrlForPath(path, rules_).find('\n') != std::string::npos) {
    ::close(fd);
    leftOut_.push_back(path);
    return;
  }
  const int32_t fileNumber = numbers_.Next();
  const std::string_view name = FileNamePart(path);
  files_.push_back({path, std::string(name), known ? SizeOf(st) : -1});
  const bool html = LooksLikeHtml(path);
  TitleFinder title(name);
  bool titleKnown = !html;
  WordScanner scanner(stopWords_);
  auto record = [&](std::string_view word, uint32_t hash, bool emphasis) {
    words_.Record(word, hash, fileNumber, emphasis);
  };
  readBuffer_.resize(kReadChunk);
  for (bool ended = false; !ended;) {
    const ssize_t n = ::read(fd, readBuffer_.data(), readBuffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or a read error: the text read so far counts
    std::string_view piece(readBuffer_.data(), static_cast<std::size_t>(n));
    const std::string_view text = TextOf(piece);
    ended = text.size() < piece.size();  // 0x1A ends the text
    if (!titleKnown) titleKnown = title.Feed(text);
    scanner.Feed(text, record);
  }
  ::close(fd);
  scanner.Finish(record);
  if (html) files_.back().title = title.Finish();
  if (files_.back().title.size() > kMaxTitleChars) files_.back().title.resize(kMaxTitleChars);
  totals_.Set(fileNumber, scanner.accepted());
}

std::string IndexBuilder::IndexFileBytes() const {
  std::string all;
  (void)ProduceIndexFile([&](std::string_view piece) {
    all += piece;
    return 0;
  });
  return all;
}

int IndexBuilder::ProduceIndexFile(const FileBytesPut& put) const {
  const std::vector<const WordEntry*> order = words_.InOrder();
  std::array<int32_t, kLetterCount> letters{};
  for (const WordEntry* entry : order) ++letters[static_cast<std::size_t>(entry->text[0] - 'a')];
  // Each file's total, looked up once; the numbers handed out run to about
  // files * 129 / 128.
  const std::vector<int32_t> totals = totals_.ByFileNumber(numbers_.last());

  // The file goes out in pieces of about this size: never held whole.
  constexpr std::size_t kPieceBytes = 1 << 16;
  std::string out;
  out.reserve(kPieceBytes + 4096);
  int error = 0;
  auto flushIfFull = [&] {
    if (out.size() < kPieceBytes || error != 0) return;
    error = put(out);
    out.clear();
  };
  AppendTextMode(out, kFormatLine);
  AppendTextMode(out, '\n');
  for (int i = 0; i < kLetterCount; ++i) {
    if (i > 0) out += ' ';
    out += std::to_string(letters[static_cast<std::size_t>(i)]);
  }
  AppendTextMode(out, '\n');
  for (const WordEntry* entry : order) {
    out += entry->text;
    out += ':';
    entry->ForEachOccurrence([&](const WordOccurrence& occurrence) {
      AppendEncodedNumber(out, static_cast<uint32_t>(occurrence.fileNumber));
      const auto number = static_cast<std::size_t>(occurrence.fileNumber);
      const int32_t fileWords = number < totals.size() ? totals[number] : 0;
      const int32_t rank = RankOf(occurrence.count, entry->fileCount, fileWords, occurrence.emphasis);
      AppendEncodedNumber(out, static_cast<uint32_t>(rank));
      flushIfFull();
    });
    out += '\0';
    flushIfFull();
  }
  AppendTextMode(out, kFilesLine);
  AppendTextMode(out, '\n');
  for (const FileEntry& file : files_) {
    AppendTextMode(out, UrlForPath(file.path, rules_));
    out += " \"";
    // Titles are C strings in the format: a NUL byte ends one.
    const std::string_view title(file.title.c_str());
    AppendTextMode(out, title);
    out += "\" ";
    out += std::to_string(file.size);
    AppendTextMode(out, '\n');
    flushIfFull();
  }
  if (error == 0 && !out.empty()) error = put(out);
  return error;
}

IndexStatus IndexBuilder::WriteIndexFile() {
  if (indexPath_.empty()) return IndexStatus::Failed(kCannotWriteMessage);
  const auto produce = [this](const FileBytesPut& put) { return ProduceIndexFile(put); };
  if (ReplaceFileWith(indexPath_, produce, kIndexFileWrite) != 0) return IndexStatus::Failed(kCannotWriteMessage);
  return IndexStatus::Ok();
}

std::string LeftOutNotice(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  std::string text = "Left out of the index, since a line feed in the name would break it:";
  for (const std::string& path : paths) text += "\n" + Escaped(path);
  return text;
}

IndexStatus BuildIndex(const reg::RegKey& root, const std::vector<std::string>& urlPaths) {
  IndexBuilder builder(root);
  builder.Reset();
  for (const std::string& path : urlPaths)
    if (IndexStatus status = builder.IndexUrlDirectory(path); !status.ok()) return status;
  IndexStatus status = builder.WriteIndexFile();
  if (status.ok()) status.SetLeftOut(builder.leftOut());
  return status;
}

}  // namespace corvane::indexer
