// A tree's examined nodes by URL text, each set in walk order. Nodes enter
// and leave it themselves (when marked examined, when their URL text
// changes, before they move or are deleted), so it always holds exactly the
// examined nodes of the tree.
#pragma once

#include <cstddef>
#include <vector>
#include <string_view>
#include <unordered_map>

#include "sitemodel/shared_text.h"

namespace corvane {

class CNode;

class TwinIndex {
 public:
  void Add(CNode& node);
  void Remove(CNode& node);

  // What a walk outward from `start` meets first among the examined nodes
  // with this URL text: `start` itself, then its children but `from` and
  // their branches in order, then the same from each ancestor in turn (the
  // branch already searched skipped). `from` is null or a child of `start`.
  CNode* FirstMet(const CNode& start, std::string_view url, const CNode* from) const;

  std::size_t size() const { return count_; }

 private:
  struct WalkOrder {
    using is_transparent = void;
    struct After {
      const CNode* top;  // the position just past this node's branch
    };
    bool operator()(const CNode* a, const CNode* b) const;
    bool operator()(const CNode* a, After b) const;
    bool operator()(After a, const CNode* b) const;
  };
  // In walk order; a sorted array rather than a tree of nodes, as most
  // examined nodes are in the index and each entry is then one pointer.
  using Ordered = std::vector<CNode*>;
  struct Bucket {
    SharedText key;  // keeps the view used as map key alive
    Ordered nodes;
  };
  std::unordered_map<std::string_view, Bucket> buckets_;
  std::size_t count_ = 0;
};

}  // namespace corvane
