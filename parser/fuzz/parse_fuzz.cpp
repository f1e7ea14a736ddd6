// Any bytes through the parser component: the tree is walked, every
// attribute looked up, and freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "parser/html_parser.h"

namespace {
int Ignore(corvane::parser::error* record) {
  // Every report carries a literal or a std::string's text, so null means a broken record.
  if (record->message == nullptr) std::abort();
  return 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane::parser;
  HTMLSetErrorHand(Ignore);
  block* root = HTMLParseText(reinterpret_cast<const char*>(data), size);
  std::vector<const block*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    const block* current = pending.back();
    pending.pop_back();
    if (current->blockClass == kBlockText && current->text == nullptr) std::abort();
    for (const attribute* attr = current->attrs; attr; attr = attr->next) {
      // The lookup ignores case and returns the first match, so a duplicate name may yield an
      // earlier attribute's value; only null fails.
      if (attr->value == nullptr || HTMLGetAttr(current, attr->name) == nullptr) std::abort();
    }
    // Pushed before the child, so the subtree pops first and the walk keeps document order.
    if (current->next) pending.push_back(current->next);
    if (current->child) pending.push_back(current->child);
  }
  // Null, as after a refused document, is accepted here.
  HTMLFreeTree(root);
  return 0;
}
