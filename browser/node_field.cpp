/*
 * Picks one of a node's texts by field and puts a visible placeholder where that text is null or
 * empty.
 */
#include "browser/node_field.h"

#include "sitemodel/node.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {
constexpr std::string_view kMissingText = "[none]";
}

const char* NodeFieldText(const CNode& node, NodeField field) {
  switch (field) {
    case NodeField::Hyperlink: return node.hyperlink();
    case NodeField::FileName: return node.localFile();
    case NodeField::Title: return node.title();
    case NodeField::Label: return node.label();
    case NodeField::Url: return node.url();
  }
  return nullptr;
}

// The view borrows the node's text without copying, so it must not be used after that text
// changes.
std::string_view RowText(const CNode& node, NodeField field) {
  const char* text = NodeFieldText(node, field);
  if (text == nullptr || *text == '\0') return kMissingText;
  return text;
}

}  // namespace corvane::browser
