// The items of a What's New page, in page order: the order of the wizard's
// item list and of the written page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::whatsnew {

struct WhatsNewItem {
  std::string date;         // the item's heading
  std::string text;         // the linked title, also its line in the item list
  std::string description;  // written below the title
  std::string href;         // the link target, written unchanged

  bool operator==(const WhatsNewItem&) const = default;
};

// Characters a field holds when it comes from the dialog or the command line.
inline constexpr std::size_t kFieldChars = 255;

// `text` cut to at most kFieldChars characters; a UTF-8 sequence is never cut in two.
std::string LimitField(std::string_view text);

// The item with each field limited as above.
WhatsNewItem LimitFields(WhatsNewItem item);

// The program's one list of items. Positions are the item list's line numbers.
class WhatsNewList {
 public:
  std::size_t Size() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const WhatsNewItem& At(std::size_t position) const { return items_.at(position); }
  const std::vector<WhatsNewItem>& Items() const { return items_; }

  void Append(WhatsNewItem item) { items_.push_back(std::move(item)); }
  // False (and nothing changed) for a position past the end.
  bool Replace(std::size_t position, WhatsNewItem item);
  bool Remove(std::size_t position);
  void Assign(std::vector<WhatsNewItem> items) { items_ = std::move(items); }

 private:
  std::vector<WhatsNewItem> items_;
};

}  // namespace corvane::whatsnew
