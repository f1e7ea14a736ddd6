#include "whatsnew/page_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "parser/html_parser.h"
#include "platform/file_io.h"
#include "sitemodel/server_config.h"
#include "whatsnew/page_layout.h"

namespace corvane::whatsnew {

using namespace corvane::parser;
using namespace corvane::sitemodel;

namespace {

bool IsElement(const block* b, int32_t type) { return b->blockClass == kBlockElement && b->type == type; }
bool IsText(const block* b) { return b->blockClass == kBlockText && b->text != nullptr; }

const block* FirstChildElement(const block* parent, int32_t type) {
  for (const block* child = parent->child; child != nullptr; child = child->next)
    if (IsElement(child, type)) return child;
  return nullptr;
}

const char* FirstTextChild(const block* parent) {
  for (const block* child = parent->child; child != nullptr; child = child->next)
    if (IsText(child)) return child->text;
  return nullptr;
}

// Markup characters as the page must hold them to show them. The page is
// written without escaping (a field may hold HTML), so a field read from the
// parsed text carries its escapes. A quote is escaped in the HREF, which is
// written between quotes.
std::string Escaped(std::string_view text, bool inAttribute) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"' && inAttribute) out += "&quot;";
    else out += c;
  }
  return out;
}

std::string TextField(const char* text) { return Escaped(text, false); }

const char* HrefOf(const block* anchor) {
  for (const attribute* attr = anchor->attrs; attr != nullptr; attr = attr->next)
    if (attr->number == kAttrHref && attr->value != nullptr) return attr->value;
  return nullptr;
}

const block* FindBody(const block* root) {
  for (const block* top = root; top != nullptr; top = top->next) {
    if (!IsElement(top, kTypeHtml)) continue;
    if (const block* body = FirstChildElement(top, kTypeBody)) return body;
  }
  return nullptr;
}

void FillFromDefinitionList(const block* list, WhatsNewItem& item) {
  for (const block* entry = list->child; entry != nullptr; entry = entry->next) {
    if (IsElement(entry, kTypeDt)) {
      const block* anchor = FirstChildElement(entry, kTypeA);
      if (anchor == nullptr) continue;
      if (const char* href = HrefOf(anchor)) item.href = Escaped(href, true);
      if (const block* strong = FirstChildElement(anchor, kTypeStrong)) {
        if (const char* text = FirstTextChild(strong)) item.text = TextField(text);
      }
    } else if (IsElement(entry, kTypeDd)) {
      if (const char* text = FirstTextChild(entry)) item.description = TextField(text);
    }
  }
}

// Text mode: CR LF is one line end.
std::string FromTextMode(std::string bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
  return text;
}

}  // namespace

std::vector<WhatsNewItem> ItemsFromTree(const block* root) {
  std::vector<WhatsNewItem> items;
  const block* body = FindBody(root);
  if (body == nullptr) return items;
  // Document order without recursion: a page nested deep enough must not
  // exhaust the stack. An H3 or a DL is taken whole; anything else is entered.
  std::vector<const block*> pending;
  if (body->child != nullptr) pending.push_back(body->child);
  while (!pending.empty()) {
    const block* node = pending.back();
    pending.pop_back();
    if (node->next != nullptr) pending.push_back(node->next);
    if (IsElement(node, kTypeH3)) {
      WhatsNewItem item;
      if (node->child != nullptr && IsText(node->child)) item.date = TextField(node->child->text);
      items.push_back(std::move(item));
    } else if (IsElement(node, kTypeDl)) {
      if (!items.empty()) FillFromDefinitionList(node, items.back());
    } else if (node->child != nullptr) {
      pending.push_back(node->child);
    }
  }
  return items;
}

std::vector<WhatsNewItem> ItemsFromPageText(std::string_view text, bool* ownLayout) {
  const std::string lines = FromTextMode(std::string(text));
  std::optional<std::vector<WhatsNewItem>> written = ReadWrittenLayout(lines);
  if (ownLayout != nullptr) *ownLayout = written.has_value();
  if (written) return std::move(*written);
  block* root = HTMLParseText(lines.data(), lines.size());
  std::vector<WhatsNewItem> items = ItemsFromTree(root);
  HTMLFreeTree(root);
  return items;
}

bool PageExists(const std::string& path) {
  struct stat status {};
  return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

PageContents ReadWhatsNewPage(const std::string& path) {
  PageContents contents;
  // The largest document the tools read, as Lumetra reads it.
  HTMLSetMaxDocumentBytes(ReadLocalMaxDocumentSize());
  std::string bytes;
  // A device or a pipe never ends, and the parser refuses more than its limit anyway.
  const FileReadResult read =
      ReadWholeFile(path, bytes, {.onlyRegularFiles = true, .maxBytes = HTMLMaxDocumentBytes()});
  contents.error = read.error;
  contents.notRegular = read.notRegular;
  if (!read.ok()) return contents;
  contents.opened = true;
  bool ownLayout = false;
  contents.items = ItemsFromPageText(bytes, &ownLayout);
  contents.unrecognised = !bytes.empty() && !ownLayout && contents.items.empty();
  return contents;
}

std::string ReadProblem(const PageContents& contents) {
  if (contents.notRegular && contents.error != EISDIR) return "not a regular file";
  return std::strerror(contents.error);
}

}  // namespace corvane::whatsnew
