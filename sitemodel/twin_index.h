// A tree's examined nodes by URL text. Nodes enter and leave it themselves
// (when marked examined, when their URL text changes, before they move or
// are deleted), so it always holds exactly the examined nodes of the tree.
//
// It answers which examined node a walk outward from a place in the tree
// meets first. While nodes are examined in walk order (a node and then its
// children, in order: how the report walks, and how a tree view opens its
// first rows) each answer costs a few steps; the first examination out of
// that order turns it, once, into an index kept in walk order by comparing
// places in the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sitemodel/shared_text.h"

namespace corvane::sitemodel {

class CNode;

class TwinIndex {
 public:
  explicit TwinIndex(const CNode& root);
  ~TwinIndex();
  TwinIndex(const TwinIndex&) = delete;
  TwinIndex& operator=(const TwinIndex&) = delete;

  void Add(CNode& node);
  void Remove(CNode& node);

  // What a walk outward from `start` meets first among the examined nodes
  // with this URL text: `start` itself, then its children but `from` and
  // their branches in order, then the same from each ancestor in turn (the
  // branch already searched skipped). `from` is null or a child of `start`.
  CNode* FirstMet(const CNode& start, std::string_view url, const CNode* from);

  std::size_t size() const { return count_; }

  // True when an examined node has this URL text (in a walk that lets
  // branches go: had it, as a twin could still take its results). Changes
  // nothing: safe to ask for any text, from any place, at any time. A search
  // outward from a node's parent covers the whole tree, so it finds a twin
  // exactly when this is true.
  bool HasExamined(std::string_view url) const;

  // True while every node has been examined in walk order.
  bool InWalkOrder() const { return walkOrder_; }

  // For a walk that deletes each branch once it is done with it and never
  // walks a twin's children: a deleted node that a later search could still
  // meet first is kept as a copy of what a twin takes from it (its results,
  // no children). The node answered then holds the results of the one met
  // first (CNode::HasResultsOf) but need not be that node: nodes of one URL
  // text that carry the same results are kept as one. Answers hold as long
  // as the nodes are examined in walk order (InWalkOrder) and no examined
  // node changes its URL text or its results.
  void KeepWhatTwinsNeed() { keepForTwins_ = true; }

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
  using Ordered = std::vector<CNode*>;

  // Walk order: the examined nodes of one URL text split into runs by how
  // deep they meet the last of them; `top` is where the run meets it (an
  // ancestor of the last node, named by depth and walk number so that it may
  // be deleted meanwhile), `first` the run's first node in walk order: the
  // only one of the run a later search can meet first.
  struct Run {
    uint32_t topDepth = 0;
    uint64_t topNumber = 0;
    CNode* first = nullptr;
    std::unique_ptr<CNode> kept;  // `first` after it was deleted
  };
  // A step of the path from the root to the node examined last.
  struct Step {
    uint64_t number = 0;
    uint32_t siblingOrder = 0;
  };
  struct Bucket {
    SharedText key;   // keeps the view used as map key alive
    Ordered nodes;    // in walk order (the general form)
    std::vector<Run> runs;  // bottom to top (walk order form)
  };

  // True when `node`, not in the index, comes after every node in it.
  bool AtTheFront(const CNode& node) const;
  // The run a search from the front node at `depth` meets first, and how the
  // runs above it fold together once that node joins.
  struct Meeting {
    std::size_t run = 0;       // the answer: runs[run].first
    std::size_t keep = 0;      // runs kept below the new node's run
    bool retop = false;        // runs[keep - 1] now meets at `depth`
    uint32_t newTopDepth = 0;
  };
  Meeting Meet(const std::vector<Run>& runs, uint32_t depth) const;
  void ToGeneralForm();
  void ForgetRunSlots();

  void AddInOrder(Bucket& bucket, CNode& node);
  CNode* FirstMetInOrder(const CNode& start, std::string_view url, const CNode* from) const;

  const CNode& root_;
  std::unordered_map<std::string_view, Bucket> buckets_;
  std::vector<Step> path_;
  std::size_t count_ = 0;
  bool walkOrder_ = true;
  bool keepForTwins_ = false;
};

}  // namespace corvane::sitemodel
