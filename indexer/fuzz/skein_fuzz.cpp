// Any bytes as an index file (read back by --dump) and as a document (words
// and title): answers or a clear error, never a read outside the input.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "indexer/index_reader.h"
#include "indexer/stop_words.h"
#include "indexer/word_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  corvane::indexer::DecodedIndex index;
  std::string error;
  if (corvane::indexer::DecodeIndexFile(bytes, index, error)) {
    std::ostringstream out;
    corvane::indexer::PrintDecodedIndex(index, out);
  } else if (error.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  static const corvane::indexer::StopWordSet stopWords;
  const std::string_view text = corvane::indexer::TextOf(bytes);
  corvane::indexer::ScanWords(text, stopWords, [](std::string_view word, uint32_t, bool) {
    if (word.size() < corvane::indexer::kMinWordLetters || word.size() > corvane::indexer::kMaxWordLetters)
      __builtin_trap();
  });
  if (corvane::indexer::FindHtmlTitle(text, "f").size() > corvane::indexer::kMaxTitleChars) __builtin_trap();
  return 0;
}
