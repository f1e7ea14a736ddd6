// Reading an existing What's New page back into its items.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parser/html_parser.h"
#include "whatsnew/whats_new_item.h"

namespace corvane::whatsnew {

struct PageContents {
  bool opened = false;  // false: the page could not be opened or read; no items
  int error = 0;        // then the errno of the failure
  std::vector<WhatsNewItem> items;
};

// True when something exists at `path` (through a link, what it leads to).
bool PageExists(const std::string& path);

// Reads the page at `path` as text. A page the wizard wrote gives its items
// exactly as they were written; any other page is read through the parser
// (ItemsFromTree). A page that cannot be read gives no items.
PageContents ReadWhatsNewPage(const std::string& path);

// The items of page text already read (line ends as LF or CR LF).
std::vector<WhatsNewItem> ItemsFromPageText(std::string_view text);

// The items of a parsed page: each H3 among the BODY's children starts an
// item at the end of the list, dated by its first child when that is text; a
// DL fills the item of the latest H3 (a DL before any H3 is skipped): the HREF
// and text from each DT's first A and that A's first STRONG, the description
// from each DD's first text child.
std::vector<WhatsNewItem> ItemsFromTree(const block* root);

}  // namespace corvane::whatsnew
