// The What's New page exactly as Build It writes it, and the reading of a page
// that has exactly this layout back into its items.
//
// Texts here use "\n" line ends; the page file stores each as CR LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "whatsnew/whats_new_item.h"

namespace corvane::whatsnew {

// The page's text: head, heading, every item, rule and footer. Fields are
// written as they are, without escaping.
std::string FormatPageText(const std::vector<WhatsNewItem>& items, std::string_view webmasterAddress);

// The items of a text that FormatPageText could have written (any mail
// address in the footer, blank lines after it), each field exactly as it was given; nullopt when
// the text has any other layout. The parser would fold a field's blanks and
// line breaks; this keeps a page the wizard wrote unchanged by reading it back.
std::optional<std::vector<WhatsNewItem>> ReadWrittenLayout(std::string_view text);

}  // namespace corvane::whatsnew
