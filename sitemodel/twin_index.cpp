#include "sitemodel/twin_index.h"

#include <algorithm>
#include <iterator>

#include "sitemodel/node.h"
#include "sitemodel/tree_order.h"

namespace corvane::sitemodel {

namespace {

// Walk numbers are unique across trees, so a node moved from one tree into
// another can never be taken for a step of the other's path.
uint64_t gWalkNumbers = 0;

}  // namespace

TwinIndex::TwinIndex(const CNode& root) : root_(root) {}

// The tree may be gone already (a root deletes its nodes before its index):
// the nodes' run slots are never looked at without checking them first.
TwinIndex::~TwinIndex() = default;

void TwinIndex::RunList::push_back(Run run) {
  if (size_ == 0) {
    first_ = std::move(run);
  } else {
    rest_.push_back(std::move(run));
  }
  ++size_;
}

void TwinIndex::RunList::resize(std::size_t count) {
  if (count >= size_) return;
  if (count == 0) first_ = Run{};
  rest_.resize(count == 0 ? 0 : count - 1);
  size_ = count;
}

// --- the table of buckets ----------------------------------------------------

std::size_t TwinIndex::BucketTable::IndexOf(std::string_view url, std::size_t hash) const {
  if (slots_.empty()) return std::string_view::npos;
  for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (!slot.bucket) return std::string_view::npos;
    if (slot.hash == hash && slot.bucket->key.view() == url) return i;
  }
}

TwinIndex::Bucket* TwinIndex::BucketTable::Find(std::string_view url) const {
  const std::size_t i = IndexOf(url, HashOf(url));
  return i == std::string_view::npos ? nullptr : slots_[i].bucket.get();
}

TwinIndex::Bucket& TwinIndex::BucketTable::FindOrAdd(const SharedText& url) {
  const std::size_t hash = HashOf(url.view());
  if (std::size_t i = IndexOf(url.view(), hash); i != std::string_view::npos) return *slots_[i].bucket;
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  std::size_t i = hash & mask_;
  while (slots_[i].bucket) i = (i + 1) & mask_;
  slots_[i].hash = hash;
  slots_[i].bucket = std::make_unique<Bucket>();
  slots_[i].bucket->key = url;
  ++count_;
  return *slots_[i].bucket;
}

void TwinIndex::BucketTable::Erase(std::string_view url) {
  std::size_t i = IndexOf(url, HashOf(url));
  if (i == std::string_view::npos) return;
  slots_[i].bucket.reset();
  // Backward shift: later slots of the same run move up into the gap.
  for (std::size_t j = (i + 1) & mask_; slots_[j].bucket; j = (j + 1) & mask_) {
    const std::size_t home = slots_[j].hash & mask_;
    const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (!between) {
      slots_[i] = std::move(slots_[j]);
      i = j;
    }
  }
  --count_;
}

void TwinIndex::BucketTable::Clear() {
  slots_.clear();
  mask_ = 0;
  count_ = 0;
}

void TwinIndex::BucketTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_ = std::vector<Slot>(old.empty() ? 64 : old.size() * 2);
  mask_ = slots_.size() - 1;
  for (Slot& slot : old) {
    if (!slot.bucket) continue;
    std::size_t i = slot.hash & mask_;
    while (slots_[i].bucket) i = (i + 1) & mask_;
    slots_[i] = std::move(slot);
  }
}

// --- the index ---------------------------------------------------------------

void TwinIndex::ForgetRunSlots() {
  buckets_.ForEach([](Bucket& bucket) {
    for (std::size_t i = 0; i < bucket.runs.size(); ++i) {
      Run& run = bucket.runs[i];
      if (!run.kept) run.first->runSlot_ = 0;
    }
  });
}

bool TwinIndex::WalkOrder::operator()(const CNode* a, const CNode* b) const { return PreorderBefore(a, b); }

// Everything up to the end of `top`'s branch comes before After{top}.
bool TwinIndex::WalkOrder::operator()(const CNode* a, After b) const {
  return PreorderBefore(a, b.top) || InSubtree(a, b.top);
}

bool TwinIndex::WalkOrder::operator()(After a, const CNode* b) const {
  return !PreorderBefore(b, a.top) && !InSubtree(b, a.top);
}

// --- walk order ------------------------------------------------------------
//
// path_ holds the steps from the root to the node examined last; a node is
// at the front when its parent is on that path and it comes after the path's
// step at its own depth. Walk numbers grow in walk order, so for a node x met
// before the front node, the path's step at depth c is an ancestor of x
// exactly when its number is at most x's.

bool TwinIndex::AtTheFront(const CNode& node) const {
  const uint32_t depth = node.depth();
  if (depth == 0) return path_.empty() && count_ == 0;
  if (path_.size() < depth || node.parent()->walkNumber_ != path_[depth - 1].number) return false;
  return path_.size() == depth || node.siblingOrder() > path_[depth].siblingOrder;
}

TwinIndex::Meeting TwinIndex::Meet(const RunList& runs, uint32_t depth) const {
  // Runs whose meeting place is not an ancestor of the front node have
  // nothing deeper in common with it than the run below them.
  auto isAncestor = [&](const Run& run) { return run.topDepth < depth && path_[run.topDepth].number == run.topNumber; };
  std::size_t i = runs.size();
  while (i > 0 && !isAncestor(runs[i - 1])) --i;
  if (i == runs.size()) return Meeting{i - 1, i, false, 0};
  // runs[i] meets the front node where the path's last step holding its top
  // node lies: between the run below and the top itself.
  const Run& lowest = runs[i];
  const int64_t lo = i > 0 ? static_cast<int64_t>(runs[i - 1].topDepth) + 1 : 0;
  const int64_t hi = static_cast<int64_t>(std::min(lowest.topDepth, depth)) - 1;
  auto holds = [&](int64_t c) { return path_[static_cast<std::size_t>(c)].number <= lowest.topNumber; };
  int64_t good = lo - 1;  // the deepest step known to hold it (lo - 1: none)
  if (hi >= lo) {
    if (holds(hi)) {
      good = hi;
    } else {
      // Galloping up from the top: the cost grows with the distance climbed.
      int64_t bad = hi;
      int64_t step = 1;
      while (hi - step >= lo && !holds(hi - step)) {
        bad = hi - step;
        step *= 2;
      }
      if (hi - step >= lo) good = hi - step;
      while (bad - good > 1) {
        const int64_t middle = good + (bad - good) / 2;
        (holds(middle) ? good : bad) = middle;
      }
    }
  }
  if (good >= lo) return Meeting{i, i + 1, true, static_cast<uint32_t>(good)};
  return Meeting{i - 1, i, false, 0};
}

void TwinIndex::AddInOrder(Bucket& bucket, CNode& node) {
  RunList& runs = bucket.runs;
  const uint32_t depth = node.depth();
  if (!runs.empty()) {
    const Meeting meeting = Meet(runs, depth);
    // The runs above fold into the one kept below; their first nodes can no
    // longer be met first.
    for (std::size_t i = meeting.keep; i < runs.size(); ++i) {
      if (!runs[i].kept) runs[i].first->runSlot_ = 0;
    }
    runs.resize(meeting.keep);
    if (meeting.retop) {
      runs.back().topDepth = meeting.newTopDepth;
      runs.back().topNumber = path_[meeting.newTopDepth].number;
    }
  }
  // A walk that lets branches go needs only the results a twin takes: a run
  // whose first holds the same results as the first of the run below would
  // answer the same, so the two are kept as one (the lower first, the new
  // top). On most sites each URL then keeps a single run.
  if (keepForTwins_ && !runs.empty() && node.HasResultsOf(*runs.back().first)) {
    runs.back().topDepth = depth;
    runs.back().topNumber = node.walkNumber_;
    node.runSlot_ = 0;
    return;
  }
  Run run;
  run.topDepth = depth;
  run.topNumber = node.walkNumber_;
  run.first = &node;
  runs.push_back(std::move(run));
  node.runSlot_ = static_cast<uint32_t>(runs.size());
}

CNode* TwinIndex::FirstMetInOrder(const CNode&, std::string_view url, const CNode* from) const {
  const Bucket* found = buckets_.Find(url);
  if (found == nullptr || found->runs.empty()) return nullptr;
  const RunList& runs = found->runs;
  return runs[Meet(runs, from->depth()).run].first;
}

void TwinIndex::ToGeneralForm() {
  ForgetRunSlots();
  walkOrder_ = false;
  path_ = {};
  buckets_.Clear();
  count_ = 0;
  // The tree in walk order gives each URL text's nodes already sorted.
  std::vector<const CNode*> pending{&root_};
  while (!pending.empty()) {
    const CNode* node = pending.back();
    pending.pop_back();
    if (node->indexed_) {
      Bucket& bucket = buckets_.FindOrAdd(node->own_.url);
      bucket.nodes.push_back(const_cast<CNode*>(node));
      ++count_;
    }
    if (node != &root_ && node->nextSibling_) pending.push_back(node->nextSibling_.get());
    if (node->firstChild_) pending.push_back(node->firstChild_.get());
  }
}

// --- both forms --------------------------------------------------------------

void TwinIndex::Add(CNode& node) {
  if (walkOrder_ && !AtTheFront(node)) ToGeneralForm();
  Bucket& bucket = buckets_.FindOrAdd(node.own_.url);
  if (walkOrder_) {
    const uint32_t depth = node.depth();
    node.walkNumber_ = ++gWalkNumbers;
    path_.resize(depth);
    path_.push_back(Step{node.walkNumber_, node.siblingOrder()});
    AddInOrder(bucket, node);
    ++count_;
    return;
  }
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
  if (walkOrder_) {
    if (!keepForTwins_ || !node.dying_) {
      ToGeneralForm();
    } else {
      // A branch the walk is done with: keep what a later twin would take.
      if (node.runSlot_ != 0) {
        if (Bucket* bucket = buckets_.Find(node.own_.url.view())) {
          RunList& runs = bucket->runs;
          if (node.runSlot_ <= runs.size() && runs[node.runSlot_ - 1].first == &node) {
            Run& run = runs[node.runSlot_ - 1];
            run.kept = node.CopyForTwins();
            run.first = run.kept.get();
          }
        }
        node.runSlot_ = 0;
      }
      --count_;
      return;
    }
  }
  Bucket* bucket = buckets_.Find(node.own_.url.view());
  if (bucket == nullptr) return;
  Ordered& nodes = bucket->nodes;
  auto at = std::lower_bound(nodes.begin(), nodes.end(), &node, WalkOrder());
  if (at == nodes.end() || *at != &node) return;
  nodes.erase(at);
  --count_;
  if (nodes.empty()) buckets_.Erase(node.own_.url.view());
}

bool TwinIndex::HasExamined(std::string_view url) const {
  const Bucket* found = buckets_.Find(url);
  return found != nullptr && (walkOrder_ ? !found->runs.empty() : !found->nodes.empty());
}

CNode* TwinIndex::FirstMet(const CNode& start, std::string_view url, const CNode* from) {
  if (walkOrder_) {
    if (from != nullptr && from->parent() == &start && !from->indexed_ && AtTheFront(*from)) {
      return FirstMetInOrder(start, url, from);
    }
    ToGeneralForm();
  }
  const Bucket* found = buckets_.Find(url);
  if (found == nullptr) return nullptr;
  const Ordered& nodes = found->nodes;
  auto* self = const_cast<CNode*>(&start);
  auto past = [&](Ordered::const_iterator it) {
    // `from`'s branch is never searched: go on after it.
    if (from != nullptr && it != nodes.end() && InSubtree(*it, from)) {
      it = std::lower_bound(it, nodes.end(), WalkOrder::After{from}, WalkOrder());
    }
    return it;
  };
  // A search usually starts past every examined node with this URL.
  auto at =
      WalkOrder()(nodes.back(), self) ? nodes.end() : std::lower_bound(nodes.begin(), nodes.end(), self, WalkOrder());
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

}  // namespace corvane::sitemodel
