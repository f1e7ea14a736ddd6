/*
 * Deletes a subtree depth first: the subkey names are collected before the first delete, each
 * subkey is removed by recursion, and the emptied key goes last; the first failure ends it.
 */
#include "tools/key_tree.h"

#include <string>
#include <vector>

namespace corvane::tools {

uint32_t DeleteKeyTree(const reg::RegKey& parent, std::string_view sub) {
  std::vector<std::string> children;
  {
    reg::RegKey key;
    if (uint32_t st = reg::RegOpenKey(parent, sub, reg::Access::Full, key); st != reg::kSuccess) return st;
    if (uint32_t st = reg::ListSubkeys(key, children); st != reg::kSuccess) return st;
    for (const std::string& child : children)
      if (uint32_t st = DeleteKeyTree(key, child); st != reg::kSuccess) return st;
  }
  return reg::RegDeleteKey(parent, sub);
}

}  // namespace corvane::tools
