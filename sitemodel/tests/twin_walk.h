// The written form of the twin search, which the indexed search
// (FindExpandedTwin) is checked against.
#pragma once

#include <string_view>

#include "sitemodel/node.h"

namespace corvane::sitemodel::testing {

// An examined node with this URL text near `start`, walking the tree outward
// from it node by node and skipping the branch `from` already covered.
inline CNode* FindExpandedTwinByWalk(CNode& start, std::string_view url, const CNode* from) {
  if (start.examined() && url == start.url()) return &start;
  for (CNode* child = start.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (child == from) continue;
    if (CNode* found = FindExpandedTwinByWalk(*child, url, &start)) return found;
  }
  if (start.parent() != nullptr && start.parent() != from) return FindExpandedTwinByWalk(*start.parent(), url, &start);
  return nullptr;
}

}  // namespace corvane::sitemodel::testing
