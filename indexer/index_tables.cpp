/*
 * Collects the words of a run in a vector of entries, found through a separate open-addressed slot
 * table, and packs their occurrences into a shared arena. Each entry keeps its newest occurrence
 * unpacked; when the word turns up in a later file, that occurrence moves to the arena and a new
 * one opens. This works only if files are recorded one after the other. Entries hold raw pointers
 * into the arena, so the table clears both together.
 */
#include "indexer/index_tables.h"

#include <algorithm>
#include <charconv>

#include "indexer/stop_words.h"

namespace corvane::indexer {

namespace {
// The slot count must stay a power of two, because slots are picked with a mask of size - 1; Grow
// keeps this by doubling.
constexpr uint32_t kInitialSlots = 1u << 12;

uint32_t Spread(uint32_t hash) { return hash * 0x9E3779B1u; }
}  // namespace

WordTable::WordTable() { Clear(); }

void WordTable::Clear() {
  entries_.clear();
  occurrences_.Clear();
  slots_.assign(kInitialSlots, 0);
  slotHashes_.assign(kInitialSlots, 0);
}

// Answers the slot holding the word or, if it is absent, the empty slot where it belongs. The
// probe is sure to end because Record keeps at least half of the slots empty.
uint32_t WordTable::SlotOf(std::string_view word, uint32_t hash) const {
  const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
  uint32_t slot = Spread(hash) & mask;
  while (slots_[slot] != 0) {
    if (slotHashes_[slot] == hash && entries_[slots_[slot] - 1].text == word) return slot;
    slot = (slot + 1) & mask;
  }
  return slot;
}

void WordTable::Grow() {
  const std::size_t size = slots_.size() * 2;
  slots_.assign(size, 0);
  slotHashes_.assign(size, 0);
  const uint32_t mask = static_cast<uint32_t>(size) - 1;
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    // The hash is computed again from the text, so the one given to Record must be SkeinHash of
    // the same word, or the word could not be found after growing.
    const uint32_t hash = SkeinHash(entries_[i].text);
    uint32_t slot = Spread(hash) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = i + 1;
    slotHashes_[slot] = hash;
  }
}

void WordTable::Record(std::string_view word, uint32_t hash, int32_t fileNumber, bool emphasis) {
  uint32_t slot = SlotOf(word, hash);
  if (slots_[slot] == 0) {
    // With 4096 slots the 2049th word gives 2049 * 2 = 4098 and doubles the table. The slot found
    // before is then stale, since the mask has changed, and must be looked up again.
    if ((entries_.size() + 1) * 2 > slots_.size()) {
      Grow();
      slot = SlotOf(word, hash);
    }
    // This may move the entries, so pointers from Find and InOrder hold only until the next new
    // word.
    WordEntry& entry = entries_.emplace_back();
    entry.text.assign(word);
    entry.last = {fileNumber, 1, emphasis};
    slots_[slot] = static_cast<uint32_t>(entries_.size());
    slotHashes_[slot] = hash;
    return;
  }
  WordEntry& entry = entries_[slots_[slot] - 1];
  // Files come one at a time with rising numbers, so this file's occurrence,
  // if any, is the last one.
  if (entry.last.fileNumber == fileNumber) {
    ++entry.last.count;
    return;
  }
  occurrences_.Append(entry.earlier, entry.last);
  entry.last = {fileNumber, 1, emphasis};
  // fileCount starts at 1 for the word's first file, emphasised or not. Later files add to it only
  // when the word first appears in them without emphasis: emphasised, plain, emphasised gives 2.
  if (!emphasis) ++entry.fileCount;
}

const WordEntry* WordTable::Find(std::string_view word) const {
  const uint32_t slot = SlotOf(word, SkeinHash(word));
  return slots_[slot] == 0 ? nullptr : &entries_[slots_[slot] - 1];
}

std::vector<const WordEntry*> WordTable::InOrder() const {
  std::vector<const WordEntry*> order;
  order.reserve(entries_.size());
  for (const WordEntry& entry : entries_) order.push_back(&entry);
  std::sort(order.begin(), order.end(), [](const WordEntry* a, const WordEntry* b) { return a->text < b->text; });
  return order;
}

uint32_t FileWordTotals::ChainOf(int32_t fileNumber) {
  // The decimal text on the stack: no string per look-up.
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, fileNumber);
  (void)error;  // 16 bytes hold every 32-bit number
  return SkeinHash(std::string_view(digits, static_cast<std::size_t>(end - digits))) % kChains;
}

// Replaces an existing total, so a file number has at most one entry in its chain.
void FileWordTotals::Set(int32_t fileNumber, int32_t total) {
  auto& chain = chains_[ChainOf(fileNumber)];
  for (Total& t : chain) {
    if (t.fileNumber == fileNumber) {
      t.total = total;
      return;
    }
  }
  chain.push_back({fileNumber, total});
}

int32_t FileWordTotals::Get(int32_t fileNumber) const {
  for (const Total& t : chains_[ChainOf(fileNumber)])
    if (t.fileNumber == fileNumber) return t.total;
  return 0;
}

std::vector<int32_t> FileWordTotals::ByFileNumber(int32_t highest) const {
  // Sized highest + 1 so a file number is its own index; a negative `highest` gives one zero.
  std::vector<int32_t> totals(static_cast<std::size_t>(highest < 0 ? 0 : highest) + 1, 0);
  for (const auto& chain : chains_)
    for (const Total& t : chain)
      if (t.fileNumber >= 0 && t.fileNumber <= highest) totals[static_cast<std::size_t>(t.fileNumber)] = t.total;
  return totals;
}

void FileWordTotals::Clear() {
  for (auto& chain : chains_) chain.clear();
}

std::vector<WordOccurrence> WordEntry::Occurrences() const {
  std::vector<WordOccurrence> all;
  ForEachOccurrence([&](const WordOccurrence& o) { all.push_back(o); });
  return all;
}

uint8_t* OccurrenceArena::NewSegment(std::size_t capacity) {
  const std::size_t bytes = kLinkBytes + capacity;
  // A segment never spans two blocks; the rest of a full block stays unused. Blocks do not move
  // when the vector of their owners grows, so segment pointers remain valid.
  if (blockUsed_ + bytes > kBlockBytes) {
    blocks_.push_back(std::make_unique<uint8_t[]>(kBlockBytes));
    blockUsed_ = 0;
  }
  uint8_t* segment = blocks_.back().get() + blockUsed_;
  blockUsed_ += bytes;
  std::memset(segment, 0, kLinkBytes);
  return segment;
}

void OccurrenceArena::PutByte(List& list, uint8_t byte) {
  if (list.tail == nullptr) {
    list.head = list.tail = NewSegment(CapacityOf(0));
    list.tailUsed = 0;
    list.tailIndex = 0;
  } else if (list.tailUsed == CapacityOf(list.tailIndex)) {
    // Capacities run 16, 32 and so on to 1024, then stay there. ForEach repeats these steps to
    // know how much a full segment holds, so the two must change together.
    const uint8_t next = list.tailIndex < kLargestIndex ? static_cast<uint8_t>(list.tailIndex + 1) : kLargestIndex;
    uint8_t* segment = NewSegment(CapacityOf(next));
    std::memcpy(list.tail, &segment, kLinkBytes);
    list.tail = segment;
    list.tailUsed = 0;
    list.tailIndex = next;
  }
  list.tail[kLinkBytes + list.tailUsed++] = byte;
}

// Low seven bits first, with the high bit meaning more follow: 300 becomes 0xAC 0x02. This is the
// reverse of the digit order in the index file.
void OccurrenceArena::PutNumber(List& list, uint64_t value) {
  while (value >= 0x80) {
    PutByte(list, static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  PutByte(list, static_cast<uint8_t>(value));
}

void OccurrenceArena::Append(List& list, const WordOccurrence& occurrence) {
  // Files 5 and 9 are stored as the distances 5 and 4. A count of 3 with emphasis is stored as 3 *
  // 2 + 1 = 7.
  PutNumber(list, static_cast<uint32_t>(occurrence.fileNumber - list.lastFileNumber));
  PutNumber(list, (uint64_t{static_cast<uint32_t>(occurrence.count)} << 1) | (occurrence.emphasis ? 1u : 0u));
  list.lastFileNumber = occurrence.fileNumber;
}

void OccurrenceArena::Clear() {
  blocks_.clear();
  // Marks the block as full, so the next NewSegment allocates one instead of reaching into the
  // empty vector. Lists made before this call point to freed memory.
  blockUsed_ = kBlockBytes;
}

int32_t FileNumberCounter::Next() {
  ++last_;
  // One extra step is enough, as the number after a multiple of 128 is never one itself.
  if (last_ % 128 == 0) ++last_;
  return last_;
}

}  // namespace corvane::indexer
