// One index run: Reset, IndexUrlDirectory for each included path, then
// WriteIndexFile. A failed step answers the message the run ends with; the
// caller shows it and ends the program, and nothing more is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "indexer/index_tables.h"
#include "indexer/server_settings.h"
#include "indexer/stop_words.h"
#include "platform/file_io.h"
#include "platform/registry.h"

namespace corvane::indexer {

inline constexpr std::string_view kIndexErrorCaption = "Index Error";
inline constexpr std::string_view kNotADirectoryMessage = "The argument to -i must be a directory.";
inline constexpr std::string_view kCannotWriteMessage = "Couldn't write the index file.";

class IndexStatus {
 public:
  static IndexStatus Ok() { return IndexStatus(); }
  static IndexStatus Failed(std::string_view message) { return IndexStatus(std::string(message)); }
  bool ok() const { return message_.empty(); }
  const std::string& message() const { return message_; }
  // Files a run that succeeded left out (see LeftOutNotice).
  const std::vector<std::string>& leftOut() const { return leftOut_; }
  void SetLeftOut(std::vector<std::string> paths) { leftOut_ = std::move(paths); }

 private:
  IndexStatus() = default;
  explicit IndexStatus(std::string message) : message_(std::move(message)) {}
  std::string message_;
  std::vector<std::string> leftOut_;
};

// The index is read line by line, so a file whose name (or URL) holds a line
// feed would break every reader of it: such files are left out and named in
// this text, one escaped path a line ("\n" for a line feed); empty when none.
std::string LeftOutNotice(const std::vector<std::string>& paths);

class IndexBuilder {
 public:
  // `root` is HKEY_LOCAL_MACHINE of the connected machine; it must outlive the builder.
  explicit IndexBuilder(const reg::RegKey& root);

  void Reset();
  IndexStatus IndexUrlDirectory(std::string_view urlPath);
  IndexStatus WriteIndexFile();

  // The whole file as it is written, text-mode translation included.
  std::string IndexFileBytes() const;
  // The same bytes in pieces, for writing without holding them whole.
  int ProduceIndexFile(const FileBytesPut& put) const;
  // Files left out so far, in the order met.
  const std::vector<std::string>& leftOut() const { return leftOut_; }

 private:
  void IndexFolder(std::string folder);
  void IndexFile(const std::string& path);

  const reg::RegKey& root_;
  StopWordSet stopWords_;
  IndexServerSettings settings_;
  std::vector<UrlRule> rules_;
  bool rulesBuilt_ = false;
  std::string indexPath_;  // empty until a directory is indexed
  WordTable words_;
  FileWordTotals totals_;
  FileNumberCounter numbers_;
  std::vector<FileEntry> files_;
  std::vector<std::string> leftOut_;
  std::string readBuffer_;
};

// A whole run: Reset, each path in order, then the file.
IndexStatus BuildIndex(const reg::RegKey& root, const std::vector<std::string>& urlPaths);

}  // namespace corvane::indexer
