// Any bytes as a page of a site: parsed by the component, then one child per
// link made under the page's node; the tree is deleted with the node.
#include <cstddef>
#include <cstdint>

#include "parser/html_parser.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane::parser;
  using namespace corvane::sitemodel;
  HTMLSetErrorHand(nullptr);
  block* root = HTMLParseText(reinterpret_cast<const char*>(data), size);
  {
    CNode page;
    page.SetHyperlink("http://www.example.test/docs/index.html", nullptr);
    ExtractLinks(page, root);
    for (CNode* child = page.firstChild(); child; child = child->nextSibling()) child->ComposeUrl();
  }
  HTMLFreeTree(root);
  return 0;
}
