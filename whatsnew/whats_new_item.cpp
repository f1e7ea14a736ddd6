/*
 * Cuts item fields to a character limit on UTF-8 boundaries and edits a list of items by position,
 * refusing a position past the end before the vector is touched.
 */
#include "whatsnew/whats_new_item.h"

namespace corvane::whatsnew {

namespace {
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string LimitField(std::string_view text) {
  // Counts characters, not bytes: a continuation byte belongs to the
  // character before it.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsContinuationByte(text[i])) continue;
    // Here i is the first byte of character 256, so the cut falls between sequences: 300 two-byte
    // letters keep 510 bytes.
    if (characters == kFieldChars) return std::string(text.substr(0, i));
    ++characters;
  }
  return std::string(text);
}

WhatsNewItem LimitFields(WhatsNewItem item) {
  item.date = LimitField(item.date);
  item.text = LimitField(item.text);
  item.description = LimitField(item.description);
  item.href = LimitField(item.href);
  return item;
}

bool WhatsNewList::Replace(std::size_t position, WhatsNewItem item) {
  if (position >= items_.size()) return false;
  items_[position] = std::move(item);
  return true;
}

bool WhatsNewList::Remove(std::size_t position) {
  if (position >= items_.size()) return false;
  // Later items move down one, so positions held beyond this one go stale.
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

}  // namespace corvane::whatsnew
