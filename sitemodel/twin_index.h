// A tree's examined nodes by URL text. Nodes enter and leave it themselves
// (when marked examined, when their URL text changes, when deleted), so it
// always holds exactly the examined nodes of the tree.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "sitemodel/shared_text.h"

namespace corvane {

class CNode;

class TwinIndex {
 public:
  void Add(CNode& node);
  void Remove(CNode& node);
  // The examined nodes of the tree whose URL text is `url`, in no order.
  const std::vector<CNode*>* Find(std::string_view url) const;
  std::size_t size() const { return count_; }

 private:
  struct Bucket {
    SharedText key;  // keeps the view used as map key alive
    std::vector<CNode*> nodes;
  };
  std::unordered_map<std::string_view, Bucket> buckets_;
  std::size_t count_ = 0;
};

}  // namespace corvane
