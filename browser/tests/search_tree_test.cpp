// Finding nodes: the walk's order and its limits on small hand-built trees,
// the text match, and a search over the example site that examines as it goes.
#include "browser/search_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/tests/demo_site.h"
#include "browser/tree_rows.h"
#include "platform/registry.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"
#include "tools/reg_file.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

namespace fs = std::filesystem;

// Hand-built nodes are examined and answer their checks at once: no local
// file, and the Broken ones are also Not Verified, which is never located again.
constexpr uint32_t kBroken = kFlagBroken | kFlagNotVerified;

CNode& Add(CNode& parent, const std::string& url, const char* title = nullptr, uint32_t flags = 0,
           bool examined = true) {
  auto node = std::make_unique<CNode>();
  node->SetHyperlink(url, &parent);
  node->SetFlags(flags);
  if (title != nullptr) node->SetTitle(title);
  node->SetExamined(examined);
  return parent.AppendChild(std::move(node));
}

// root "Home"
//  a "Alpha Page"          a1 (Broken)   a2 "Second"
//  b "Beta" (Broken)
//  t, a twin of a, whose child t1 "Twin child" repeats a's
//  ext (External)          e1 "Remote"
//  v (Virtual)             v1 "Virtual child"
class SmallTree : public ::testing::Test {
 public:  // the case table names the nodes by member
  void Build(bool remoteChildrenExamined) {
    root_ = std::make_unique<CNode>();
    root_->SetHyperlink("http://localhost/", nullptr);
    root_->SetTitle("Home");
    root_->SetExamined(true);
    top_ = root_.get();
    a_ = &Add(*root_, "http://localhost/a.html", "Alpha Page");
    a1_ = &Add(*a_, "http://localhost/a1.html", nullptr, kBroken);
    a2_ = &Add(*a_, "http://localhost/a2.html", "Second");
    b_ = &Add(*root_, "http://localhost/b.html", "Beta", kBroken);
    t_ = &Add(*root_, "http://localhost/a.html#x");
    t_->SetTwin(a_);
    t1_ = &Add(*t_, "http://localhost/t1.html", "Twin child");
    ext_ = &Add(*root_, "http://example.com/", nullptr, kFlagExternal);
    e1_ = &Add(*ext_, "http://example.com/e1", "Remote", kFlagExternal, remoteChildrenExamined);
    v_ = &Add(*root_, "http://localhost/~stats", nullptr, kFlagVirtual);
    v1_ = &Add(*v_, "http://localhost/v1.html", "Virtual child", 0, remoteChildrenExamined);
  }

  // Searches from the root, or after `from` as Find Next does; records the
  // URLs tested and answers the node found (null when none).
  CNode* Find(const char* text, NodeField field, bool matchCase, uint32_t flags, CNode* from = nullptr) {
    tested_.clear();
    path_.fill(nullptr);
    int depth = 1;
    path_[0] = root_.get();
    if (from != nullptr) depth = PathTo(*from, path_);
    result_ = SearchTree(
        session_, path_, depth, text, field, matchCase, flags, from != nullptr,
        [this](const char* url) {
          tested_.emplace_back(url);
          return false;
        },
        nullptr);
    return result_ > 0 ? path_[static_cast<size_t>(result_ - 1)] : nullptr;
  }

  std::unique_ptr<CNode> root_;
  CNode *top_, *a_, *a1_, *a2_, *b_, *t_, *t1_, *ext_, *e1_, *v_, *v1_;
  SearchPath path_{};
  int result_ = 0;
  std::vector<std::string> tested_;
  Session session_;
};

TEST_F(SmallTree, FindsInPreOrderByTextFlagsAndCase) {
  Build(false);
  struct Case {
    const char* name;
    const char* text;
    NodeField field;
    bool matchCase;
    uint32_t flags;
    CNode* SmallTree::*from;      // null: Find from the root
    CNode* SmallTree::*expected;  // null: not found
  };
  const Case cases[] = {
      {"flags alone find the first Broken node", "", NodeField::Title, false, kFlagBroken, nullptr, &SmallTree::a1_},
      {"a missing string is an empty one", nullptr, NodeField::Title, false, kFlagBroken, nullptr, &SmallTree::a1_},
      {"Find Next after it finds the next one", "", NodeField::Title, false, kFlagBroken, &SmallTree::a1_,
       &SmallTree::b_},
      {"lower case finds capitals", "alpha", NodeField::Title, false, 0, nullptr, &SmallTree::a_},
      {"but not with match case", "alpha", NodeField::Title, true, 0, nullptr, nullptr},
      {"match case finds the exact text", "Alpha", NodeField::Title, true, 0, nullptr, &SmallTree::a_},
      {"a substring in the middle", "ha pa", NodeField::Title, false, 0, nullptr, &SmallTree::a_},
      {"text and flags together", "beta", NodeField::Title, false, kFlagBroken, nullptr, &SmallTree::b_},
      {"text without the flags", "alpha", NodeField::Title, false, kFlagBroken, nullptr, nullptr},
      {"\"/\" in URLs matches the root", "/", NodeField::Url, false, 0, nullptr, &SmallTree::top_},
      {"Find Next goes into the children first", "localhost", NodeField::Url, false, 0, &SmallTree::a_,
       &SmallTree::a1_},
      {"then the siblings of ancestors", "localhost", NodeField::Url, false, 0, &SmallTree::a2_, &SmallTree::b_},
      {"the selected node is never found again", "Beta", NodeField::Title, false, 0, &SmallTree::b_, nullptr},
      {"Find Next from the last node finds nothing", "", NodeField::Title, false, 0, &SmallTree::v_, nullptr},
      {"a twin's children are not searched", "twin", NodeField::Title, false, 0, nullptr, nullptr},
      {"unexamined children of External are not", "remote", NodeField::Title, false, 0, nullptr, nullptr},
      {"unexamined children of Virtual are not", "virtual", NodeField::Title, false, 0, nullptr, nullptr},
      {"hyperlinks as written", "a2.html", NodeField::Hyperlink, false, 0, nullptr, &SmallTree::a2_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNode* found = Find(c.text, c.field, c.matchCase, c.flags, c.from ? this->*c.from : nullptr);
    CNode* expected = c.expected ? this->*c.expected : nullptr;
    EXPECT_EQ(found, expected);
    if (expected == nullptr) {
      EXPECT_EQ(result_, 0);
      continue;
    }
    // The path leads from the root down to the node found.
    ASSERT_GT(result_, 0);
    EXPECT_EQ(path_[0], root_.get());
    for (int d = 1; d < result_; ++d)
      EXPECT_EQ(path_[static_cast<size_t>(d)]->parent(), path_[static_cast<size_t>(d - 1)]);
  }
  // The root matches at once: one node tested.
  EXPECT_EQ(Find("/", NodeField::Url, false, 0), root_.get());
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(tested_.size(), 1u);
}

TEST_F(SmallTree, TestsEveryReachableNodeOnceInPreOrder) {
  for (bool examined : {false, true}) {
    SCOPED_TRACE(examined ? "External and Virtual children examined" : "not examined");
    Build(examined);
    EXPECT_EQ(Find("nowhere", NodeField::Title, false, 0), nullptr);
    std::vector<std::string> expected{"http://localhost/",        "http://localhost/a.html", "http://localhost/a1.html",
                                      "http://localhost/a2.html", "http://localhost/b.html", "http://localhost/a.html",
                                      "http://example.com/"};
    if (examined) expected.push_back("http://example.com/e1");
    expected.push_back("http://localhost/~stats");
    if (examined) expected.push_back("http://localhost/v1.html");
    EXPECT_EQ(tested_, expected);
    if (examined) {
      EXPECT_EQ(Find("remote", NodeField::Title, false, 0), e1_);
      EXPECT_EQ(Find("virtual", NodeField::Title, false, 0), v1_);
    }
  }
}

TEST_F(SmallTree, AFieldOutsideTheFiveAndACancelEndTheSearch) {
  Build(true);
  EXPECT_EQ(SearchTree(
                session_, path_ = {root_.get()}, 1, "Home", static_cast<NodeField>(5), false, 0, false,
                [](const char*) { return false; }, nullptr),
            0);
  EXPECT_EQ(
      SearchTree(session_, path_ = {root_.get()}, 1, "", static_cast<NodeField>(-1), false, 0, false, {}, nullptr), 0);

  int calls = 0;
  path_ = {root_.get()};
  EXPECT_EQ(SearchTree(
                session_, path_, 1, "nowhere", NodeField::Title, false, 0, false,
                [&](const char*) { return ++calls == 3; }, nullptr),
            -1);
  EXPECT_EQ(calls, 3);
}

TEST(SearchDepth, ThePathHoldsAtMost256NodesAndFindNextGoesOnAfterTheDeepestOfThem) {
  // A chain 300 levels deep; the node at level 255 has a following sibling.
  auto root = std::make_unique<CNode>();
  root->SetHyperlink("http://localhost/", nullptr);
  root->SetExamined(true);
  std::vector<CNode*> chain{root.get()};
  for (int level = 1; level < 300; ++level) {
    chain.push_back(&Add(*chain.back(), "http://localhost/" + std::to_string(level) + ".html",
                         ("level " + std::to_string(level)).c_str()));
  }
  CNode& after = Add(*chain[254], "http://localhost/after.html", "after");  // a sibling of level 255
  SearchPath path{};
  Session session_;
  auto find = [&](const char* text, CNode* from) {
    int depth = 1;
    path[0] = root.get();
    if (from != nullptr) depth = PathTo(*from, path);
    const int result = SearchTree(session_, path, depth, text, NodeField::Title, true, 0, from != nullptr, {}, nullptr);
    return std::pair{result, result > 0 ? path[static_cast<size_t>(result - 1)] : nullptr};
  };
  EXPECT_EQ(find("level 255", nullptr), std::pair(256, chain[255]));
  EXPECT_EQ(find("level 256", nullptr).first, 0);  // one level too deep to reach

  SearchPath deep{};
  EXPECT_EQ(PathTo(*chain[299], deep), kMaxSearchDepth);
  EXPECT_EQ(deep[255], chain[255]);
  EXPECT_EQ(find("after", chain[299]), std::pair(256, &after));
  EXPECT_EQ(find("level", chain[299]).first, 0);  // nothing between it and "after" is found again
}

TEST(TextContains, MatchesAsciiLettersWithoutCaseAndNothingElse) {
  struct Case {
    const char* text;
    const char* needle;
    bool matchCase;
    bool expected;
  };
  const Case cases[] = {
      {"Alpha Page", "PAGE", false, true}, {"Alpha Page", "PAGE", true, false},
      {"Alpha Page", "a P", true, true},   {"", "a", false, false},
      {nullptr, "a", false, false},        {nullptr, "", false, true},
      {"abc", "abcd", false, false},       {"\xC4pfel", "\xE4pfel", false, false},  // Latin-1 letters keep their case
      {"xx[Y]", "[y]", false, true},       {"aaab", "aab", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " / " + c.needle);
    EXPECT_EQ(TextContains(c.text, c.needle, c.matchCase), c.expected);
  }
}

// --- the example site, examined by the search itself ---------------------------

class ExampleSiteSearch : public testing::DemoSiteTree {
 protected:
  void TearDown() override {
    root_.reset();
    ClearStopRequest();
    DemoSiteTree::TearDown();
  }
  int Search(const char* text, NodeField field, uint32_t flags) {
    path_ = {root_.get()};
    return SearchTree(
        session_, path_, 1, text, field, false, flags, false, [](const char*) { return false; }, nullptr);
  }

  SearchPath path_{};
};

TEST_F(ExampleSiteSearch, ExaminesWhatItReachesAndFindsTheMissingPageByItsFlag) {
  ASSERT_TRUE(root_->examined());
  ASSERT_NE(root_->firstChild(), nullptr);
  EXPECT_FALSE(root_->firstChild()->examined());
  const int depth = Search(nullptr, NodeField::Hyperlink, kFlagBroken);
  // The first Broken node in pre-order is the missing page as the home page
  // links it, reached again through the guide: index.html is not the same
  // URL text as the root's "/", so it is a page of its own and not a twin.
  std::vector<std::string> links;
  for (int d = 1; d < depth; ++d) links.emplace_back(path_[static_cast<size_t>(d)]->hyperlink());
  EXPECT_EQ(links, (std::vector<std::string>{"about.html", "docs/guide.html", "../index.html", "missing.html"}));
  // Everything before it in pre-order was examined on the way: the first
  // child's own links are there now.
  EXPECT_TRUE(root_->firstChild()->examined());
  int examined = 0;
  for (CNode* c = root_->firstChild(); c != path_[1]; c = c->nextSibling()) examined += c->examined() ? 1 : 0;
  EXPECT_EQ(examined, 2);  // style.css and the logo come before about.html
}

TEST_F(ExampleSiteSearch, APendingStopSkipsOneExaminationAndTheSearchGoesOn) {
  RequestStop();
  const int depth = Search("", NodeField::Hyperlink, kFlagBroken);
  ASSERT_EQ(depth, 5);
  EXPECT_STREQ(path_[4]->hyperlink(), "missing.html");
  // The stop was spent on the first examination, which did not happen.
  EXPECT_FALSE(root_->firstChild()->examined());
  EXPECT_FALSE(PollStopRequest());
}

TEST_F(ExampleSiteSearch, AStringNoNodeHoldsWalksTheWholeSiteAndFindsNothing) {
  EXPECT_EQ(Search("no node holds this", NodeField::Title, 0), 0);
  EXPECT_EQ(Search("demo site", NodeField::Title, 0), 1);  // "Corvane Demo Site"
}

TEST_F(ExampleSiteSearch, ShowingThePathStopsWhereAPageOnItChangedMeanwhile) {
  // root > about.html > docs/guide.html > ../index.html
  ASSERT_EQ(Search("../index.html", NodeField::Hyperlink, 0), 4);
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "the guide changed" : "nothing changed");
    path_ = {root_.get()};
    ASSERT_EQ(SearchTree(session_, path_, 1, "../index.html", NodeField::Hyperlink, true, 0, false, {}, nullptr), 4);
    if (changed) {
      // Newer on disk: showing the about page's links examines the guide
      // again, which replaces its links, the path's last node among them.
      const fs::path guide = site_ / "docs" / "guide.html";
      fs::last_write_time(guide, fs::last_write_time(guide) + std::chrono::seconds(30));
    }
    TreeRowList rows;
    rows.ShowRoot(session_, *root_);
    const int intact = rows.ExpandPath(path_.data(), 4);
    EXPECT_EQ(intact, changed ? 3 : 4);
    if (!changed) {
      EXPECT_TRUE(rows.SelectNode(*path_[3]));
    }
  }
}

// Pages large enough to be read ahead of the search, each linking the next
// two (one of them at a place in it), a missing page and a picture; the
// last one holds the word searched for.
class LargePagesSearch : public testing::DemoSiteTree {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DemoSiteTree::SetUp());
    const std::string padding(12 * 1024, 'x');
    for (int i = 0; i < kPages; ++i) {
      std::string page = "<html><head><title>Page " + std::to_string(i) + (i + 1 == kPages ? " needle" : "") +
                         "</title></head><body><p>" + padding + "</p>";
      for (int next : {i + 1, i + 2}) {
        if (next < kPages) page += "<a href=\"p" + std::to_string(next) + ".html#s\">on</a>";
        if (next < kPages) page += "<a href=\"p" + std::to_string(next) + ".html\">on</a>";
      }
      page += "<a href=\"gone.html\">gone</a><img src=\"../logo.gif\"></body></html>";
      dir_.Write("site/big/p" + std::to_string(i) + ".html", page);
    }
  }

  std::unique_ptr<CNode> NewTree() { return CreateRoot(session_, std::string("http://localhost/big/p0.html")); }

  // Every node of the tree, in pre-order, with what an examination gives it.
  static std::vector<std::string> Dump(const CNode& root) {
    std::vector<std::string> rows;
    std::vector<std::pair<const CNode*, int>> stack = {{&root, 0}};
    while (!stack.empty()) {
      auto [node, depth] = stack.back();
      stack.pop_back();
      int children = 0;
      for (const CNode* c = node->firstChild(); c != nullptr; c = c->nextSibling()) ++children;
      rows.push_back(
          std::string(static_cast<size_t>(depth), ' ') + node->url() + " flags=" + std::to_string(node->flags()) +
          " kind=" + std::to_string(static_cast<int>(node->kind())) +
          " title=" + (node->title() != nullptr ? node->title() : "") + " children=" + std::to_string(children) +
          (node->examined() ? " examined" : "") + (node->twin() != nullptr ? " twin" : ""));
      std::vector<const CNode*> kids;
      for (const CNode* c = node->firstChild(); c != nullptr; c = c->nextSibling()) kids.push_back(c);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, depth + 1);
    }
    return rows;
  }

  // The search as written: each node examined in place when the walk
  // reaches it, nothing read ahead.
  int WrittenSearch(CNode& root, const char* text, std::vector<std::string>& tested) {
    SearchPath path{};
    path[0] = &root;
    int depth = 1;
    while (depth > 0) {
      CNode* node = path[static_cast<size_t>(depth - 1)];
      MakeCurrent(session_, *node);
      tested.emplace_back(node->url());
      if (TextContains(node->title(), text, false)) return depth;
      CNode* child = depth < kMaxSearchDepth && node->twin() == nullptr ? node->firstChild() : nullptr;
      const bool remote = node->HasFlag(kFlagExternal) || node->HasFlag(kFlagVirtual);
      if (child != nullptr && (child->examined() || !remote)) {
        path[static_cast<size_t>(depth++)] = child;
        continue;
      }
      while (depth > 0) {
        if (CNode* next = path[static_cast<size_t>(depth - 1)]->nextSibling()) {
          path[static_cast<size_t>(depth - 1)] = next;
          break;
        }
        --depth;
      }
    }
    return 0;
  }

  static constexpr int kPages = 12;
};

TEST_F(LargePagesSearch, ReadingAheadExaminesAndFindsExactlyAsTheWalkInPlace) {
  for (const char* text : {"needle", "no page holds this"}) {
    SCOPED_TRACE(text);
    std::unique_ptr<CNode> written = NewTree();
    std::vector<std::string> writtenTested;
    const int writtenDepth = WrittenSearch(*written, text, writtenTested);

    std::unique_ptr<CNode> ahead = NewTree();
    std::vector<std::string> tested;
    SearchPath path{};
    path[0] = ahead.get();
    const int depth = SearchTree(
        session_, path, 1, text, NodeField::Title, false, 0, false,
        [&](const char* url) {
          tested.emplace_back(url);
          return false;
        },
        nullptr);
    EXPECT_EQ(depth, writtenDepth);
    EXPECT_EQ(tested, writtenTested);
    EXPECT_EQ(Dump(*ahead), Dump(*written));
    EXPECT_GE(tested.size(), static_cast<size_t>(kPages));  // every page was reached
  }
}

}  // namespace
}  // namespace corvane::browser
