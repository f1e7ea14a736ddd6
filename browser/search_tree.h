// Finding a node in a site tree: the program's remembered search and the
// depth-first walk that examines nodes as it goes. No window code; the Find
// commands of the tree windows drive it with their progress window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "browser/node_field.h"
#include "sitemodel/node.h"

namespace corvane::sitemodel {
struct Session;  // sitemodel/session.h
}  // namespace corvane::sitemodel

namespace corvane::browser {

class TreeRowList;  // browser/tree_rows.h

// The path of a search holds at most this many nodes, the root first.
inline constexpr int kMaxSearchDepth = 256;
using SearchPath = std::array<sitemodel::CNode*, kMaxSearchDepth>;

// The node flags a search can require (the dialog's three boxes).
inline constexpr uint32_t kSearchableFlags =
    sitemodel::kFlagBroken | sitemodel::kFlagExternal | sitemodel::kFlagVirtual;

// The last search, one for the whole program (every tree window shares it).
struct SearchState {
  // None until Find is pressed with a text.
  std::optional<std::string> searchString;
  // Stored only when a Find Node search finds a node.
  NodeField field = NodeField::Hyperlink;
  bool matchCase = false;
  uint32_t requiredFlags = 0;

  // Find Next has something to repeat.
  bool CanFindNext() const { return (searchString && !searchString->empty()) || requiredFlags != 0; }
};
SearchState& TheSearchState();

// Called with the URL of each node tested; true ends the search (cancelled).
using SearchProgress = std::function<bool(const char* url)>;

// Walks the tree in pre-order from the end of `path` (its first `depth`
// entries, the root first), examining each node it reaches in `session`, and answers the
// depth of the path to the first node that has every required flag and whose
// text for `field` holds `searchString` (null or empty: any text). On a
// positive answer the path's first entries lead from the root to that node.
// 0: no node matches (or `field` is not one of the five); -1: cancelled.
// With `skipFirst` the node at the end of the path is not tested. The walk
// never goes below kMaxSearchDepth, never into the children a twin repeats,
// and into those of an External or Virtual node only once they are examined.
// `shown`: the rows that show the tree, which hear of every node examined
// (null when no list shows it).
int SearchTree(sitemodel::Session& session, SearchPath& path, int depth, const char* searchString, NodeField field,
               bool matchCase, uint32_t requiredFlags, bool skipFirst, const SearchProgress& progress,
               TreeRowList* shown);

// Does `text` hold `needle`: exactly with `matchCase`, else ignoring the case
// of ASCII letters. An empty needle is in every text; a missing text is empty.
bool TextContains(const char* text, std::string_view needle, bool matchCase);

// The path from the root down to `node` (its ancestors, the root first);
// answers the depth. A node deeper than the path can hold gives the first
// kMaxSearchDepth entries: a search never reaches further down, so going on
// after the deepest of them is going on after the node.
int PathTo(sitemodel::CNode& node, SearchPath& path);

}  // namespace corvane::browser
