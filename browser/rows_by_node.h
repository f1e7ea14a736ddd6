// Which row of a list shows each node, kept by the list so that the node
// knows nothing of its views. An open-addressed table of row numbers (four
// bytes a slot) into the list's own store of rows, keyed by the node each
// row points at: a shown row must cost little beyond its node.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace corvane::browser {

// `Row` has a member `node`, a pointer that is the key; `rows` is where the
// rows live, and a row's number is its place there.
template <typename Row>
class RowsByNode {
 public:
  explicit RowsByNode(const std::deque<Row>& rows) : rows_(rows) {}

  // The row whose node is `node`; null when none. Never reads the node.
  const Row* Find(const void* node) const {
    if (count_ == 0) return nullptr;
    for (std::size_t at = Home(node);; at = Next(at)) {
      const uint32_t slot = slots_[at];
      if (slot == kEmpty) return nullptr;
      const Row& row = rows_[slot - 1];
      if (row.node == node) return &row;
    }
  }

  // Adds the row numbered `number`, whose node has no row here yet.
  void Insert(uint32_t number) {
    if ((count_ + 1) * kLoadDenominator > slots_.size() * kLoadNumerator) Grow();
    std::size_t at = Home(rows_[number].node);
    while (slots_[at] != kEmpty) at = Next(at);
    slots_[at] = number + 1;
    ++count_;
  }

  // Takes out the row of `node`, if it has one.
  void Erase(const void* node) {
    if (count_ == 0) return;
    std::size_t at = Home(node);
    while (true) {
      if (slots_[at] == kEmpty) return;
      if (rows_[slots_[at] - 1].node == node) break;
      at = Next(at);
    }
    // Shifts back the slots of the run after it that may move into the hole,
    // so that no probe ever stops early at it.
    std::size_t hole = at;
    for (std::size_t next = Next(hole); slots_[next] != kEmpty; next = Next(next)) {
      const std::size_t home = Home(rows_[slots_[next] - 1].node);
      const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (stays) continue;
      slots_[hole] = slots_[next];
      hole = next;
    }
    slots_[hole] = kEmpty;
    --count_;
  }

  std::size_t size() const { return count_; }

 private:
  static constexpr uint32_t kEmpty = 0;  // a slot holds 1 + the row's number
  // Grows past three quarters full.
  static constexpr std::size_t kLoadNumerator = 3;
  static constexpr std::size_t kLoadDenominator = 4;
  static constexpr std::size_t kFirstSize = 16;

  std::size_t Home(const void* node) const {
    // Fibonacci hashing of the address, whose low bits are the allocator's alignment.
    const uint64_t key = reinterpret_cast<uintptr_t>(node) >> 4;
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::size_t Next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

  void Grow() {
    std::vector<uint32_t> old = std::move(slots_);
    const std::size_t size = old.empty() ? kFirstSize : old.size() * 2;
    slots_.assign(size, kEmpty);
    shift_ = 64;
    for (std::size_t s = size; s > 1; s >>= 1) --shift_;
    for (uint32_t slot : old) {
      if (slot == kEmpty) continue;
      std::size_t at = Home(rows_[slot - 1].node);
      while (slots_[at] != kEmpty) at = Next(at);
      slots_[at] = slot;
    }
  }

  const std::deque<Row>& rows_;
  std::vector<uint32_t> slots_;
  std::size_t count_ = 0;
  int shift_ = 64;
};

}  // namespace corvane::browser
