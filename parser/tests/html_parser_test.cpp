#include "parser/html_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/testsupport/test_support.h"

namespace corvane {
namespace {

struct Seen {
  int line;
  int severity;
  std::string message;
};

std::vector<Seen>* g_seen = nullptr;

int Collect(error* record) {
  g_seen->push_back({record->line, record->severity, record->message ? record->message : ""});
  return 1;
}

// One parse of a file through the component, as Lumetra and Kestrin do it,
// with the diagnostics gathered.
class ParsedFile {
 public:
  explicit ParsedFile(const std::string& path) {
    g_seen = &diagnostics;
    previous_ = HTMLSetErrorHand(Collect);
    std::FILE* file = std::fopen(path.c_str(), "r");
    opened = file != nullptr;
    HTMLParseBegin();
    HTMLParseDo(file);
    root = HTMLParseEnd();
    if (file) std::fclose(file);
    HTMLSetErrorHand(previous_);
    g_seen = nullptr;
  }
  ~ParsedFile() { HTMLFreeTree(root); }

  bool opened = false;
  block* root = nullptr;
  std::vector<Seen> diagnostics;

 private:
  HTMLErrorHandler previous_ = nullptr;
};

std::string Fixture(const char* name) { return (testing::SourceDir() / "parser/tests/fixtures" / name).string(); }

// Blocks in document order, depth first, without recursion.
std::vector<const block*> Flatten(const block* root) {
  std::vector<const block*> out;
  std::vector<const block*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    const block* current = pending.back();
    pending.pop_back();
    out.push_back(current);
    if (current->next) pending.push_back(current->next);
    if (current->child) pending.push_back(current->child);
  }
  return out;
}

[[maybe_unused]] const block* FirstOfType(const block* root, int type) {
  for (const block* b : Flatten(root))
    if (b->blockClass == kBlockElement && b->type == type) return b;
  return nullptr;
}

[[maybe_unused]] std::string TextInside(const block* element) {
  std::string text;
  for (const block* b : Flatten(element->child))
    if (b->blockClass == kBlockText) text += b->text;
  return text;
}

std::string Dump(const block* root) {
  std::string out;
  for (const block* b : Flatten(root)) {
    if (b->blockClass == kBlockText) out += "T(" + std::string(b->text) + ")";
    else out += std::string(b->name) + ":" + std::to_string(b->type) + " ";
  }
  return out;
}

TEST(HtmlParser, ElementsGetTheirTypeNumbersAndTextKeepsTheDocumentsOwnBytes) {
  ParsedFile parsed(Fixture("links.html"));
  ASSERT_TRUE(parsed.opened);
  ASSERT_NE(parsed.root, nullptr);
  EXPECT_EQ(parsed.root->type, kTypeHtml);
  EXPECT_EQ(Dump(parsed.root),
            "html:23 head:21 title:42 T(Corvane)body:5 b:2 T(test)T( page)base:3 h3:17 T(12 March)dl:11 dt:12 "
            "a:0 strong:40 T(News)T( & notes)dd:9 T(An item.)img:25 T( )embed:29 T( )iframe:29 T( )video:29 "
            "T( )audio:29 T( )script:29 form:14 input:26 T( )input:26 p:36 T(caf\xe9 na\xefve)p:36 "
            "T(8-bit: caf\xe9)");
}

}  // namespace
}  // namespace corvane
