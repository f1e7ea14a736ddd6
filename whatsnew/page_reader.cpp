#include "whatsnew/page_reader.h"

#include <sys/stat.h>

#include <optional>

#include "platform/file_io.h"
#include "whatsnew/page_layout.h"

namespace corvane::whatsnew {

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
      if (const char* href = HrefOf(anchor)) item.href = href;
      if (const block* strong = FirstChildElement(anchor, kTypeStrong)) {
        if (const char* text = FirstTextChild(strong)) item.text = text;
      }
    } else if (IsElement(entry, kTypeDd)) {
      if (const char* text = FirstTextChild(entry)) item.description = text;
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
  bool haveHeading = false;
  for (const block* child = body->child; child != nullptr; child = child->next) {
    if (IsElement(child, kTypeH3)) {
      WhatsNewItem item;
      if (child->child != nullptr && IsText(child->child)) item.date = child->child->text;
      items.push_back(std::move(item));
      haveHeading = true;
    } else if (IsElement(child, kTypeDl) && haveHeading) {
      FillFromDefinitionList(child, items.back());
    }
  }
  return items;
}

std::vector<WhatsNewItem> ItemsFromPageText(std::string_view text) {
  const std::string lines = FromTextMode(std::string(text));
  if (std::optional<std::vector<WhatsNewItem>> written = ReadWrittenLayout(lines)) return std::move(*written);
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
  std::string bytes;
  const FileReadResult read = ReadWholeFile(path, bytes);
  contents.error = read.error;
  if (!read.ok()) return contents;
  contents.opened = true;
  contents.items = ItemsFromPageText(bytes);
  return contents;
}

}  // namespace corvane::whatsnew
