// The rows of a tree window without a window: drawing steps against the
// geometry, and the row operations on small trees and on the example site.
#include "browser/tree_rows.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "browser/row_drawing.h"
#include "browser/search_tree.h"
#include "browser/tests/demo_site.h"
#include "browser/tests/hand_built_tree.h"
#include "browser/tests/tree_rows_reference.h"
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
using namespace row_geometry;
using testing::Kid;

// --- drawing steps -----------------------------------------------------------

struct IconAt {
  // An icon and the point it was drawn at. The defaulted comparison lets a test compare whole
  // vectors, and so the drawing order as well.
  RowIcon icon;
  int x, y;
  bool operator==(const IconAt&) const = default;
};
struct Line {
  int x1, y1, x2, y2;
  bool operator==(const Line&) const = default;
};

// Records what a row drew; every character is 6 pixels wide.
class RecordingSurface : public RowSurface {
 public:
  // A fixed width makes the expected rectangles plain arithmetic: "home" is 4 * 6 = 24 pixels.
  int TextWidth(std::string_view text) override { return 6 * static_cast<int>(text.size()); }
  void FillTextBackground(const RowRect& rect, TextColours colours) override {
    fill = rect;
    highlighted = colours == TextColours::Highlight;
  }
  void DrawText(RowPoint origin, std::string_view t, TextColours) override {
    textAt = origin;
    text = std::string(t);
  }
  // Icons and lines are appended in the order drawn. The kind icon comes first, so icons.back() is
  // the glyph on a row that has one and no status icons.
  void DrawIcon(RowIcon icon, RowPoint p) override { icons.push_back({icon, p.x, p.y}); }
  void DrawDottedLine(RowPoint a, RowPoint b) override { lines.push_back({a.x, a.y, b.x, b.y}); }
  void DrawFocusRect(const RowRect& rect) override { focus = rect; }

  // Both rectangles start at zero, so a right edge of 0 after drawing means that no frame was
  // drawn.
  RowRect fill{}, focus{};
  bool highlighted = false;
  RowPoint textAt{};
  std::string text;
  std::vector<IconAt> icons;
  std::vector<Line> lines;
};

// A root for trees built by hand. It counts as examined from the start, since its children are
// added by the test and not read from a page.
std::unique_ptr<CNode> Root(const std::string& label = "root") {
  auto root = std::make_unique<CNode>();
  root->SetLabel(label);
  root->SetKind(NodeKind::Html);
  root->SetExamined(true);
  return root;
}

class RowDrawing : public ::testing::Test {
 protected:
  RowDrawing() { list_.SetViewMode(NodeField::Label); }
  RecordingSurface Draw(const TreeRow& row, int top = 40, bool selected = false) {
    RecordingSurface s;
    DrawRow(row, s, {{0, top, 400, top + kRowHeight}, RowDrawAction::Entire, selected, false});
    return s;
  }
  // Declared before the list: the list lets go of its nodes as it ends.
  std::unique_ptr<CNode> root_;
  TreeRowList list_;
  Session session_;
};

TEST_F(RowDrawing, RootWithoutChildrenHasOnlyTheHorizontalConnector) {
  root_ = Root("home");
  TreeRow* row = list_.ShowRoot(session_, *root_);
  RecordingSurface s = Draw(*row, 0);
  // x0 = 20: the connector runs from 10 to 20 at mid height, nothing else.
  EXPECT_EQ(s.lines, (std::vector<Line>{{10, 10, 20, 10}}));
  EXPECT_EQ(s.icons, (std::vector<IconAt>{{RowIcon::Html, 22, 1}}));
  EXPECT_EQ(s.text, "home");
  EXPECT_EQ(s.textAt.x, 42);
  EXPECT_EQ(s.textAt.y, 2);
  EXPECT_EQ(s.fill.left, 40);
  EXPECT_EQ(s.fill.right, 40 + 24 + 4);
}

TEST_F(RowDrawing, ConnectorsOfLastChildrenAndOfChildrenWithSiblings) {
  root_ = Root();
  CNode& first = Kid(*root_, "a");
  Kid(first, "a1");
  Kid(*root_, "b");
  list_.ExpandRow(*list_.ShowRoot(session_, *root_));
  list_.ExpandRow(*list_.RowOf(first));
  ASSERT_EQ(list_.size(), 4);  // root, a, a1, b
  const int T = 40;
  struct Case {
    int item;
    std::vector<Line> lines;
    std::vector<IconAt> icons;
  };
  const std::vector<Case> cases = {
      // "a" has a following sibling: its line goes to the bottom; expanded, so the collapse glyph.
      {1,
       {{30, T, 30, T + 20}, {30, T + 10, 40, T + 10}},
       {{RowIcon::Html, 42, T + 1}, {RowIcon::Collapse, 26, T + 6}}},
      // "a1", the last child at level 2, below a level-1 line that continues.
      {2, {{30, T, 30, T + 20}, {50, T, 50, T + 10}, {50, T + 10, 60, T + 10}}, {{RowIcon::Html, 62, T + 1}}},
      // "b", the last child: its line stops at mid height.
      {3, {{30, T, 30, T + 10}, {30, T + 10, 40, T + 10}}, {{RowIcon::Html, 42, T + 1}}},
  };
  for (const Case& c : cases) {
    RecordingSurface s = Draw(*list_.at(c.item), T);
    EXPECT_EQ(s.lines, c.lines) << "item " << c.item;
    EXPECT_EQ(s.icons, c.icons) << "item " << c.item;
  }
  // The root, expanded: the collapse glyph at (x0 - 14, T + 6) = (6, T + 6).
  RecordingSurface s = Draw(*list_.at(0), T);
  EXPECT_EQ(s.icons.back(), (IconAt{RowIcon::Collapse, 6, T + 6}));
}

TEST_F(RowDrawing, StatusIconsFollowTheTextAtSixteenPixelSteps) {
  struct Case {
    uint32_t flags;
    NodeKind kind;
    RowIcon kindIcon;
    std::vector<RowIcon> status;
  };
  const std::vector<Case> cases = {
      {kFlagNotVerified | kFlagBroken, NodeKind::Html, RowIcon::Html, {RowIcon::NotVer}},
      {kFlagExternal | kFlagVirtual | kFlagMapped | kFlagBroken | kFlagInlined,
       NodeKind::Image,
       RowIcon::Gif,
       {RowIcon::External, RowIcon::Virtual, RowIcon::IsMap, RowIcon::Broken, RowIcon::Inlined}},
      {0, NodeKind::Postscript, RowIcon::Unknown, {}},
      {kFlagInlined, NodeKind::HtmlDir, RowIcon::Directory, {RowIcon::Inlined}},
      {0, static_cast<NodeKind>(42), RowIcon::Unknown, {}},
      {0, NodeKind::CycleAll, RowIcon::CycleAE, {}},
  };
  for (const Case& c : cases) {
    auto root = Root("abc");  // 18 pixels of text: the rectangle ends at 40 + 18 + 4
    root->ClearFlags(~0u);
    root->AddFlags(c.flags);
    root->SetKind(c.kind);
    TreeRowList list;
    list.SetViewMode(NodeField::Label);
    RecordingSurface s = Draw(*list.ShowRoot(session_, *root), 0);
    std::vector<IconAt> expected{{c.kindIcon, 22, 1}};
    for (size_t i = 0; i < c.status.size(); ++i)
      expected.push_back({c.status[i], 62 + 2 + 16 * static_cast<int>(i), 1});
    EXPECT_EQ(s.icons, expected) << std::hex << c.flags;
  }
}

TEST_F(RowDrawing, SelectedRowsHighlightTheirTextAndFocusFramesIt) {
  root_ = Root("x");
  TreeRow* row = list_.ShowRoot(session_, *root_);
  RecordingSurface plain = Draw(*row, 0, false);
  EXPECT_FALSE(plain.highlighted);
  EXPECT_EQ(plain.focus.right, 0);
  RecordingSurface chosen;
  const RowDrawResult r = DrawRow(*row, chosen, {{0, 0, 400, 20}, RowDrawAction::Entire, true, true});
  EXPECT_TRUE(chosen.highlighted);
  EXPECT_EQ(chosen.focus.left, 40);
  EXPECT_EQ(chosen.focus.right, 50);
  EXPECT_EQ(r.glyph.left, 6);
  EXPECT_EQ(r.glyph.top, 6);
  EXPECT_EQ(r.glyph.right, 15);
  EXPECT_EQ(r.glyph.bottom, 15);
  // A focus change draws the frame and the glyph only, not the text again.
  RecordingSurface focus;
  DrawRow(*row, focus, {{0, 0, 400, 20}, RowDrawAction::Focus, true, true});
  EXPECT_TRUE(focus.text.empty());
  EXPECT_EQ(focus.focus.left, 40);
}

TEST_F(RowDrawing, ConnectorsBelowLevelFifteenComeFromTheAncestors) {
  // A chain of 20 levels where every node at an even level has a following
  // sibling: the deepest row must draw a line at exactly those levels.
  root_ = Root();
  CNode* node = root_.get();
  std::vector<CNode*> chain{node};
  for (int level = 1; level <= 20; ++level) {
    CNode& next = Kid(*node, "n" + std::to_string(level));
    if (level % 2 == 0) Kid(*node, "sibling" + std::to_string(level));
    chain.push_back(&next);
    node = &next;
  }
  list_.ShowRoot(session_, *root_);
  list_.ExpandPath(chain.data(), static_cast<int>(chain.size()));
  TreeRow* deepest = list_.RowOf(*chain.back());
  ASSERT_NE(deepest, nullptr);
  ASSERT_TRUE(deepest->inList);
  ASSERT_EQ(deepest->level, 20);
  RecordingSurface s = Draw(*deepest, 0);
  std::vector<int> xs;
  for (const Line& l : s.lines) {
    if (l.x1 == l.x2 && l.y2 == 20 && l.x1 != X0(0, 20) - 10) xs.push_back(l.x1);
  }
  std::vector<int> expected;
  for (int level = 19; level >= 2; --level) {
    if (level % 2 == 0) expected.push_back(ConnectorX(0, level));
  }
  EXPECT_EQ(xs, expected);
}

// --- the row operations on small trees ------------------------------------------

std::vector<std::string> Texts(const TreeRowList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.size(); ++i) out.push_back(std::string(list.at(i)->level, ' ') + list.at(i)->text());
  return out;
}

class Rows : public ::testing::Test {
 protected:
  Rows() {
    list_.SetViewMode(NodeField::Label);
    root_ = Root();
    CNode& a = Kid(*root_, "a");
    Kid(a, "a1");
    Kid(a, "a2");
    Kid(*root_, "b", kFlagBroken);
    Kid(*root_, "c");
  }
  ~Rows() override { SetEventDispatcher(previousDispatcher_); }
  CNode& Child(int i) {
    CNode* c = root_->firstChild();
    while (i-- > 0) c = c->nextSibling();
    return *c;
  }
  std::unique_ptr<CNode> root_;
  TreeRowList list_;
  EventDispatcher previousDispatcher_ = SetEventDispatcher({});
  Session session_;
};

TEST_F(Rows, ExpandShowsChildrenInOrderAndCollapseTakesThemOut) {
  TreeRow* root = list_.ShowRoot(session_, *root_);
  EXPECT_EQ(list_.selected(), root);
  EXPECT_TRUE(root->expandable);
  EXPECT_EQ(root->siblingMark, SiblingMark::Root);
  ASSERT_TRUE(list_.ExpandRow(*root));
  EXPECT_EQ(Texts(list_), (std::vector<std::string>{"root", " a", " b", " c"}));
  EXPECT_TRUE(root->expanded);
  EXPECT_FALSE(root->expandable);
  TreeRow* a = list_.RowOf(Child(0));
  EXPECT_EQ(a->siblingMark, SiblingMark::HasNext);
  EXPECT_EQ(a->connectorMask, 0b10);
  EXPECT_EQ(list_.RowOf(Child(2))->siblingMark, SiblingMark::Last);
  EXPECT_EQ(list_.RowOf(Child(2))->connectorMask, 0);

  ASSERT_TRUE(list_.ExpandRow(*a));
  EXPECT_EQ(Texts(list_), (std::vector<std::string>{"root", " a", "  a1", "  a2", " b", " c"}));
  TreeRow* a1 = list_.RowOf(*Child(0).firstChild());
  EXPECT_EQ(a1->level, 2);
  EXPECT_EQ(a1->connectorMask, 0b110);
  EXPECT_EQ(list_.RowOf(*Child(0).lastChild())->connectorMask, 0b10);

  list_.Select(2);  // a1
  list_.CollapseRow(*root);
  EXPECT_EQ(Texts(list_), (std::vector<std::string>{"root"}));
  EXPECT_EQ(list_.selected(), nullptr);  // the selected row went with its parent
  EXPECT_TRUE(root->expandable);
  EXPECT_FALSE(a->expanded);  // everything below is collapsed too
  EXPECT_TRUE(a->expandable);

  // Shown again: the same rows, reused.
  ASSERT_TRUE(list_.ExpandRow(*root));
  EXPECT_EQ(list_.RowOf(Child(0)), a);
  EXPECT_EQ(Texts(list_), (std::vector<std::string>{"root", " a", " b", " c"}));
}

TEST_F(Rows, AStopHalfWayLeavesTheRowCollapsedAndBusyOnlyWhileItRuns) {
  TreeRow* root = list_.ShowRoot(session_, *root_);
  int polls = 0;
  bool busySeen = false, heldOff = false;
  SetEventDispatcher([&] {
    busySeen = App().busy;
    heldOff = TreeWorkScope::Running();
    if (++polls == 2) RequestStop();
  });
  RequestStop();  // a stop left over from before is cleared first
  EXPECT_FALSE(list_.ExpandRow(*root));
  EXPECT_GE(polls, 2);
  EXPECT_TRUE(busySeen);
  EXPECT_TRUE(heldOff);
  EXPECT_FALSE(App().busy);
  EXPECT_FALSE(TreeWorkScope::Running());
  EXPECT_EQ(list_.size(), 1);
  EXPECT_TRUE(root->expandable);
  EXPECT_FALSE(root->expanded);
  RecordingSurface s;
  DrawRow(*root, s, {{0, 0, 400, 20}, RowDrawAction::Entire, false, false});
  EXPECT_EQ(s.icons.back().icon, RowIcon::Expand);
}

TEST_F(Rows, ViewModesRelabelEveryRowAndMissingTextsShowNone) {
  Child(0).SetTitle("Page A");
  TreeRow* root = list_.ShowRoot(session_, *root_);
  list_.ExpandRow(*root);
  list_.SetViewMode(NodeField::Title);
  EXPECT_EQ(Texts(list_), (std::vector<std::string>{"[none]", " Page A", " [none]", " [none]"}));
  list_.SetViewMode(NodeField::Label);
  EXPECT_EQ(Texts(list_)[1], " a");
}

TEST_F(Rows, ExpandPathGivesTheTargetARowAndSelectNodeFindsIt) {
  list_.ShowRoot(session_, *root_);
  CNode* path[] = {root_.get(), &Child(0), Child(0).lastChild()};
  EXPECT_FALSE(list_.SelectNode(*path[2]));  // no row yet
  list_.ExpandPath(path, 3);
  EXPECT_EQ(Texts(list_), (std::vector<std::string>{"root", " a", "  a1", "  a2", " b", " c"}));
  ASSERT_TRUE(list_.SelectNode(*path[2]));
  EXPECT_EQ(list_.SelectedIndex(), 3);
  // Already expanded rows are left as they are.
  list_.ExpandPath(path, 3);
  EXPECT_EQ(list_.size(), 6);
}

// Each list keeps its own rows of the nodes it showed: a second list on the
// same nodes, its operations and its end leave the first one's as they were.
TEST_F(Rows, TwoListsOnOneTreeKeepRowsOfTheirOwn) {
  list_.ExpandRow(*list_.ShowRoot(session_, *root_));
  list_.ExpandRow(*list_.RowOf(Child(0)));
  TreeRow* a1 = list_.RowOf(*Child(0).firstChild());
  ASSERT_NE(a1, nullptr);
  {
    TreeRowList other;
    EXPECT_EQ(other.RowOf(*root_), nullptr);
    other.ExpandRow(*other.ShowRoot(session_, *root_));
    EXPECT_NE(other.RowOf(Child(0)), list_.RowOf(Child(0)));
    EXPECT_EQ(other.RowOf(*Child(0).firstChild()), nullptr);  // not expanded there
    other.CollapseRow(*other.RowOf(*root_));
    other.BeforeNodeExamined(Child(0));
  }
  EXPECT_EQ(Texts(list_), (std::vector<std::string>{"root", " a", "  a1", "  a2", " b", " c"}));
  EXPECT_EQ(list_.RowOf(*Child(0).firstChild()), a1);
  EXPECT_TRUE(list_.RowOf(Child(0))->expanded);

  // Rows of collapsed nodes stay with them, and are taken back before their
  // parent is examined again, which replaces the nodes.
  list_.CollapseRow(*list_.RowOf(*root_));
  EXPECT_EQ(list_.RowOf(*Child(0).firstChild()), a1);
  list_.BeforeNodeExamined(Child(0));
  EXPECT_EQ(list_.RowOf(*Child(0).firstChild()), nullptr);
  EXPECT_EQ(list_.RowOf(*Child(0).lastChild()), nullptr);
  EXPECT_NE(list_.RowOf(Child(0)), nullptr);
}

// The list's table from node to row finds what a plain map finds, through
// growth and through deletions that close up the runs of slots behind them.
TEST(RowsByNode, AgreesWithAPlainMapThroughGrowthAndDeletion) {
  struct Row {
    const void* node = nullptr;
  };
  std::mt19937 random(7);
  std::vector<char> nodes(4000);  // their addresses are the keys
  std::deque<Row> rows;
  RowsByNode<Row> index(rows);
  std::map<const void*, uint32_t> plain;
  for (int step = 0; step < 60000; ++step) {
    const void* node = &nodes[random() % nodes.size()];
    const auto found = plain.find(node);
    if (found == plain.end() && random() % 3 != 0) {
      rows.push_back(Row{node});
      index.Insert(static_cast<uint32_t>(rows.size() - 1));
      plain[node] = static_cast<uint32_t>(rows.size() - 1);
    } else if (found != plain.end() && random() % 2 == 0) {
      index.Erase(node);
      rows[found->second].node = nullptr;
      plain.erase(found);
    }
    const void* probe = &nodes[random() % nodes.size()];
    const auto expected = plain.find(probe);
    ASSERT_EQ(index.Find(probe), expected == plain.end() ? nullptr : &rows[expected->second]) << "step " << step;
    ASSERT_EQ(index.size(), plain.size());
  }
  EXPECT_GT(plain.size(), 1000u);
  for (const auto& [node, number] : plain) EXPECT_EQ(index.Find(node), &rows[number]);
}

// The fast collapse and the one the rows were first written with agree on
// random trees expanded and collapsed at random.
TEST(RowCollapse, FastAndWrittenFormsAgree) {
  std::mt19937 random(7);
  Session session_;
  for (int round = 0; round < 30; ++round) {
    auto build = [&](std::mt19937 r) {
      auto root = Root();
      std::vector<CNode*> nodes{root.get()};
      for (int i = 0; i < 60; ++i) {
        CNode* parent = nodes[r() % nodes.size()];
        nodes.push_back(&Kid(*parent, "n" + std::to_string(i)));
      }
      return std::make_pair(std::move(root), nodes);
    };
    const unsigned seed = random();
    auto [fastRoot, fastNodes] = build(std::mt19937(seed));
    auto [walkRoot, walkNodes] = build(std::mt19937(seed));
    TreeRowList fast, walk;
    fast.ShowRoot(session_, *fastRoot);
    walk.ShowRoot(session_, *walkRoot);
    std::mt19937 steps(seed);
    for (int step = 0; step < 40; ++step) {
      const size_t i = steps() % fastNodes.size();
      TreeRow* f = fast.RowOf(*fastNodes[i]);
      TreeRow* w = walk.RowOf(*walkNodes[i]);
      ASSERT_EQ(f == nullptr, w == nullptr);
      if (f == nullptr || !f->inList) continue;
      if (f->expanded) {
        fast.CollapseRow(*f);
        testing::TreeRowListReference::CollapseRowByWalk(walk, *w);
      } else if (f->expandable) {
        fast.ExpandRow(*f);
        walk.ExpandRow(*w);
      }
      ASSERT_EQ(Texts(fast), Texts(walk));
      for (size_t k = 0; k < fastNodes.size(); ++k) {
        const TreeRow* a = fast.RowOf(*fastNodes[k]);
        const TreeRow* b = walk.RowOf(*walkNodes[k]);
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a == nullptr) continue;
        ASSERT_EQ(a->expanded, b->expanded) << k;
        ASSERT_EQ(a->expandable, b->expandable) << k;
        ASSERT_EQ(a->inList, b->inList) << k;
      }
    }
  }
}

// --- the example site ----------------------------------------------------------

class ExampleSite : public testing::DemoSiteTree {
 protected:
  // The list clears the row pointers in its nodes as it ends, so it has to go before the base
  // class takes the site down.
  void TearDown() override {
    list_.reset();
    DemoSiteTree::TearDown();
  }
  // Writes a file and sets its time to 5 seconds after the old one, or after now for a new file.
  // Two writes close together could otherwise leave the time unchanged, and the page would not
  // look newer. The stream is a temporary, closed at the end of its statement, so its writing
  // can't alter the time set afterwards.
  void Touch(const std::string& name, const std::string& bytes) {
    const fs::path path = site_ / name;
    const auto before = fs::exists(path) ? fs::last_write_time(path) : fs::file_time_type::clock::now();
    std::ofstream(path, std::ios::binary) << bytes;
    fs::last_write_time(path, before + std::chrono::seconds(5));
  }

  std::unique_ptr<TreeRowList> list_ = std::make_unique<TreeRowList>();
};

TEST_F(ExampleSite, TheHomePageShowsItsLinksWithTheirKindsAndStates) {
  ASSERT_TRUE(root_->examined());
  TreeRow* root = list_->ShowRoot(session_, *root_);
  ASSERT_TRUE(list_->ExpandRow(*root));
  std::vector<std::string> texts;
  const TreeRow* missing = nullptr;
  const TreeRow* mail = nullptr;
  for (int i = 1; i < list_->size(); ++i) {
    texts.emplace_back(list_->at(i)->text());
    if (texts.back() == "missing.html") missing = list_->at(i);
    if (texts.back().starts_with("mailto:")) mail = list_->at(i);
  }
  EXPECT_EQ(texts.front(), "style.css");
  ASSERT_NE(missing, nullptr);
  ASSERT_NE(mail, nullptr);
  RowIcon icons[kMaxStatusIcons];
  ASSERT_EQ(StatusIcons(missing->node->flags(), icons), 1);
  EXPECT_EQ(icons[0], RowIcon::Broken);
  EXPECT_EQ(mail->kindIcon, RowIcon::MailTo);
}

TEST_F(ExampleSite, RefreshReexaminesAChangedPageAndShowsItsNewLinks) {
  TreeRow* root = list_->ShowRoot(session_, *root_);
  ASSERT_TRUE(list_->ExpandRow(*root));
  CNode* about = nullptr;
  for (CNode* c = root_->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (std::string(c->hyperlink()) == "about.html") about = c;
  }
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(list_->RowOf(*about)->expandable);
  ASSERT_TRUE(list_->ExpandRow(*list_->RowOf(*about)));
  const int before = list_->size();
  const int aboutChildren = [&] {
    int n = 0;
    for (CNode* c = about->firstChild(); c != nullptr; c = c->nextSibling()) ++n;
    return n;
  }();

  Touch("about.html", "<html><title>About</title><a href=\"index.html\">home</a><a href=\"new.html\">new</a></html>");
  std::vector<std::string> statuses;
  StatusSink previous = std::exchange(session_.statusSink, [&](std::string_view t) { statuses.emplace_back(t); });
  list_->RefreshTree();
  session_.statusSink = previous;

  EXPECT_TRUE(list_->drawing());
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Corvane Lumetra");
  ASSERT_NE(list_->RowOf(*about), nullptr);
  EXPECT_TRUE(list_->RowOf(*about)->expanded);  // re-expanded with its new children
  EXPECT_EQ(list_->size(), before - aboutChildren + 2);
  const int at = list_->IndexOf(list_->RowOf(*about));
  EXPECT_STREQ(list_->at(at + 1)->text(), "index.html");
  EXPECT_STREQ(list_->at(at + 2)->text(), "new.html");
  EXPECT_EQ(list_->at(at + 2)->siblingMark, SiblingMark::Last);
  // Nothing changed elsewhere: a second refresh parses nothing.
  int parsed = 0;
  previous =
      std::exchange(session_.statusSink, [&](std::string_view t) { parsed += t.starts_with("Parsing ") ? 1 : 0; });
  list_->RefreshTree();
  session_.statusSink = previous;
  EXPECT_EQ(parsed, 0);
}

// Every shown row and what its node was mapped to, one line each.
std::vector<std::string> RowsAndMappings(const TreeRowList& list) {
  // A node may have no local file or type, and a std::string must not be built from a null
  // pointer.
  auto text = [](const char* t) { return t != nullptr ? std::string(t) : std::string("(null)"); };
  std::vector<std::string> out;
  for (int i = 0; i < list.size(); ++i) {
    const TreeRow& row = *list.at(i);
    const CNode& node = *row.node;
    out.push_back(std::to_string(row.level) + " " + std::to_string(row.connectorMask) + " " +
                  std::to_string(static_cast<int>(row.siblingMark)) + " " + std::to_string(row.expandable) +
                  std::to_string(row.expanded) + " " + std::to_string(static_cast<int>(row.kindIcon)) + " " +
                  text(row.text()) + " | " + text(node.localFile()) + " " + text(node.mimeType()) + " " +
                  std::to_string(node.flags()) + " " + std::to_string(static_cast<int>(node.kind())) + " " +
                  std::to_string(node.fileStatus().size) + " " + std::to_string(node.fileStatus().modified));
  }
  return out;
}

// The site links back to its home page: three levels, not the endless tree.
void ExpandThreeLevels(TreeRowList& list) {
  // The size is read again on each pass, so rows added by an expansion are visited by the same
  // loop. Rows at levels 0 to 2 are expanded, which shows nodes down to level 3.
  for (int i = 0; i < list.size(); ++i) {
    if (list.at(i)->level < 3 && list.at(i)->expandable && !list.at(i)->expanded) list.ExpandRow(*list.at(i));
  }
}

TEST_F(ExampleSite, RefreshFromOneSnapshotAgreesWithOneReadPerLookup) {
  std::unique_ptr<CNode> otherRoot = CreateRoot(session_, std::nullopt);
  TreeRowList& snapshotRows = *list_;
  TreeRowList lookupRows;
  snapshotRows.ShowRoot(session_, *root_);
  lookupRows.ShowRoot(session_, *otherRoot);
  ExpandThreeLevels(snapshotRows);
  ExpandThreeLevels(lookupRows);
  ASSERT_GT(snapshotRows.size(), 10);
  ASSERT_EQ(RowsAndMappings(snapshotRows), RowsAndMappings(lookupRows));

  // The first refresh examines the shown leaves; it settles the tree.
  snapshotRows.RefreshTree();
  testing::TreeRowListReference::RefreshTreeLookupByLookup(lookupRows);
  ASSERT_EQ(RowsAndMappings(snapshotRows), RowsAndMappings(lookupRows));

  // Both refreshes meet the same changes: nothing, then a changed page, a
  // removed file and a page that now comes from another folder (the store
  // changed between two refreshes).
  const std::vector<std::function<void()>> changes = {
      [] {},
      [&] {
        Touch("about.html", "<html><a href=\"index.html\">home</a><a href=\"new.html\">new</a></html>");
        fs::remove(site_ / "style.css");
      },
      [&] {
        fs::create_directories(dir_ / "elsewhere");
        fs::copy(site_ / "docs", dir_ / "elsewhere" / "docs", fs::copy_options::recursive);
        std::ofstream(dir_ / "elsewhere" / "docs" / "guide.html") << "<html><a href=\"../news.txt\">n</a></html>";
        reg::RegKey docMap;
        ASSERT_EQ(reg::RegOpenKey(App().registry.serverKey, "DocMap", reg::Access::Full, docMap), reg::kSuccess);
        ASSERT_EQ(reg::SetString(docMap, "/docs/", (dir_ / "elsewhere" / "docs").string() + "/"), reg::kSuccess);
      },
  };
  for (size_t round = 0; round < changes.size(); ++round) {
    const std::vector<std::string> before = RowsAndMappings(snapshotRows);
    changes[round]();
    snapshotRows.RefreshTree();
    testing::TreeRowListReference::RefreshTreeLookupByLookup(lookupRows);
    EXPECT_EQ(RowsAndMappings(snapshotRows), RowsAndMappings(lookupRows)) << "round " << round;
    EXPECT_EQ(RowsAndMappings(snapshotRows) == before, round == 0) << "round " << round;
  }
  // The last refresh read the new mapping, not one held from an earlier refresh.
  bool mappedElsewhere = false;
  for (int i = 0; i < snapshotRows.size(); ++i) {
    const char* local = snapshotRows.at(i)->node->localFile();
    if (local != nullptr && std::string_view(local).find("/elsewhere/docs/") != std::string_view::npos)
      mappedElsewhere = true;
  }
  EXPECT_TRUE(mappedElsewhere);
}

}  // namespace
}  // namespace corvane::browser

namespace corvane::browser {
namespace {

// A page whose BASE points elsewhere is read from its own file and stays
// sound when it is checked again (by a refresh, or a search), read again or
// not: the BASE changes its URL text and how its links resolve, never its
// state. A copy of it (a new window) starts from where the page is.
TEST_F(ExampleSite, APageWithABaseElementStaysSoundWhenCheckedAgain) {
  const std::string page =
      "<html><head><base href=\"http://localhost/other/\"><title>x</title></head>"
      "<body><a href=\"y.html\">y</a></body></html>";
  std::ofstream(site_ / "docs/x.html", std::ios::binary) << page;
  std::unique_ptr<CNode> root = CreateRoot(session_, std::string("http://localhost/docs/x.html"));
  ASSERT_TRUE(root->examined());
  auto expectSound = [&](const char* when) {
    EXPECT_FALSE(root->HasFlag(kFlagBroken)) << when;
    EXPECT_STREQ(root->url(), "http://localhost/other/x.html") << when;
    ASSERT_NE(root->firstChild(), nullptr) << when;
    EXPECT_STREQ(root->firstChild()->url(), "http://localhost/other/y.html") << when << ": links resolve by the BASE";
  };
  expectSound("read");
  EXPECT_STREQ(root->CopyNode()->url(), "http://localhost/docs/x.html");

  TreeRow* row = list_->ShowRoot(session_, *root);
  ASSERT_TRUE(list_->ExpandRow(*row));
  list_->RefreshTree();
  expectSound("refreshed, unchanged");
  Touch("docs/x.html", page);
  list_->RefreshTree();
  expectSound("refreshed, read again");

  // Broken alone: the search passes the page and stops at its broken link.
  SearchPath path{};
  path[0] = root.get();
  const int depth = SearchTree(
      session_, path, 1, nullptr, NodeField::Hyperlink, false, kFlagBroken, false, [](const char*) { return false; },
      list_.get());
  ASSERT_EQ(depth, 2);
  EXPECT_EQ(path[1], root->firstChild());
  expectSound("searched");
  list_.reset();
}

}  // namespace
}  // namespace corvane::browser

namespace corvane::browser {
namespace {

// Rows taken back when a changed page is read again are reused for the next
// rows shown, and each of them is still found from the node it shows: a
// reused row that lost its place was not, its children stayed in the list
// when it collapsed, and the next refresh read their deleted nodes.
TEST_F(ExampleSite, RowsReusedAfterARefreshAreFoundFromTheirNodes) {
  TreeRow* root = list_->ShowRoot(session_, *root_);
  ASSERT_TRUE(list_->ExpandRow(*root));
  for (int i = list_->size() - 1; i > 0; --i)
    if (list_->at(i)->expandable) list_->ExpandRow(*list_->at(i));
  // index.html changed: its rows below are taken back, and reused as the
  // refresh shows its children again.
  Touch("index.html", corvane::testing::ReadFile(site_ / "index.html"));
  list_->RefreshTree();
  for (int i = list_->size() - 1; i > 0; --i)
    if (list_->at(i)->expandable) list_->ExpandRow(*list_->at(i));
  ASSERT_GT(list_->size(), 10);
  for (int i = 0; i < list_->size(); ++i) {
    TreeRow* row = list_->at(i);
    ASSERT_NE(row->node, nullptr) << i;
    EXPECT_EQ(list_->RowOf(*row->node), row) << i << " " << row->node->url();
  }
  // Collapsing takes every row below out, so the next refresh reads no node gone.
  list_->CollapseRow(*root);
  EXPECT_EQ(list_->size(), 1);
  list_->RefreshTree();
}

}  // namespace
}  // namespace corvane::browser
