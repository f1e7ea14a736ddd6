// The in-memory tables of one index run: words with their occurrences, the
// per-file word totals and the file list.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::indexer {

struct WordOccurrence {
  int32_t fileNumber = 0;
  int32_t count = 0;
  bool emphasis = false;  // the state when the word was first accepted in the file
  bool operator==(const WordOccurrence&) const = default;
};

// Where the occurrences of every word are kept: each word's list as a chain
// of small segments carved from large blocks, the occurrences packed in a
// few bytes each (the file number's distance from the previous one, then
// count and emphasis), so a big site costs bytes per occurrence, not a
// vector's slack and padding.
class OccurrenceArena {
 public:
  struct List {
    uint8_t* head = nullptr;
    uint8_t* tail = nullptr;
    uint16_t tailUsed = 0;
    uint8_t tailIndex = 0;  // the tail's place in the chain, which gives its capacity
    int32_t lastFileNumber = 0;
  };

  void Append(List& list, const WordOccurrence& occurrence);
  // Calls `visit` with each occurrence of `list`, in the order appended.
  template <typename Visit>
  static void ForEach(const List& list, Visit&& visit);
  void Clear();

 private:
  static constexpr std::size_t kLinkBytes = sizeof(uint8_t*);
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  static constexpr uint8_t kLargestIndex = 6;  // segments of 16 to 1024 bytes
  static std::size_t CapacityOf(uint8_t index) { return std::size_t{16} << index; }
  uint8_t* NewSegment(std::size_t capacity);
  void PutByte(List& list, uint8_t byte);
  void PutNumber(List& list, uint64_t value);

  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  std::size_t blockUsed_ = kBlockBytes;
};

struct WordEntry {
  std::string text;
  int32_t fileCount = 1;
  // Every occurrence but the last, packed; the last stays open for counting.
  OccurrenceArena::List earlier;
  WordOccurrence last;

  // Ascending file number.
  template <typename Visit>
  void ForEachOccurrence(Visit&& visit) const {
    OccurrenceArena::ForEach(earlier, visit);
    visit(last);
  }
  std::vector<WordOccurrence> Occurrences() const;
};

template <typename Visit>
void OccurrenceArena::ForEach(const List& list, Visit&& visit) {
  int32_t fileNumber = 0;
  uint64_t value = 0;
  int shift = 0;
  bool second = false;
  WordOccurrence occurrence;
  uint8_t index = 0;
  for (const uint8_t* segment = list.head; segment != nullptr;) {
    const std::size_t used = segment == list.tail ? list.tailUsed : CapacityOf(index);
    const uint8_t* data = segment + kLinkBytes;
    for (std::size_t i = 0; i < used; ++i) {
      value |= static_cast<uint64_t>(data[i] & 0x7F) << shift;
      shift += 7;
      if (data[i] & 0x80) continue;
      if (!second) {
        fileNumber += static_cast<int32_t>(value);
        occurrence.fileNumber = fileNumber;
      } else {
        occurrence.count = static_cast<int32_t>(value >> 1);
        occurrence.emphasis = (value & 1) != 0;
        visit(occurrence);
      }
      second = !second;
      value = 0;
      shift = 0;
    }
    if (segment == list.tail) break;
    std::memcpy(&segment, segment, kLinkBytes);
    if (index < kLargestIndex) ++index;
  }
}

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
  OccurrenceArena occurrences_;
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
  // Every total at once, indexed by file number (0 where none) for the
  // numbers 0 to `highest`: one look-up per file instead of one per
  // occurrence of every word.
  std::vector<int32_t> ByFileNumber(int32_t highest) const;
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
  int32_t last() const { return last_; }

 private:
  int32_t last_ = 0;
};

struct FileEntry {
  std::string path;
  std::string title;
  int32_t size = -1;
};

}  // namespace corvane::indexer
