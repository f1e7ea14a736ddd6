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
#include <functional>
#include <memory>
#include <string_view>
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
  // The runs of one URL text, the first in place: folded as they are while
  // a walk lets branches go, most URL texts keep a single run, which a
  // search then reads without another allocation to visit.
  class RunList {
   public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Run& operator[](std::size_t i) { return i == 0 ? first_ : rest_[i - 1]; }
    const Run& operator[](std::size_t i) const { return i == 0 ? first_ : rest_[i - 1]; }
    Run& back() { return (*this)[size_ - 1]; }
    void push_back(Run run);
    // Only ever shrinks: the runs from `count` on go.
    void resize(std::size_t count);

   private:
    std::size_t size_ = 0;
    Run first_;
    std::vector<Run> rest_;
  };
  // A lookup reads the key, the count of runs and the first run: aligned to
  // a cache line, they are one line's read.
  struct alignas(64) Bucket {
    SharedText key;
    RunList runs;   // bottom to top (walk order form)
    Ordered nodes;  // in walk order (the general form)
  };
  // URL text -> bucket, by open addressing: a lookup reads one slot and the
  // bucket, where a node-based map reads its bucket list, a node and then
  // the runs, each a miss once the index outgrows the caches.
  class BucketTable {
   public:
    Bucket* Find(std::string_view url) const;
    Bucket& FindOrAdd(const SharedText& url);
    void Erase(std::string_view url);
    void Clear();
    template <typename Visit>
    void ForEach(Visit visit) {
      for (Slot& slot : slots_) {
        if (slot.bucket) visit(*slot.bucket);
      }
    }

   private:
    struct Slot {
      std::size_t hash = 0;
      std::unique_ptr<Bucket> bucket;
    };
    static std::size_t HashOf(std::string_view url) { return std::hash<std::string_view>()(url); }
    std::size_t IndexOf(std::string_view url, std::size_t hash) const;  // npos: absent
    void Grow();

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
  };

  // True when `node`, not in the index, comes after every node in it.
  bool AtTheFront(const CNode& node) const;
  // The run a search from the front node at `depth` meets first, and how the
  // runs above it fold together once that node joins.
  struct Meeting {
    std::size_t run = 0;   // the answer: runs[run].first
    std::size_t keep = 0;  // runs kept below the new node's run
    bool retop = false;    // runs[keep - 1] now meets at `depth`
    uint32_t newTopDepth = 0;
  };
  Meeting Meet(const RunList& runs, uint32_t depth) const;
  void ToGeneralForm();
  void ForgetRunSlots();

  void AddInOrder(Bucket& bucket, CNode& node);
  CNode* FirstMetInOrder(const CNode& start, std::string_view url, const CNode* from) const;

  const CNode& root_;
  BucketTable buckets_;
  std::vector<Step> path_;
  std::size_t count_ = 0;
  bool walkOrder_ = true;
  bool keepForTwins_ = false;
};

}  // namespace corvane::sitemodel
