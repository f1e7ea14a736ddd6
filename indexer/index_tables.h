// The in-memory tables of one index run: words with their occurrences, the
// per-file word totals and the file list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::indexer {

struct WordOccurrence {
  int32_t fileNumber = 0;
  int32_t count = 0;
  bool emphasis = false;  // the state when the word was first accepted in the file
};

struct WordEntry {
  std::string text;
  int32_t fileCount = 1;
  std::vector<WordOccurrence> occurrences;  // ascending file number
};

// The distinct words of a run. The index lists them in ascending byte order
// (the in-order walk of a search tree on the text); lookups go through a hash
// index instead of walking a tree, and the order is made once, when written.
class WordTable {
 public:
  WordTable();

  // Records one accepted word of file `fileNumber`. Files are recorded one
  // after the other with rising numbers. `hash` is SkeinHash(word).
  void Record(std::string_view word, uint32_t hash, int32_t fileNumber, bool emphasis);

  void Clear();
  std::size_t size() const { return entries_.size(); }
  const WordEntry* Find(std::string_view word) const;
  // Every entry, in ascending byte order of the text.
  std::vector<const WordEntry*> InOrder() const;

 private:
  uint32_t SlotOf(std::string_view word, uint32_t hash) const;
  void Grow();

  std::vector<WordEntry> entries_;
  std::vector<uint32_t> slots_;  // entry index + 1; 0 is an empty slot
  std::vector<uint32_t> slotHashes_;
};

// Per-file word totals in 1009 chains keyed by the file number's decimal text.
class FileWordTotals {
 public:
  static constexpr uint32_t kChains = 1009;

  void Set(int32_t fileNumber, int32_t total);
  // 0 for a number with no entry.
  int32_t Get(int32_t fileNumber) const;
  void Clear();

 private:
  struct Total {
    int32_t fileNumber;
    int32_t total;
  };
  static uint32_t ChainOf(int32_t fileNumber);
  std::array<std::vector<Total>, kChains> chains_;
};

// File numbers run 1, 2, ... and skip every multiple of 128.
class FileNumberCounter {
 public:
  int32_t Next();
  void Reset() { last_ = 0; }

 private:
  int32_t last_ = 0;
};

struct FileEntry {
  std::string path;
  std::string title;
  int32_t size = -1;
};

}  // namespace corvane::indexer
