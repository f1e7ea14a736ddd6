/*
 * Builds page trees from small sites written to disk and checks what examining a node leaves in
 * it: children, labels, URLs, flags, diagnostics and twins. The Site tests write pages, create a
 * root, which is examined on creation when its URL is usable, and then expand one level at a time
 * as a tree view would. Image map tests read their regions from server settings instead of pages.
 * The TwinSearch tests need no server: they grow random trees by hand and hold the twin index
 * against a plain walk of the same tree, so a wrong answer shows up as a difference between the
 * two.
 */
#include "sitemodel/expand.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "parser/html_parser.h"
#include "platform/ascii_case.h"
#include "server_fixture.h"
#include "sitemodel/app_state.h"
#include "sitemodel/node.h"
#include "sitemodel/session.h"
#include "sitemodel/tests/twin_walk.h"
#include "sitemodel/twin_index.h"

namespace corvane::sitemodel {

using namespace corvane::parser;

namespace {

// Turns null into a visible mark, so that an absent text and an empty one compare as different and
// a failure can print either.
std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string("<absent>"); }

// A local server whose document root is the fixture folder's "docs"; counts
// the documents parsed through the status texts.
class Site : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.SetPort(80);
    // The root path maps to the docs folder, so "/dir/page.html" is looked for at
    // docs/dir/page.html. The slash at the end matches the one in "/".
    server_.Set("DocMap", "/", server_.Path("docs") + "/");
    server_.Set("DirIndex", "IndexDoc", "index.html");
    server_.Set("TypeMap", ".html", "text/html");
    server_.Set("TypeMap", ".gif", "image/gif");
    // Status texts with another beginning are dropped, so the size of parsed_ is the number of
    // parses announced so far, and each entry can be searched for a page name.
    previous_ = std::exchange(session_.statusSink, [this](std::string_view text) {
      if (text.starts_with("Parsing ")) parsed_.emplace_back(text);
    });
  }
  // The sink writes to parsed_ through this. Members are destroyed in reverse order, parsed_
  // before session_, so the old sink goes back before either is gone.
  void TearDown() override { session_.statusSink = previous_; }

  // Tests call this again with the same name to change a page under a tree that has already read
  // it.
  void Page(const std::string& name, const std::string& html) { server_.Write("docs/" + name, html); }

  // The explicit string selects a root made from text. CreateRoot also takes nullopt, which starts
  // from the server's home address.
  std::unique_ptr<CNode> Root(const char* url) { return CreateRoot(session_, std::string(url)); }

  // What the tree view does on expanding a row: every child checked, and
  // examined when stale, before it is shown.
  void Expand(CNode& node) {
    // Goes one level down only: grandchildren that an examination adds stay unexamined until their
    // own parent is expanded. Examine's result is ignored, since tests look at the nodes
    // afterwards.
    for (CNode* child = node.firstChild(); child != nullptr; child = child->nextSibling()) {
      if (CheckFreshness(session_, *child) == Freshness::Stale) Examine(session_, *child);
    }
  }

  // The pointers are a snapshot and own nothing. Examining the node again or deleting its children
  // leaves them dangling, so tests collect them anew after such a step.
  static std::vector<CNode*> Children(const CNode& node) {
    std::vector<CNode*> out;
    for (CNode* c = node.firstChild(); c != nullptr; c = c->nextSibling()) out.push_back(c);
    return out;
  }

  testing::ServerFixture server_;
  Session session_;
  StatusSink previous_;
  std::vector<std::string> parsed_;
};

TEST_F(Site, LinksOfEveryKindInDocumentOrder) {
  Page("links.html", corvane::testing::ReadFile(corvane::testing::SourceDir() / "sitemodel/tests/fixtures/links.html"));
  auto root = Root("http://localhost/links.html");
  ASSERT_TRUE(root->examined());
  EXPECT_EQ(Text(root->title()), "Links of every kind");

  // A null label or method means the node must have none, which differs from an empty one because
  // both sides are compared through Text.
  struct Expected {
    const char* hyperlink;
    const char* label;
    uint32_t flags;
    const char* method;
    uint32_t line;  // where the element begins
    uint32_t column;
  };
  const std::vector<Expected> expected = {
      {"style.css", "sheet", 0, nullptr, 5, 1},
      {"plain.html", "plain bold", 0, nullptr, 8, 4},
      {"pic.html", nullptr, 0, nullptr, 9, 4},  // the anchor holds only the image
      {"pic.gif", "A picture", kFlagInlined, nullptr, 9, 23},
      {"map.gif", nullptr, kFlagInlined | kFlagMapped, nullptr, 10, 4},
      {"/cgi-bin/search", "Search", 0, "POST", 11, 1},
      {"button.gif", "Press", kFlagMapped, nullptr, 14, 1},
      {"/cgi-bin/nested", nullptr, 0, nullptr, 16, 1},
      {"empty.html", nullptr, 0, nullptr, 20, 4},
  };
  std::vector<CNode*> children = Children(*root);
  // Must stop the test on a mismatch, because the loop below indexes expected by the position of
  // the child.
  ASSERT_EQ(children.size(), expected.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(expected[i].hyperlink);
    EXPECT_EQ(std::string(children[i]->hyperlink()), expected[i].hyperlink);
    EXPECT_EQ(Text(children[i]->label()), Text(expected[i].label));
    // Only these two flags are compared; others may be set on a child without failing the test.
    EXPECT_EQ(children[i]->flags() & (kFlagInlined | kFlagMapped), expected[i].flags);
    // The parser may give enumerated attribute values in lower case.
    EXPECT_TRUE(EqualsNoCase(Text(children[i]->method()), Text(expected[i].method))) << Text(children[i]->method());
    EXPECT_EQ(children[i]->parent(), root.get());
    EXPECT_EQ(children[i]->line(), expected[i].line);
    EXPECT_EQ(children[i]->column(), expected[i].column);
    EXPECT_STREQ(children[i]->foundIn(), "http://localhost/links.html");
  }
  EXPECT_EQ(root->foundIn(), nullptr);
  EXPECT_EQ(root->line(), 0u);
  EXPECT_EQ(std::string(children[1]->url()), "http://localhost/plain.html");
}

TEST_F(Site, AnchorTextSplitByMarkupIsJoinedWithoutBlanks) {
  Page("split.html", "<p><a href='x.html'>plain<b>bold</b><i>!</i></a></p>");
  auto root = Root("http://localhost/split.html");
  ASSERT_NE(root->firstChild(), nullptr);
  // The label is put together from "plain", "bold" and "!" with nothing between them, so a blank
  // in a label has to come from the page's own text.
  EXPECT_EQ(Text(root->firstChild()->label()), "plainbold!");
}

TEST_F(Site, BaseElementMovesLaterLinksAndThePageItself) {
  Page("dir/page.html",
       "<html><head><base href='http://localhost/other/'></head>"
       "<body><a href='x.html'>x</a><a href='/top.html'>top</a></body></html>");
  auto root = Root("http://localhost/dir/page.html");
  // The base replaces the folder and the page keeps its last name: /dir/page.html becomes
  // /other/page.html.
  EXPECT_EQ(std::string(root->url()), "http://localhost/other/page.html");
  std::vector<CNode*> children = Children(*root);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(std::string(children[0]->url()), "http://localhost/other/x.html");
  // A link that starts with a slash takes only the host from the base, so the folder /other/ plays
  // no part.
  EXPECT_EQ(std::string(children[1]->url()), "http://localhost/top.html");
}

TEST_F(Site, APageThatLinksToItselfIsParsedOnce) {
  Page("self.html", "<a href='self.html'>me</a><a href='#part'>part</a><a href='other.html'>o</a>");
  Page("other.html", "<p>other</p>");
  auto root = Root("http://localhost/self.html");
  ASSERT_EQ(parsed_.size(), 1u);
  CNode* node = root.get();
  // Expanding the self link again and again reaches copies of the page's links
  // that all find an examined twin; the page is never parsed a second time.
  for (int level = 0; level < 5; ++level) {
    // The first round parses other.html, the one page not yet read. From then on each link in the
    // copied children has an examined twin, so the total stays at two parses after five rounds.
    Expand(*node);
    CNode* self = node->firstChild();
    ASSERT_NE(self, nullptr);
    EXPECT_NE(self->twin(), nullptr);
    EXPECT_EQ(std::string(self->twin()->url()), "http://localhost/self.html");
    // The fragment is not part of a node's URL, so "#part" has the same URL as the page and finds
    // a twin just as the full link does.
    EXPECT_EQ(std::string(self->nextSibling()->url()), "http://localhost/self.html");  // "#part"
    EXPECT_NE(self->nextSibling()->twin(), nullptr);
    ASSERT_EQ(Children(*self).size(), 3u);
    EXPECT_FALSE(self->firstChild()->examined());  // copies are shallow
    // Goes down into the copy, so that the next round starts from children that were never parsed
    // out of a page themselves.
    node = self;
  }
  EXPECT_EQ(parsed_.size(), 2u) << "self.html once, other.html once";
}

TEST_F(Site, TheSecondLinkToAPageCopiesTheFirst) {
  Page("index.html", "<a href='a.html'>a</a><a href='b.html'>b</a>");
  Page("a.html", "<a href='shared.html'>s</a>");
  Page("b.html", "<a href='shared.html'>s</a>");
  Page("shared.html", "<title>Shared</title><a href='leaf.html'>leaf</a>");
  auto root = Root("http://localhost/index.html");
  Expand(*root);
  CNode* a = root->firstChild();
  CNode* b = a->nextSibling();
  // The order decides which node is the original: the link under a is examined first and is
  // parsed, and the one under b then finds it and takes its results.
  Expand(*a);
  Expand(*b);
  CNode* first = a->firstChild();
  CNode* second = b->firstChild();
  EXPECT_EQ(first->twin(), nullptr);
  EXPECT_EQ(second->twin(), first);
  EXPECT_EQ(Text(second->title()), "Shared");
  EXPECT_EQ(second->kind(), NodeKind::Html);
  ASSERT_NE(second->firstChild(), nullptr);
  EXPECT_EQ(std::string(second->firstChild()->url()), "http://localhost/leaf.html");
  size_t shared = 0;
  // The comparison is made before the addition, so each status text that names shared.html adds
  // one.
  for (const std::string& text : parsed_) shared += text.find("shared.html") != std::string::npos;
  EXPECT_EQ(shared, 1u);
  // Closing the first branch leaves no dangling twin.
  a->DeleteChildren();
  EXPECT_EQ(second->twin(), nullptr);
}

TEST_F(Site, ReexaminingAChangedPageReplacesChildrenAndDiagnostics) {
  Page("page.html", "<p><a href='one.html'>one</a><unknowntag></p>");
  auto root = Root("http://localhost/page.html");
  auto count = [](const CHTMLerr* e) {
    int n = 0;
    for (; e != nullptr; e = e->GetNextError()) ++n;
    return n;
  };
  const int diagnostics = count(root->errorList());
  // With no diagnostics at the start, the comparison at the end could not tell a replaced list
  // from one that was added to.
  ASSERT_GT(diagnostics, 0);
  EXPECT_EQ(CheckFreshness(session_, *root), Freshness::Current);

  Page("page.html", "<p><a href='two.html'>two</a><a href='three.html'>3</a><unknowntag></p>");
  std::string path = server_.Path("docs/page.html");
  // Ten seconds ahead of the recorded time, so the change shows however quickly the test rewrites
  // the page and however coarse the file system's clock is.
  std::array<timespec, 2> later{timespec{root->fileStatus().modified + 10, 0},
                                timespec{root->fileStatus().modified + 10, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), later.data(), 0);
  ASSERT_EQ(CheckFreshness(session_, *root), Freshness::Stale);
  ASSERT_TRUE(Examine(session_, *root));
  std::vector<CNode*> children = Children(*root);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(std::string(children[0]->hyperlink()), "two.html");
  // The new page has one unknown tag as before. Had the old list been kept and added to, the count
  // would have grown.
  EXPECT_EQ(count(root->errorList()), diagnostics);
}

TEST_F(Site, APageSavedAgainWithinTheSecondItWasReadIsStale) {
  Page("page.html", "<a href='one.html'>one</a>");
  const std::string path = server_.Path("docs/page.html");
  // Sets access and modification time alike. The ASSERT inside leaves only the lambda, not the
  // test, when the call fails.
  auto at = [&path](uint32_t seconds, long nanos) {
    std::array<timespec, 2> times{timespec{seconds, nanos}, timespec{seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0);
  };
  at(1'700'000'000, 100'000'000);
  auto root = Root("http://localhost/page.html");
  ASSERT_EQ(Children(*root).size(), 1u);
  // The same second, later within it: a deploy that writes right after the read.
  Page("page.html", "<a href='one.html'>one</a><a href='two.html'>two</a>");
  // Has to follow the write, which stamps the file with the current time. Both versions now carry
  // second 1'700'000'000, at 0.1 and 0.9 of it, so whole seconds alone would look unchanged.
  at(1'700'000'000, 900'000'000);
  ASSERT_EQ(CheckFreshness(session_, *root), Freshness::Stale);
  ASSERT_TRUE(Examine(session_, *root));
  EXPECT_EQ(Children(*root).size(), 2u);
  EXPECT_EQ(root->fileStatus().modified, 1'700'000'000u) << "the seconds shown stay whole seconds";
  // Unchanged since: current.
  EXPECT_EQ(CheckFreshness(session_, *root), Freshness::Current);
}

TEST_F(Site, BrokenNodesAreRecheckedAndFoundOnceTheFileExists) {
  Page("index.html", "<a href='later.html'>later</a>");
  auto root = Root("http://localhost/index.html");
  Expand(*root);
  CNode* later = root->firstChild();
  // A missing file still counts as examined, with the broken flag beside it. The later freshness
  // check must therefore not stop at the examined mark, or the page would stay broken once it
  // exists.
  EXPECT_TRUE(later->examined());
  EXPECT_TRUE(later->HasFlag(kFlagBroken));
  Page("later.html", "<a href='x.html'>x</a>");
  ASSERT_EQ(CheckFreshness(session_, *later), Freshness::Stale);
  Examine(session_, *later);
  EXPECT_FALSE(later->HasFlag(kFlagBroken));
  EXPECT_NE(later->firstChild(), nullptr);
}

TEST_F(Site, ANamedPipeOrAFolderNamedLikeAPageIsNotWaitedOn) {
  Page("index.html", "<a href='pipe.html'>pipe</a><a href='folder.html'>folder</a>");
  // Opening a named pipe for reading blocks until some process opens it for writing, and here none
  // does.
  ASSERT_EQ(::mkfifo(server_.Path("docs/pipe.html").c_str(), 0600), 0);
  std::filesystem::create_directory(server_.Path("docs/folder.html"));
  auto root = Root("http://localhost/index.html");
  // Runs on another thread so that a walk stuck on the pipe becomes a failure after five seconds
  // instead of hanging the test program.
  auto expanded = std::async(std::launch::async, [this, &root] { Expand(*root); });
  if (expanded.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the walk waits for a writer to the named pipe";
    // A writer that comes and goes lets the waiting read end.
    ::close(::open(server_.Path("docs/pipe.html").c_str(), O_WRONLY));
  }
  // Waits for the thread before the tree is read here. The future would also wait in its
  // destructor, which is why a stuck walk has to be released above first.
  expanded.get();
  // Neither the pipe nor the folder can give links, yet both must end up examined.
  for (CNode* child : Children(*root)) {
    EXPECT_TRUE(child->examined()) << Text(child->hyperlink());
    EXPECT_EQ(child->firstChild(), nullptr) << Text(child->hyperlink());
  }
}

TEST_F(Site, AStopRequestLeavesTheNodeUnexamined) {
  Page("index.html", "<a href='a.html'>a</a>");
  auto root = Root("http://localhost/index.html");
  CNode* child = root->firstChild();
  ASSERT_EQ(CheckFreshness(session_, *child), Freshness::Stale);
  RequestStop();
  // The request is made before the examination begins, so it is the first Examine that meets it
  // and gives up, leaving the node as it was.
  EXPECT_FALSE(Examine(session_, *child));
  EXPECT_FALSE(child->examined());
  EXPECT_TRUE(Examine(session_, *child));  // the request was used up
}

TEST_F(Site, RootsFromTextOrFromTheServersHomeAddress) {
  Page("index.html", "<a href='a.html'>a</a>");
  // The text has no scheme or host, so no URL can be made of it: the root is broken, has an empty
  // URL and is not examined.
  auto broken = CreateRoot(session_, std::string("docs/x.html"));
  EXPECT_TRUE(broken->HasFlag(kFlagBroken));
  EXPECT_FALSE(broken->examined());
  EXPECT_EQ(std::string(broken->url()), "");

  auto home = CreateRoot(session_, std::nullopt);
  EXPECT_EQ(std::string(home->url()), "http://localhost/");
  EXPECT_TRUE(home->examined());
  // The home URL names no file; the IndexDoc setting supplies index.html.
  EXPECT_EQ(Text(home->localFile()), server_.Path("docs/index.html"));
  ASSERT_NE(home->firstChild(), nullptr);
}

TEST_F(Site, DeeplyNestedMarkupThroughTheParser) {
  // The block walk itself is tested far deeper below; this is the whole road.
  constexpr int kLevels = 5000;
  std::string html = "<html><body>";
  for (int i = 0; i < kLevels; ++i) html += "<div>";
  html += "<a href='deep.html'>deep</a>";
  for (int i = 0; i < kLevels; ++i) html += "</div>";
  html += "</body></html>";
  Page("deep.html", html);
  auto root = Root("http://localhost/deep.html");
  ASSERT_NE(root->firstChild(), nullptr);
  EXPECT_EQ(std::string(root->firstChild()->hyperlink()), "deep.html");
}

TEST(ExtractLinks, WalksTenThousandsOfLevelsOfBlocksIteratively) {
  // A block tree built by hand, nested far deeper than any recursion could go.
  constexpr int kLevels = 300000;
  // The blocks are owned by this flat list and point to each other only through child, so
  // destroying them needs no recursion either. When the vector grows it moves the owners, not the
  // blocks, and the links stay valid.
  std::vector<std::unique_ptr<block>> blocks;
  std::vector<std::unique_ptr<attribute>> attrs;
  char href[] = "href";
  char target[] = "found.html";
  char text[] = "label";
  block* outer = nullptr;
  block* inner = nullptr;
  for (int i = 0; i < kLevels; ++i) {
    blocks.push_back(std::make_unique<block>());
    block* b = blocks.back().get();
    b->blockClass = kBlockElement;
    b->type = kTypeOther;
    // Each new block becomes the only child of the one before, so outer stays the first block and
    // inner ends as the deepest.
    if (inner != nullptr) inner->child = b;
    if (outer == nullptr) outer = b;
    inner = b;
  }
  attrs.push_back(std::make_unique<attribute>());
  attrs.back()->number = kAttrHref;
  attrs.back()->name = href;
  attrs.back()->value = target;
  blocks.push_back(std::make_unique<block>());
  block* anchor = blocks.back().get();
  anchor->type = kTypeA;
  anchor->attrs = attrs.back().get();
  blocks.push_back(std::make_unique<block>());
  block* label = blocks.back().get();
  label->blockClass = kBlockText;
  label->type = kTypeText;
  label->text = text;
  anchor->child = label;
  // The link hangs under the innermost of the 300000 blocks, so it is found only if the walk gets
  // all the way down.
  inner->child = anchor;

  CNode node;
  node.SetHyperlink("http://host/", nullptr);
  ExtractLinks(node, outer);
  ASSERT_NE(node.firstChild(), nullptr);
  EXPECT_EQ(std::string(node.firstChild()->url()), "http://host/found.html");
  EXPECT_EQ(Text(node.firstChild()->label()), "label");
}

class ImageMaps : public Site {
 protected:
  CNode& MapNode(const char* name) {
    // Each call replaces the tree of the one before, so a node returned earlier dies here. Use the
    // reference before calling again.
    root_ = std::make_unique<CNode>();
    root_->SetHyperlink("http://localhost/", nullptr);
    CNode& node = root_->AppendChild(std::make_unique<CNode>());
    // The part after /~imagemap/ names the settings section: "front" is read from ImageMaps\front.
    node.SetHyperlink(std::string("/~imagemap/") + name, root_.get());
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_EQ(CheckFreshness(session_, node), Freshness::Stale);
    Examine(session_, node);
    EXPECT_EQ(node.kind(), NodeKind::ImageMap);
    return node;
  }
  std::unique_ptr<CNode> root_;
};

TEST_F(ImageMaps, RegionsBecomeChildren) {
  server_.Set("ImageMaps\\front", "Default", "/default.html");
  server_.Set("ImageMaps\\front", "DefaultDesc", "Anywhere else");
  server_.Set("ImageMaps\\front", "0001", "rect /a.html 0,0 10,10");
  server_.Set("ImageMaps\\front", "D0001", "Region A");
  // A shape without a target gives no child, so the three regions and the default come to three
  // children, not four.
  server_.Set("ImageMaps\\front", "0002", "circle");
  // A tab separates shape and target as well as a blank does. There is no D0003 setting, so this
  // child has no label.
  server_.Set("ImageMaps\\front", "0003", "poly\t/c.html 1,1 2,2 3,3");
  server_.Set("ImageMaps\\front", "Image", "/srv/maps/front.gif");
  CNode& node = MapNode("front");
  EXPECT_FALSE(node.HasFlag(kFlagBroken));
  std::vector<CNode*> children = Children(node);
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(std::string(children[0]->hyperlink()), "/default.html");
  EXPECT_EQ(Text(children[0]->label()), "Anywhere else");
  EXPECT_EQ(std::string(children[1]->hyperlink()), "/a.html");
  EXPECT_EQ(Text(children[1]->label()), "Region A");
  EXPECT_EQ(std::string(children[2]->hyperlink()), "/c.html");
  EXPECT_EQ(children[2]->label(), nullptr);
  EXPECT_EQ(Text(node.localFile()), "/srv/maps/front.gif");
}

TEST_F(ImageMaps, DefaultWithoutDescriptionMakesNoChild) {
  server_.Set("ImageMaps\\side", "Default", "/default.html");
  CNode& node = MapNode("side");
  EXPECT_EQ(node.firstChild(), nullptr);
  // Having nothing to show does not make the map broken; its settings section exists.
  EXPECT_FALSE(node.HasFlag(kFlagBroken));
}

TEST_F(ImageMaps, AMissingEntryIsBroken) {
  server_.Set("ImageMaps\\front", "0001", "rect /a.html");
  EXPECT_TRUE(MapNode("back").HasFlag(kFlagBroken));
  EXPECT_EQ(MapNode("back").reason(), Outcome(ReasonKind::NoImageMap, "no image map \"back\" in ImageMaps"));
  // The section "front" exists, but a name with a backslash and dots after it must not lead to it
  // or to any other section.
  EXPECT_TRUE(MapNode("front\\..").HasFlag(kFlagBroken));
  EXPECT_EQ(MapNode("front\\..").reason().kind, ReasonKind::NoImageMap);
}

// Twin search: the index must answer exactly what the plain outward walk answers,
// on trees that grow, change URLs and lose branches.
TEST(TwinSearch, IndexAndWalkAgree) {
  // A fixed seed makes a failing round repeat exactly.
  std::mt19937 random(20261220);
  // "a.html" and "a.html#x" differ as links but give the same URL, so they must find each other as
  // twins.
  const std::array<const char*, 6> urls = {"a.html", "b.html", "c.html", "a.html#x", "d.html", "e.html"};
  for (int round = 0; round < 40; ++round) {
    CNode root;
    root.SetHyperlink("http://h/", nullptr);
    std::vector<CNode*> nodes{&root};
    for (int step = 0; step < 300; ++step) {
      CNode* parent = nodes[random() % nodes.size()];
      // One step in twenty deletes a branch and one moves a URL. When the chosen node does not
      // allow that, as with the root or an unexamined node, the step adds a child instead.
      const int action = static_cast<int>(random() % 20);
      if (action == 0 && parent != &root) {
        parent->DeleteChildren();
        // The deletion left dangling pointers in the list, so it is rebuilt from the root with a
        // stack of its own.
        nodes.clear();
        std::vector<CNode*> pending{&root};
        while (!pending.empty()) {
          CNode* n = pending.back();
          pending.pop_back();
          nodes.push_back(n);
          for (CNode* c = n->firstChild(); c != nullptr; c = c->nextSibling()) pending.push_back(c);
        }
      } else if (action == 1 && parent->examined()) {
        parent->ParseUrl(random() % 2 ? "http://h/moved/" : "http://h/", nullptr);  // as a BASE element does
        parent->ComposeUrl();
      } else {
        CNode& child = parent->AppendChild(std::make_unique<CNode>());
        child.SetHyperlink(urls[random() % urls.size()], parent);
        if (random() % 3 != 0) child.SetExamined(true);
        nodes.push_back(&child);
      }
    }
    for (CNode* node : nodes) {
      // The search starts at the parent, which the root does not have.
      if (node->parent() == nullptr) continue;
      CNode* fast = FindExpandedTwin(*node->parent(), node->url(), node);
      CNode* walked = testing::FindExpandedTwinByWalk(*node->parent(), node->url(), node);
      ASSERT_EQ(fast, walked) << "round " << round << " url " << node->url();
      // Searching from a node itself, nothing skipped, for each text in use.
      const char* url = urls[random() % urls.size()];
      std::string text = std::string("http://h/") + url;
      text = text.substr(0, text.find('#'));
      ASSERT_EQ(FindExpandedTwin(*node, text, nullptr), testing::FindExpandedTwinByWalk(*node, text, nullptr))
          << "round " << round << " url " << text;
      ASSERT_EQ(root.Index().HasExamined(text), testing::FindExpandedTwinByWalk(root, text, nullptr) != nullptr)
          << text;
    }
  }
}

// A walk in walk order (a node examined, then its children in order), as
// the report walks: the index answers what the plain outward walk answers,
// and with finished branches deleted as they are left, what it finds still
// carries the same results. A node that finds no twin gets results of its
// own (its number in the walk as its title); a twin takes its twin's. Now and
// then a page moves to another URL text before it is examined, as a BASE
// element moves it, so that one URL text comes to carry two sets of results
// and which of them is met first matters.
struct WalkedTwin {
  // Texts, not node pointers: the two walks compared run over separate trees, and a released node
  // no longer exists when they are compared.
  std::string title;  // of the node found; "" when none
  std::string url;
  bool operator==(const WalkedTwin&) const = default;
};

// Two calls with the same seed must draw the same random numbers, so no draw may depend on the two
// flags. If releasing branches changed whether a twin is found, the draws would drift apart and
// the results with them.
std::vector<WalkedTwin> WalkRandomTree(uint32_t seed, bool releaseWalked, bool checkAgainstWalk) {
  std::mt19937 random(seed);
  // Few enough texts that twins are met at every distance, enough for deep trees.
  std::vector<std::string> urls;
  // Seed 1 gives 13 texts and seed 40 gives 130. Every seventh, from p0 on, carries a fragment.
  for (uint32_t u = 0; u < 10 + seed * 3; ++u)
    urls.push_back("p" + std::to_string(u) + (u % 7 == 0 ? ".html#x" : ".html"));
  CNode root;
  root.SetHyperlink("http://h/", nullptr);
  TwinIndex& index = root.Index();
  // Asked for before the tree has any children, so no branch can be deleted before the index knows
  // to keep its results.
  if (releaseWalked) index.KeepWhatTwinsNeed();
  std::vector<WalkedTwin> found;
  std::vector<CNode*> pending{&root};
  int serial = 0;
  while (!pending.empty()) {
    CNode* node = pending.back();
    pending.pop_back();
    // Nodes come off the stack in walk order, so the siblings before this one are finished with
    // all below them and can go. The ancestors stay.
    if (releaseWalked && node->parent() != nullptr) {
      while (node->parent()->firstChild() != node) node->parent()->DeleteFirstChild();
    }
    const std::string number = std::to_string(serial++);
    CNode* twin = nullptr;
    if (node->parent() != nullptr) {
      twin = FindExpandedTwin(*node->parent(), node->url(), node);
      if (checkAgainstWalk) {
        EXPECT_EQ(twin, testing::FindExpandedTwinByWalk(*node->parent(), node->url(), node)) << "seed " << seed;
      }
    }
    if (node->parent() != nullptr) {
      // The node itself is not examined yet, so it cannot answer for its own URL. With released
      // branches the index must still know the URLs that were deleted.
      EXPECT_EQ(index.HasExamined(node->url()), twin != nullptr) << "seed " << seed;
    }
    // Copied at once, before later steps can delete the branch the twin came from.
    found.push_back(twin != nullptr ? WalkedTwin{twin->title(), twin->url()} : WalkedTwin{});
    const bool isRoot = node->parent() == nullptr;
    if (!isRoot && random() % 5 == 0) continue;  // left unexamined, as past --depth or when stopped
    if (twin != nullptr) {
      node->TakeResultsOf(*twin);
    } else {
      node->SetTitle(number);
      // The node moves after its search, so its new URL may already belong to a page with another
      // title. That is how one URL comes to have two sets of results.
      if (!isRoot && random() % 6 == 0) {
        node->ParseUrl("/" + urls[random() % urls.size()], nullptr);
        node->ComposeUrl();
      }
    }
    node->SetExamined(true);
    // A node with a twin grows no children here, and the depth limit bounds the rest: a node at
    // depth 40 may still get children, one at 41 may not.
    if (twin != nullptr || node->depth() > 40) continue;
    // From 0 to 7 children, but 4 to 11 for the root, so that no walk ends at its first node.
    const int children = static_cast<int>(random() % 8) + (isRoot ? 4 : 0);
    std::vector<CNode*> made;
    for (int c = 0; c < children; ++c) {
      CNode& child = node->AppendChild(std::make_unique<CNode>());
      child.SetHyperlink(urls[random() % urls.size()], node);
      made.push_back(&child);
    }
    // Pushed last to first, so the first child is popped next and its whole branch is walked
    // before its sibling.
    for (auto it = made.rbegin(); it != made.rend(); ++it) pending.push_back(*it);
  }
  // Guards the test itself: had the index left walk order on the way, the results would say
  // nothing about that mode.
  EXPECT_TRUE(index.InWalkOrder()) << "seed " << seed;
  return found;
}

TEST(TwinSearch, InWalkOrderTheIndexAgreesWithTheWalkAndSurvivesReleasedBranches) {
  int moved = 0;  // twins whose URL text carries more than one set of results
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // The full tree is checked against the plain walk, and the walk with releases is then checked
    // against these results. It cannot be checked directly, since the plain walk does not see
    // deleted nodes.
    const std::vector<WalkedTwin> kept = WalkRandomTree(seed, /*releaseWalked=*/false, /*checkAgainstWalk=*/true);
    ASSERT_GT(kept.size(), 1u);
    EXPECT_EQ(WalkRandomTree(seed, /*releaseWalked=*/true, /*checkAgainstWalk=*/false), kept) << "seed " << seed;
    std::map<std::string, std::set<std::string>> titles;
    for (const WalkedTwin& twin : kept) titles[twin.url].insert(twin.title);
    // Entries without a twin have an empty URL and are passed over. Titles are walk numbers, so
    // two titles under one URL mean results of two different pages.
    for (const auto& [url, seen] : titles) moved += !url.empty() && seen.size() > 1 ? 1 : 0;
  }
  EXPECT_GT(moved, 0) << "the walks must meet URL texts with results of two pages";
}

TEST(TwinSearch, AnExaminationOutOfWalkOrderTurnsToTheGeneralIndex) {
  CNode root;
  root.SetHyperlink("http://h/", nullptr);
  root.SetExamined(true);
  CNode& first = root.AppendChild(std::make_unique<CNode>());
  first.SetHyperlink("a.html", &root);
  CNode& second = root.AppendChild(std::make_unique<CNode>());
  second.SetHyperlink("a.html", &root);
  // The second row is examined while the first is not. Skipping a row keeps walk order; only going
  // back to it breaks the order.
  second.SetExamined(true);
  EXPECT_TRUE(root.Index().InWalkOrder());
  // A tree view opening the first row after the second.
  CNode& inner = first.AppendChild(std::make_unique<CNode>());
  inner.SetHyperlink("a.html", &first);
  EXPECT_EQ(FindExpandedTwin(first, inner.url(), &inner), testing::FindExpandedTwinByWalk(first, inner.url(), &inner));
  first.SetExamined(true);
  EXPECT_FALSE(root.Index().InWalkOrder());
  EXPECT_EQ(FindExpandedTwin(first, inner.url(), &inner), &first);
  EXPECT_EQ(FindExpandedTwin(root, "http://h/a.html", &first), &second);
}

}  // namespace
}  // namespace corvane::sitemodel
