// Reading an index file back, for `sorvik --dump`: every byte is checked, and
// a malformed or truncated file is reported with the place where it breaks.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::indexer {

struct DecodedPosting {
  uint32_t fileNumber = 0;
  uint32_t rank = 0;
};

struct DecodedWord {
  std::string text;
  std::vector<DecodedPosting> postings;
};

struct DecodedFile {
  uint32_t fileNumber = 0;  // the k-th number handed out, for the k-th line
  std::string url;
  std::string title;
  int64_t size = 0;
};

struct DecodedIndex {
  std::array<int64_t, 26> letterCounts{};
  std::vector<DecodedWord> words;
  std::vector<DecodedFile> files;
};

// Decodes the bytes of an index file. On failure answers false with `error`
// naming what is wrong and at which byte offset of the file.
bool DecodeIndexFile(std::string_view fileBytes, DecodedIndex& out, std::string& error);

// The readable form `sorvik --dump` prints.
void PrintDecodedIndex(const DecodedIndex& index, std::ostream& out);

}  // namespace corvane::indexer
