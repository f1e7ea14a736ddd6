#include "browser/search_tree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "browser/report_prefetch.h"
#include "browser/tree_rows.h"
#include "platform/ascii_case.h"
#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/session.h"
#include "sitemodel/twin_index.h"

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

// Reading documents ahead of the search: the engine's planner, but for
// documents only. A link to another server is fetched by the search itself
// when it gets there, in its order, as before.
class DocumentPlanner : public LinkPlanner {
 public:
  explicit DocumentPlanner(const Session& session) : engine_(MakeEnginePlanner(session, false, nullptr)) {}
  std::unique_ptr<PreparedLink> Plan(UpcomingLink& link, bool documents) override {
    if (!documents) return nullptr;
    std::unique_ptr<PreparedLink> prepared = engine_->Plan(link, true);
    return prepared != nullptr && prepared->lane() == PrefetchLane::Read ? std::move(prepared) : nullptr;
  }
  bool RemoteChecking() const override { return false; }
  uint64_t SmallestDocumentAhead() const override { return engine_->SmallestDocumentAhead(); }

 private:
  std::unique_ptr<LinkPlanner> engine_;
};

// Readers of documents ahead of the search: the page a node stands for is
// read and parsed on a worker while the search tests the nodes before it,
// and the search's own examination takes the answer (the same, see
// PrepareDocument) when it gets there.
unsigned SearchReaders() { return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u); }

// What the search has still to test, as the look ahead sees it: the entry
// at depth d (d >= 1) of the path is one of the children of the node at
// depth d - 1, each of whose later siblings the search tests in turn.
class SearchAhead : public LinksAhead {
 public:
  SearchAhead(Session& session, const SearchPath& path, const int& depth, const TwinIndex& twins)
      : session_(session), path_(path), depth_(depth), twins_(twins) {}
  std::size_t FrameCount() const override { return depth_ > 1 ? static_cast<std::size_t>(depth_ - 1) : 0; }
  std::optional<UpcomingLink> LinkAhead(std::size_t frame, LinkCursor& cursor) const override {
    const CNode* child = cursor.begun ? cursor.child : path_[frame + 1]->nextSibling();
    cursor.begun = true;
    // An examined node is only checked: nothing of it to read ahead.
    while (child != nullptr && child->examined()) child = child->nextSibling();
    if (child == nullptr) {
      cursor.child = nullptr;
      return std::nullopt;
    }
    cursor.child = child->nextSibling();
    return UpcomingLink::Of(*child);
  }
  bool Examined(std::string_view url) const override {
    return twins_.HasExamined(url) || twins_.HasExamined(session_.Reached(url));
  }

 private:
  Session& session_;
  const SearchPath& path_;
  const int& depth_;
  const TwinIndex& twins_;
};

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
  if (depth <= 0 || path[0] == nullptr) return 0;
  SearchAhead ahead(session, path, depth, path[0]->Index());
  // Made when the search first meets a node never examined: over a tree
  // examined already there is nothing to read.
  std::unique_ptr<ReportPrefetch> prefetch;
  while (depth > 0) {
    CNode* node = path[static_cast<size_t>(depth - 1)];
    if (node == nullptr) return 0;
    if (!node->examined() && prefetch == nullptr) {
      prefetch =
          std::make_unique<ReportPrefetch>(SearchReaders(), 1, std::make_unique<DocumentPlanner>(session), nullptr);
      for (int frame = 0; frame + 1 < depth; ++frame) prefetch->FramePushed(static_cast<std::size_t>(frame));
    }
    if (prefetch != nullptr) {
      PrefetchUse prepared = node->examined() ? PrefetchUse() : prefetch->Take(*node);
      MakeSearched(session, *node, shown);
      prefetch->Examined(*node);
    } else {
      MakeSearched(session, *node, shown);
    }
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
      if (prefetch != nullptr) {
        prefetch->FramePushed(static_cast<size_t>(depth - 2));
        prefetch->LookAhead(ahead);
      }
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
    if (depth > 0 && prefetch != nullptr) prefetch->LookAhead(ahead);
  }
  return 0;
}

}  // namespace corvane::browser
