#include "browser/search_tree.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "browser/tree_rows.h"
#include "platform/ascii_case.h"
#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/session.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

bool KnownField(NodeField field) {
  const auto value = static_cast<int32_t>(field);
  return value >= static_cast<int32_t>(NodeField::Hyperlink) && value <= static_cast<int32_t>(NodeField::Url);
}

// Checks the node and examines it when stale. A shown node gives its rows
// back first, since examining replaces its children, and its row is updated
// after; the answer is ignored (a stopped examination leaves it as it was).
void MakeSearched(Session& session, CNode& node, TreeRowList* shown) {
  bool examined = false;
  MakeCurrent(session, node, [&] {
    examined = true;
    if (shown != nullptr) shown->BeforeNodeExamined(node);
  });
  if (examined && shown != nullptr) shown->AfterNodeExamined(node);
}

bool Matches(const CNode& node, NodeField field, const char* searchString, bool matchCase, uint32_t requiredFlags) {
  if ((node.flags() & requiredFlags) != requiredFlags) return false;
  if (searchString == nullptr || *searchString == '\0') return true;
  return TextContains(NodeFieldText(node, field), searchString, matchCase);
}

}  // namespace

SearchState& TheSearchState() {
  static SearchState state;
  return state;
}

bool TextContains(const char* text, std::string_view needle, bool matchCase) {
  if (needle.empty()) return true;
  const std::string_view haystack = text != nullptr ? std::string_view(text) : std::string_view();
  if (matchCase) return haystack.find(needle) != std::string_view::npos;
  return ContainsNoCase(haystack, needle);
}

int PathTo(CNode& node, SearchPath& path) {
  std::vector<CNode*> upward;
  for (CNode* n = &node; n != nullptr; n = n->parent()) upward.push_back(n);
  const int depth = std::min(static_cast<int>(upward.size()), kMaxSearchDepth);
  for (int d = 0; d < depth; ++d) path[static_cast<size_t>(d)] = upward[upward.size() - 1 - static_cast<size_t>(d)];
  return depth;
}

int SearchTree(Session& session, SearchPath& path, int depth, const char* searchString, NodeField field, bool matchCase,
               uint32_t requiredFlags, bool skipFirst, const SearchProgress& progress, TreeRowList* shown) {
  // The path's nodes must outlive the walk: commands that change a tree wait.
  TreeWorkScope work;
  // Every node reached is checked through the server's keys: the walk reads
  // them from one snapshot (renewed as it ages, ended by any write of ours)
  // instead of a read transaction per lookup.
  reg::ReadSnapshot snapshot(App().registry.serverKey);
  depth = std::min(depth, kMaxSearchDepth);
  while (depth > 0) {
    CNode* node = path[static_cast<size_t>(depth - 1)];
    if (node == nullptr) return 0;
    MakeSearched(session, *node, shown);
    if (skipFirst) {
      skipFirst = false;
    } else {
      if (!KnownField(field)) return 0;
      if (progress && progress(node->url())) return -1;
      if (Matches(*node, field, searchString, matchCase, requiredFlags)) return depth;
    }
    // Down into the first child, unless the node repeats one examined
    // elsewhere (its children are copies still to be made: asking for them
    // would make them) or it is External or Virtual and its children were
    // never examined (a search fetches nothing on its own).
    CNode* child = depth < kMaxSearchDepth && node->twin() == nullptr ? node->firstChild() : nullptr;
    const bool remote = node->HasFlag(kFlagExternal) || node->HasFlag(kFlagVirtual);
    if (child != nullptr && (child->examined() || !remote)) {
      path[static_cast<size_t>(depth)] = child;
      ++depth;
      continue;
    }
    // Up: the next sibling of the deepest entry that has one.
    while (depth > 0) {
      CNode* next = path[static_cast<size_t>(depth - 1)]->nextSibling();
      if (next != nullptr) {
        path[static_cast<size_t>(depth - 1)] = next;
        break;
      }
      --depth;
    }
  }
  return 0;
}

}  // namespace corvane::browser
