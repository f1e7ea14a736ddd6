// Reading an existing What's New page back into its items.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parser/html_parser.h"
#include "whatsnew/whats_new_item.h"

namespace corvane::whatsnew {

struct PageContents {
  bool opened = false;      // false: the page could not be opened or read; no items
  int error = 0;            // then the errno of the failure
  bool notRegular = false;  // the name leads to a device, a pipe or a folder
  // The page had bytes, and they were neither Kestrin's layout nor gave any
  // item: whatever it is, it is not a What's New page to be replaced.
  bool unrecognised = false;
  std::vector<WhatsNewItem> items;
};

// Why the page could not be read, for a message after its path.
std::string ReadProblem(const PageContents& contents);

// True when something exists at `path` (through a link, what it leads to).
bool PageExists(const std::string& path);

// Reads the page at `path` as text. A page the wizard wrote gives its items
// exactly as they were written; any other page is read through the parser
// (ItemsFromTree). A page that cannot be read gives no items; only plain
// files are read, and none larger than the parser takes.
PageContents ReadWhatsNewPage(const std::string& path);

// The items of page text already read (line ends as LF or CR LF); `ownLayout`
// (when given) tells whether the text had the wizard's own layout.
std::vector<WhatsNewItem> ItemsFromPageText(std::string_view text, bool* ownLayout = nullptr);

// The items of a parsed page: each H3 in the BODY, wherever it stands (a hand
// edit puts them in a DIV), starts an item at the end of the list, dated by
// its first child when that is text; a DL fills the item of the latest H3 (a
// DL before any H3 is skipped): the HREF and text from each DT's first A and
// that A's first STRONG, the description from each DD's first text child.
// H3 and DL count in document order. The parser has turned "&amp;", "&lt;"
// and "&gt;" into the characters; each field has them escaped again, so that
// writing it back shows what the page showed.
std::vector<WhatsNewItem> ItemsFromTree(const parser::block* root);

}  // namespace corvane::whatsnew
