// Checking links with a fragment ("guide.html#maps") against the anchors of
// their target document: the ids of its elements and the names of its A
// elements, gathered as each HTML document is parsed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::parser {
struct block;
}  // namespace corvane::parser

namespace corvane::sitemodel {

class CNode;
struct Session;  // sitemodel/session.h

class AnchorIndex {
 public:
  // Gathers from every parse of the session while it exists (one index at a
  // time); the session must outlive it.
  explicit AnchorIndex(Session& session);
  ~AnchorIndex();
  AnchorIndex(const AnchorIndex&) = delete;
  AnchorIndex& operator=(const AnchorIndex&) = delete;

  void Collect(const CNode& node, const parser::block* root);
  // The same from the anchors a parse gathered (CollectAnchorNames).
  void Record(const CNode& node, const std::vector<std::string>& names);

  // The record text for a node whose fragment names no anchor of its HTML
  // document ("no anchor 'maps' in <URL>"); none when it names one, when it
  // has no fragment, or when its document is not HTML or was not parsed.
  std::optional<std::string> MissingAnchor(const CNode& node) const;

 private:
  Session& session_;
  // The anchors of each parsed document, by its URL text.
  std::unordered_map<std::string, std::unordered_set<std::string>> anchors_;
};

// The anchors of a parsed tree: the ids of its elements and the names of its
// A elements, in document order. Reads only the tree: safe on any thread.
std::vector<std::string> CollectAnchorNames(const parser::block* root);

// %XX sequences decoded (a fragment is compared both as written and so).
std::string PercentDecoded(std::string_view text);

}  // namespace corvane::sitemodel
