/*
 * Collects the anchors of parsed documents and reports links whose fragment names none of them.
 * The constructor hooks Record into the session, so names arrive there or through Collect and are
 * kept in anchors_ by URL. MissingAnchor only looks them up, so a document must be recorded before
 * its links can be judged.
 */
#include "sitemodel/anchors.h"

#include <vector>

#include "parser/html_parser.h"
#include "platform/ascii_case.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "sitemodel/session.h"

namespace corvane::sitemodel {

using namespace corvane::parser;

AnchorIndex::AnchorIndex(Session& session) : session_(session) {
  session_.anchorsObserver = [this](const CNode& node, const std::vector<std::string>& names) { Record(node, names); };
}

// The observer holds this index's address, so it must not outlive the index.
AnchorIndex::~AnchorIndex() { session_.anchorsObserver = nullptr; }

void AnchorIndex::Collect(const CNode& node, const block* root) { Record(node, CollectAnchorNames(root)); }

void AnchorIndex::Record(const CNode& node, const std::vector<std::string>& names) {
  // The entry is made even when there are no names; that is how MissingAnchor tells a document
  // without anchors from one not parsed.
  std::unordered_set<std::string>& known = anchors_[node.url() ? node.url() : ""];
  known.clear();  // a document parsed again has only its new anchors
  known.insert(names.begin(), names.end());
}

std::vector<std::string> CollectAnchorNames(const block* root) {
  std::vector<std::string> names;
  // An explicit stack instead of recursion, so deeply nested documents do not use up the call
  // stack.
  std::vector<const block*> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    const block* b = pending.back();
    pending.pop_back();
    if (b->blockClass == kBlockElement) {
      if (const char* id = HTMLGetAttr(b, "id")) names.emplace_back(id);
      if (b->type == kTypeA) {
        if (const char* name = HTMLGetAttr(b, "name")) names.emplace_back(name);
      }
    }
    // The sibling is pushed first so that the child is popped first, which gives document order.
    if (b->next != nullptr) pending.push_back(b->next);
    if (b->child != nullptr) pending.push_back(b->child);
  }
  return names;
}

std::optional<std::string> AnchorIndex::MissingAnchor(const CNode& node) const {
  const std::string_view fragment = node.fragment() ? node.fragment() : "";
  if (fragment.empty() || node.kind() != NodeKind::Html) return std::nullopt;
  const std::string url = node.url() ? node.url() : "";
  auto found = anchors_.find(url);
  if (found == anchors_.end()) return std::nullopt;
  // "top" is the document's top whether or not anything bears the name.
  if (EqualsNoCase(fragment, "top")) return std::nullopt;
  const std::unordered_set<std::string>& names = found->second;
  // With "a%20b" both an id "a%20b" and an id "a b" count as a match.
  if (names.contains(std::string(fragment)) || names.contains(PercentDecoded(fragment))) return std::nullopt;
  return "no anchor '" + std::string(fragment) + "' in " + url;
}

std::string PercentDecoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or invalid sequence is copied as it stands: "%41" becomes "A" (4 * 16 + 1 =
    // 65), while "100%" and "%zz" stay. Decoded text is not decoded again, so "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace corvane::sitemodel
