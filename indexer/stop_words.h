// The words the search never indexes, kept in the fixed 101-chain table the
// index has always used.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::indexer {

// h = 31 * h + byte over the bytes taken as signed 8-bit values, in 32-bit
// arithmetic; the chain tables take it as unsigned.
uint32_t SkeinHash(std::string_view text);

class StopWordSet {
 public:
  static constexpr uint32_t kChains = 101;

  // Loads the fixed list.
  StopWordSet();

  bool Contains(std::string_view word) const { return Contains(word, SkeinHash(word)); }
  // For callers that already hashed the word.
  bool Contains(std::string_view word, uint32_t hash) const;

  // The fixed list in its published order.
  static const std::vector<std::string_view>& Words();

 private:
  // The whole hash beside each word, so a word that is no stop word is
  // almost always told by one number compare per chain entry.
  struct Entry {
    uint32_t hash;
    std::string_view word;
  };
  std::array<std::vector<Entry>, kChains> chains_;
};

}  // namespace corvane::indexer
