/*
 * Writes a page from fixed pieces of markup with the fields between them, and reads it back by
 * matching the same pieces in the same order. Because both directions share the constants, they
 * stay in step when a piece changes, but pages written with the former piece then no longer match
 * and ReadWrittenLayout answers nullopt for them.
 */
#include "whatsnew/page_layout.h"

namespace corvane::whatsnew {

namespace {

constexpr std::string_view kPageStart =
    "<html>\n"
    "<head>\n"
    "<title>What's New Page</title>\n"
    "</head>\n"
    "<body>\n"
    "<H1>What's New</H1>\n";

// One item: the layout around its four fields, in the order written.
constexpr std::string_view kItemStart = "<H3>";
constexpr std::string_view kAfterDate = "</H3>\n<dl>\n<dt>\n<A HREF =\"";
constexpr std::string_view kAfterHref = "\">\n<STRONG>";
constexpr std::string_view kAfterText = "</STRONG></A>\n<dd>\n<BR>";
constexpr std::string_view kAfterDescription = "<BR><p>\n</dl>";

constexpr std::string_view kFooterStart = "<HR>\n<A HREF=\"mailto:";
constexpr std::string_view kAfterMailLink = "\">\n<address>&lt;";
constexpr std::string_view kAfterAddress = "&gt;</address>\n</a></body>\n</html>\n";

// Reads a field that runs up to `terminator`, and steps past both.
bool ReadField(std::string_view& rest, std::string_view terminator, std::string& field) {
  // The first occurrence of the terminator ends the field, which may be empty. When there is none,
  // both the field and the rest are left as they were.
  const std::size_t end = rest.find(terminator);
  if (end == std::string_view::npos) return false;
  field.assign(rest.substr(0, end));
  rest.remove_prefix(end + terminator.size());
  return true;
}

// A mismatch consumes nothing, so the caller can try another piece at the same place.
bool Skip(std::string_view& rest, std::string_view expected) {
  if (!rest.starts_with(expected)) return false;
  rest.remove_prefix(expected.size());
  return true;
}

}  // namespace

std::string FormatPageText(const std::vector<WhatsNewItem>& items, std::string_view webmasterAddress) {
  std::string page(kPageStart);
  for (const WhatsNewItem& item : items) {
    page += kItemStart;
    page += item.date;
    page += kAfterDate;
    page += item.href;
    page += kAfterHref;
    page += item.text;
    page += kAfterText;
    page += item.description;
    page += kAfterDescription;
  }
  // The address goes in twice, as the link's target and as the text shown.
  page += kFooterStart;
  page += webmasterAddress;
  page += kAfterMailLink;
  page += webmasterAddress;
  page += kAfterAddress;
  return page;
}

std::optional<std::vector<WhatsNewItem>> ReadWrittenLayout(std::string_view text) {
  std::string_view rest = text;
  if (!Skip(rest, kPageStart)) return std::nullopt;
  std::vector<WhatsNewItem> items;
  // Ends at the first place without "<H3>", where the footer must then begin; a page with no items
  // is valid and gives an empty list, not nullopt.
  while (Skip(rest, kItemStart)) {
    WhatsNewItem item;
    // The order must follow FormatPageText, HREF before text. One missing piece rejects the whole
    // page, so a caller never gets part of its items.
    if (!ReadField(rest, kAfterDate, item.date) || !ReadField(rest, kAfterHref, item.href) ||
        !ReadField(rest, kAfterText, item.text) || !ReadField(rest, kAfterDescription, item.description))
      return std::nullopt;
    items.push_back(std::move(item));
  }
  // Both copies of the address are read only to step past them; they are neither compared nor
  // returned.
  std::string address, repeated;
  if (!Skip(rest, kFooterStart) || !ReadField(rest, kAfterMailLink, address) ||
      !ReadField(rest, kAfterAddress, repeated))
    return std::nullopt;
  // An editor may have added blank lines at the end.
  if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
  return items;
}

}  // namespace corvane::whatsnew
