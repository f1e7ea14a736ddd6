#include "sitemodel/twin_index.h"

#include <algorithm>
#include <iterator>

#include "sitemodel/node.h"
#include "sitemodel/tree_order.h"

namespace corvane {

bool TwinIndex::WalkOrder::operator()(const CNode* a, const CNode* b) const { return PreorderBefore(a, b); }

// Everything up to the end of `top`'s branch comes before After{top}.
bool TwinIndex::WalkOrder::operator()(const CNode* a, After b) const {
  return PreorderBefore(a, b.top) || InSubtree(a, b.top);
}

bool TwinIndex::WalkOrder::operator()(After a, const CNode* b) const {
  return !PreorderBefore(b, a.top) && !InSubtree(b, a.top);
}

void TwinIndex::Add(CNode& node) {
  SharedText key = node.own_.url;
  Bucket& bucket = buckets_[key.view()];
  if (!bucket.key.present()) bucket.key = key;
  Ordered& nodes = bucket.nodes;
  // Nodes are mostly examined in walk order: try the end first.
  if (nodes.empty() || WalkOrder()(nodes.back(), &node)) {
    nodes.push_back(&node);
    ++count_;
    return;
  }
  auto at = std::lower_bound(nodes.begin(), nodes.end(), &node, WalkOrder());
  if (at != nodes.end() && *at == &node) return;
  nodes.insert(at, &node);
  ++count_;
}

void TwinIndex::Remove(CNode& node) {
  auto it = buckets_.find(node.own_.url.view());
  if (it == buckets_.end()) return;
  Ordered& nodes = it->second.nodes;
  auto at = std::lower_bound(nodes.begin(), nodes.end(), &node, WalkOrder());
  if (at == nodes.end() || *at != &node) return;
  nodes.erase(at);
  --count_;
  if (it->second.nodes.empty()) buckets_.erase(it);
}

CNode* TwinIndex::FirstMet(const CNode& start, std::string_view url, const CNode* from) const {
  auto found = buckets_.find(url);
  if (found == buckets_.end()) return nullptr;
  const Ordered& nodes = found->second.nodes;
  auto* self = const_cast<CNode*>(&start);
  auto past = [&](Ordered::const_iterator it) {
    // `from`'s branch is never searched: go on after it.
    if (from != nullptr && it != nodes.end() && InSubtree(*it, from)) {
      it = std::lower_bound(it, nodes.end(), WalkOrder::After{from}, WalkOrder());
    }
    return it;
  };
  // A search usually starts past every examined node with this URL.
  auto at = WalkOrder()(nodes.back(), self) ? nodes.end() : std::lower_bound(nodes.begin(), nodes.end(), self, WalkOrder());
  if (at != nodes.end() && *at == &start) return self;

  // The outward walk meets first the nodes whose common ancestor with
  // `start` is deepest; in walk order those are the neighbours of `start`.
  const CNode* meet = nullptr;
  if (at != nodes.begin()) meet = CommonAncestor(*std::prev(at), &start);
  if (auto next = past(at); next != nodes.end()) {
    const CNode* other = CommonAncestor(*next, &start);
    if (meet == nullptr || other->depth() > meet->depth()) meet = other;
  }
  if (meet == nullptr) return nullptr;
  // At that ancestor the walk looks at the ancestor itself, then its other
  // branches in order: the first of them in walk order.
  auto first = past(std::lower_bound(nodes.begin(), nodes.end(), meet, WalkOrder()));
  return first != nodes.end() ? *first : nullptr;
}

}  // namespace corvane
