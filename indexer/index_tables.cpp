#include "indexer/index_tables.h"

#include <algorithm>

#include "indexer/stop_words.h"

namespace corvane::indexer {

namespace {
constexpr uint32_t kInitialSlots = 1u << 12;

uint32_t Spread(uint32_t hash) { return hash * 0x9E3779B1u; }
}  // namespace

WordTable::WordTable() { Clear(); }

void WordTable::Clear() {
  entries_.clear();
  slots_.assign(kInitialSlots, 0);
  slotHashes_.assign(kInitialSlots, 0);
}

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
    if ((entries_.size() + 1) * 2 > slots_.size()) {
      Grow();
      slot = SlotOf(word, hash);
    }
    WordEntry& entry = entries_.emplace_back();
    entry.text.assign(word);
    entry.occurrences.push_back({fileNumber, 1, emphasis});
    slots_[slot] = static_cast<uint32_t>(entries_.size());
    slotHashes_[slot] = hash;
    return;
  }
  WordEntry& entry = entries_[slots_[slot] - 1];
  // Files come one at a time with rising numbers, so this file's occurrence,
  // if any, is the last one.
  WordOccurrence& last = entry.occurrences.back();
  if (last.fileNumber == fileNumber) {
    ++last.count;
    return;
  }
  entry.occurrences.push_back({fileNumber, 1, emphasis});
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
  return SkeinHash(std::to_string(fileNumber)) % kChains;
}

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

void FileWordTotals::Clear() {
  for (auto& chain : chains_) chain.clear();
}

int32_t FileNumberCounter::Next() {
  ++last_;
  if (last_ % 128 == 0) ++last_;
  return last_;
}

}  // namespace corvane::indexer
