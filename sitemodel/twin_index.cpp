#include "sitemodel/twin_index.h"

#include "sitemodel/node.h"

namespace corvane {

void TwinIndex::Add(CNode& node) {
  SharedText key = node.url_;
  Bucket& bucket = buckets_[key.view()];
  if (!bucket.key.present()) bucket.key = key;
  node.indexSlot_ = static_cast<uint32_t>(bucket.nodes.size());
  bucket.nodes.push_back(&node);
  ++count_;
}

void TwinIndex::Remove(CNode& node) {
  auto it = buckets_.find(node.url_.view());
  if (it == buckets_.end()) return;
  std::vector<CNode*>& nodes = it->second.nodes;
  uint32_t slot = node.indexSlot_;
  if (slot >= nodes.size() || nodes[slot] != &node) return;
  nodes[slot] = nodes.back();
  nodes[slot]->indexSlot_ = slot;
  nodes.pop_back();
  --count_;
  if (nodes.empty()) buckets_.erase(it);
}

const std::vector<CNode*>* TwinIndex::Find(std::string_view url) const {
  auto it = buckets_.find(url);
  return it == buckets_.end() ? nullptr : &it->second.nodes;
}

}  // namespace corvane
