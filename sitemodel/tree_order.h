// Positions in a site tree: ancestors by jumps, common ancestors, and the
// order a walk that visits a node and then its children in order meets them.
#pragma once

#include <cstdint>

#include "sitemodel/node.h"

namespace corvane::sitemodel {

// The ancestor of `node` at `depth` (no deeper than the node).
inline const CNode* AncestorAt(const CNode* node, uint32_t depth) {
  while (node->depth() > depth) node = node->jump()->depth() >= depth ? node->jump() : node->parent();
  return node;
}

// The deepest node that is an ancestor of both (or one of them).
inline const CNode* CommonAncestor(const CNode* a, const CNode* b) {
  if (a->depth() > b->depth()) a = AncestorAt(a, b->depth());
  if (b->depth() > a->depth()) b = AncestorAt(b, a->depth());
  while (a != b) {
    // Nodes of equal depth jump to equal depths; differing targets mean the
    // common ancestor lies above them.
    if (a->jump() != b->jump()) {
      a = a->jump();
      b = b->jump();
    } else {
      a = a->parent();
      b = b->parent();
    }
  }
  return a;
}

inline bool InSubtree(const CNode* node, const CNode* top) {
  return node->depth() >= top->depth() && AncestorAt(node, top->depth()) == top;
}

// True when the walk meets `x` before `y`.
inline bool PreorderBefore(const CNode* x, const CNode* y) {
  if (x == y) return false;
  const CNode* meet = CommonAncestor(x, y);
  if (meet == x) return true;
  if (meet == y) return false;
  return AncestorAt(x, meet->depth() + 1)->siblingOrder() < AncestorAt(y, meet->depth() + 1)->siblingOrder();
}

}  // namespace corvane::sitemodel
