#include "sitemodel/node.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "parser/html_parser.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/shared_text.h"
#include "sitemodel/temp_file.h"
#include "sitemodel/text_util.h"

namespace corvane::sitemodel {

using namespace corvane::parser;

namespace {

CNode& AddLink(CNode& parent, const char* link) {
  static uint32_t line = 0;
  CNode& child = parent.AppendChild(std::make_unique<CNode>());
  child.SetHyperlink(link, &parent);
  ++line;
  child.SetPosition(line, line % 80 + 1);
  return child;
}

TEST(NodeReason, SetWithTheStateTakenByTwinsAndGoneWithIt) {
  CNode lost;
  lost.SetHyperlink("x.html", nullptr);  // no page to resolve it against
  EXPECT_TRUE(lost.HasFlag(kFlagBroken));
  EXPECT_EQ(lost.reason(), Outcome(ReasonKind::BadUrl, "cannot interpret x.html"));

  CNode missing;
  missing.SetHyperlink("http://h/a.html", nullptr);
  EXPECT_FALSE(missing.hasReason());
  missing.AddProblem(kFlagBroken, Outcome(ReasonKind::HttpStatus, "404 Not Found", 404));
  CNode twin;
  twin.SetHyperlink("http://h/a.html", nullptr);
  EXPECT_FALSE(twin.HasResultsOf(missing));
  twin.TakeResultsOf(missing);
  EXPECT_TRUE(twin.HasResultsOf(missing));
  EXPECT_EQ(twin.reason(), missing.reason());
  EXPECT_EQ(twin.CopyNode()->reason(), missing.reason());

  // Another reason is other results, though the flags agree.
  CNode other;
  other.SetHyperlink("http://h/a.html", nullptr);
  other.AddProblem(kFlagBroken, Outcome(ReasonKind::HttpStatus, "410 Gone", 410));
  EXPECT_FALSE(other.HasResultsOf(missing));

  // Not Verified keeps it while Broken goes; without either it goes.
  twin.AddProblem(kFlagNotVerified, Outcome(ReasonKind::ReadTimeout, "no answer within 10 s"));
  twin.ClearFlags(kFlagBroken);
  EXPECT_EQ(twin.reason().kind, ReasonKind::ReadTimeout);
  twin.SetFlags(kFlagExternal);
  EXPECT_FALSE(twin.hasReason());
  missing.ClearFlags(kFlagBroken);
  EXPECT_FALSE(missing.hasReason());
}

TEST(NodeReason, PackedReasonsKeepEveryKindStatusAndDetail) {
  for (int k = 1; k <= kReasonKindCount; ++k) {
    const CheckOutcome outcome = Outcome(static_cast<ReasonKind>(k), "detail " + std::to_string(k), k == 1 ? 404 : 0);
    SCOPED_TRACE(ReasonKindName(outcome.kind));
    EXPECT_NE(ReasonKindName(outcome.kind), "none");
    EXPECT_EQ(UnpackOutcome(PackOutcome(outcome)), outcome);
  }
  EXPECT_FALSE(PackOutcome(CheckOutcome{}).present());
  EXPECT_FALSE(UnpackOutcome(SharedText(std::string(1, '\x7f') + "000x")).present());  // no such kind
  EXPECT_EQ(OutcomeText(Outcome(ReasonKind::ConnectionRefused)), "connection refused");
}

TEST(NodeOwnership, LongChainsAndDeepTreesAreDeletedWithoutRecursion) {
  auto wide = std::make_unique<CNode>();
  for (int i = 0; i < 200000; ++i) wide->AppendChild(std::make_unique<CNode>());
  EXPECT_NE(wide->lastChild(), nullptr);
  wide.reset();

  auto deep = std::make_unique<CNode>();
  CNode* bottom = deep.get();
  for (int i = 0; i < 200000; ++i) bottom = &bottom->AppendChild(std::make_unique<CNode>());
  EXPECT_EQ(bottom->depth(), 200000u);
  deep.reset();
}

TEST(NodeOwnership, ChildrenKeepDocumentOrder) {
  CNode root;
  root.SetHyperlink("http://host/", nullptr);
  AddLink(root, "a.html");
  AddLink(root, "b.html");
  AddLink(root, "c.html");
  std::string order;
  for (CNode* c = root.firstChild(); c != nullptr; c = c->nextSibling()) {
    order += c->file();
    order += ' ';
    EXPECT_EQ(c->parent(), &root);
  }
  EXPECT_EQ(order, "a.html b.html c.html ");
  root.DeleteChildren();
  EXPECT_EQ(root.firstChild(), nullptr);
  EXPECT_EQ(root.lastChild(), nullptr);
  AddLink(root, "d.html");
  EXPECT_EQ(std::string(root.firstChild()->file()), "d.html");
}

TEST(TwinLink, NeverDangles) {
  CNode root;
  root.SetHyperlink("http://host/", nullptr);
  CNode& original = AddLink(root, "page.html");
  CNode& branch = AddLink(root, "other.html");
  CNode& repeat = AddLink(branch, "page.html");
  CNode& repeat2 = AddLink(branch, "page.html");
  repeat.SetTwin(&original);
  repeat2.SetTwin(&original);
  EXPECT_EQ(repeat.twin(), &original);

  // Deleting the twin (here: the whole first generation but the branch is
  // rebuilt) clears every link to it.
  CNode& lone = AddLink(repeat, "x.html");
  lone.SetTwin(&repeat2);
  repeat2.SetTwin(nullptr);
  root.DeleteChildren();  // deletes original, branch, repeat, repeat2, lone in one go
  EXPECT_EQ(root.firstChild(), nullptr);

  CNode keeper;
  keeper.SetHyperlink("http://host/", nullptr);
  {
    CNode target;
    target.SetHyperlink("http://host/t.html", nullptr);
    keeper.SetTwin(&target);
    EXPECT_EQ(keeper.twin(), &target);
  }
  EXPECT_EQ(keeper.twin(), nullptr);
}

TEST(TwinLink, DeletingADependentUnregistersIt) {
  auto target = std::make_unique<CNode>();
  {
    CNode dependent;
    dependent.SetTwin(target.get());
  }
  CNode second;
  second.SetTwin(target.get());
  target.reset();  // must not touch the first dependent, which is gone
  EXPECT_EQ(second.twin(), nullptr);
}

// Dependents come and go in any order while others stay: when the twin
// goes, exactly those still pointing at it lose their link, each once.
TEST(TwinLink, DependentsLeavingInAnyOrderAreAllClearedWithTheirTwin) {
  constexpr int kDependents = 6;
  for (int leaving = 0; leaving < kDependents; ++leaving) {
    auto target = std::make_unique<CNode>();
    std::vector<std::unique_ptr<CNode>> dependents;
    for (int i = 0; i < kDependents; ++i) {
      dependents.push_back(std::make_unique<CNode>());
      dependents.back()->SetTwin(target.get());
    }
    dependents[static_cast<std::size_t>(leaving)].reset();  // deleted: it unregisters
    dependents[static_cast<std::size_t>((leaving + 1) % kDependents)]->SetTwin(nullptr);
    auto late = std::make_unique<CNode>();  // takes the place a leaver left
    late->SetTwin(target.get());
    target.reset();
    EXPECT_EQ(late->twin(), nullptr) << "leaving " << leaving;
    for (const auto& dependent : dependents) {
      if (dependent) {
        EXPECT_EQ(dependent->twin(), nullptr) << "leaving " << leaving;
      }
    }
  }
}

TEST(TemporaryCopies, TheLastExternalHolderDeletesTheFile) {
  testing::TempDir dir;
  std::string copy = dir.Write("lm0.html", "<p>fetched</p>").string();
  std::string mapped = dir.Write("page.html", "<p>local</p>").string();
  {
    auto first = std::make_unique<CNode>();
    first->AddFlags(kFlagExternal);
    first->SetLocalFile(copy);
    auto second = std::make_unique<CNode>();
    second->TakeResultsOf(*first);  // a twin took the copy over
    first.reset();
    EXPECT_TRUE(std::filesystem::exists(copy));
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(copy));
  }
  {
    auto local = std::make_unique<CNode>();
    local->SetLocalFile(mapped);
    local.reset();
    EXPECT_TRUE(std::filesystem::exists(mapped)) << "a local document is never deleted";
  }
  {
    auto other = std::make_unique<CNode>();
    other->AddFlags(kFlagExternal);
    other->SetLocalFile(mapped);  // no copy of ours has such a name
    other.reset();
    EXPECT_TRUE(std::filesystem::exists(mapped)) << "only a file named as a copy is ever deleted";
  }
  {
    std::string replaced = dir.Write("lm1.html", "x").string();
    CNode node;
    node.AddFlags(kFlagExternal);
    node.SetLocalFile(replaced);
    node.SetLocalFile(nullptr);  // located again: the old copy goes
    EXPECT_FALSE(std::filesystem::exists(replaced));
  }
}

TEST(TemporaryCopies, ACopyRemovedEarlyIsNeverRemovedAgainUnderItsName) {
  testing::TempDir dir;
  testing::ScopedEnv tmpdir("TMPDIR", dir.path().string());
  TempFile made;
  ASSERT_TRUE(CreateTempFile(".html", made));
  ::close(made.fd);
  const std::size_t live = LiveTempFiles();
  {
    auto node = std::make_unique<CNode>();
    node->AddFlags(kFlagExternal);
    node->SetLocalFile(made.path);
    DiscardTempFile(made.path);  // the report is done with it; the node still names it
    EXPECT_FALSE(std::filesystem::exists(made.path));
    EXPECT_EQ(LiveTempFiles(), live - 1);
    // Another program takes the free name meanwhile.
    dir.Write(std::filesystem::path(made.path).filename().string(), "someone else's");
  }
  EXPECT_EQ(testing::ReadFile(made.path), "someone else's") << "the node's end removed another program's file";
}

TEST(TemporaryCopies, EveryLiveCopyCanBeRemovedAtOnce) {
  // What a second ending signal does before the program goes.
  testing::TempDir dir;
  testing::ScopedEnv tmpdir("TMPDIR", dir.path().string());
  std::vector<std::string> paths;
  for (int i = 0; i < 70; ++i) {  // more than one chunk of slots
    TempFile made;
    ASSERT_TRUE(CreateTempFile(".txt", made));
    ::close(made.fd);
    paths.push_back(made.path);
  }
  RemoveTempFile(paths[3]);  // its slot is free again, and reused by the next
  TempFile again;
  ASSERT_TRUE(CreateTempFile(".txt", again));
  ::close(again.fd);
  paths.push_back(again.path);
  const std::string foreign = dir.Write("lm-foreign.txt", "not ours").string();
  RemoveLiveTempFiles();
  for (const std::string& path : paths) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::exists(foreign));
  for (const std::string& path : paths) RemoveTempFile(path);
}

std::string Messages(const CHTMLerr* list) {
  std::string text;
  for (const CHTMLerr* e = list; e != nullptr; e = e->GetNextError()) text += std::string(e->GetMsg()) + ";";
  return text;
}

TEST(ErrorList, TwinsShareUntilOneChanges) {
  CNode page;
  page.AppendError(3, 1, "first");
  page.AppendError(9, 2, "second");
  CNode twin;
  twin.TakeResultsOf(page);
  EXPECT_EQ(twin.errorList(), page.errorList());  // the same records, not a copy
  twin.AppendError(12, 0, "own");
  EXPECT_EQ(Messages(page.errorList()), "first;second;");
  EXPECT_EQ(Messages(twin.errorList()), "first;second;own;");
  EXPECT_EQ(twin.errorList()->GetNextError()->GetLine(), 9);
  page.SetErrorList(nullptr);
  EXPECT_EQ(Messages(twin.errorList()), "first;second;own;");
}

TEST(ErrorList, LongChainsAreFreedWithoutRecursion) {
  CNode node;
  for (int i = 0; i < 300000; ++i) node.AppendError(i, 1, "nested too deep");
  int count = 0;
  for (const CHTMLerr* e = node.errorList(); e != nullptr; e = e->GetNextError()) ++count;
  EXPECT_EQ(count, 300000);
  node.SetErrorList(nullptr);
  EXPECT_EQ(node.errorList(), nullptr);
}

TEST(SharedTexts, EqualTextsShareOneCopyAndGoWithTheirLastHolder) {
  std::size_t before = SharedText::PoolSize();
  {
    SharedText a(std::string("a text no other test uses"));
    SharedText b("a text no other test uses");
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(SharedText::PoolSize(), before + 1);
    SharedText absent(static_cast<const char*>(nullptr));
    EXPECT_FALSE(absent.present());
    EXPECT_EQ(absent.c_str(), nullptr);
    EXPECT_EQ(absent.view(), "");
    SharedText cut(std::string_view("up to\0here", 10));
    EXPECT_EQ(cut.view(), "up to");
  }
  EXPECT_EQ(SharedText::PoolSize(), before);
}

}  // namespace
}  // namespace corvane::sitemodel

namespace corvane::sitemodel {
namespace {

// The node's own data, as CopyNode copies it.
std::string OwnData(const CNode& n) {
  auto t = [](const char* s) { return s != nullptr ? std::string(s) : std::string("-"); };
  return t(n.url()) + "|" + t(n.hyperlink()) + "|" + t(n.label()) + "|" + t(n.localFile()) + "|" +
         std::to_string(n.flags()) + "|" + t(n.scheme()) + "|" + t(n.host()) + "|" + std::to_string(n.port()) + "|" +
         t(n.path()) + "|" + t(n.file()) + "|" + t(n.query()) + "|" + t(n.fragment()) + "|" + t(n.mimeType()) + "|" +
         t(n.method()) + "|" + std::to_string(n.fileStatus().size) + "/" + std::to_string(n.fileStatus().modified) +
         "|" + std::string(ReasonKindName(n.reason().kind)) + ":" + n.reason().detail + "|" + std::to_string(n.line()) +
         ":" + std::to_string(n.column());
}

std::vector<std::string> ChildData(const CNode& n) {
  std::vector<std::string> out;
  for (const CNode* c = n.firstChild(); c != nullptr; c = c->nextSibling()) out.push_back(OwnData(*c));
  return out;
}

// Copies made on demand must be exactly the copies made at once, whatever
// happens to the source's children in between.
TEST(DeferredCopies, AgreeWithCopiesMadeAtOnce) {
  std::mt19937 random(4242);
  const std::array<const char*, 5> links = {"a.html", "b.html#x", "/c/", "d.gif", "http://far/e.html"};
  for (int round = 0; round < 200; ++round) {
    CNode root;
    root.SetHyperlink("http://h/", nullptr);
    std::vector<CNode*> sources;
    for (int s = 0; s < 3; ++s) {
      CNode& source = root.AppendChild(std::make_unique<CNode>());
      source.SetHyperlink(links[random() % links.size()], &root);
      for (int c = 0; c < 4; ++c) AddLink(source, links[random() % links.size()]);
      sources.push_back(&source);
    }
    struct Waiting {
      CNode* copier;
      std::vector<std::string> expected;
    };
    std::vector<Waiting> waiting;
    // Copiers are copied from in turn, but only the original sources change.
    std::vector<CNode*> copyable = sources;
    for (int step = 0; step < 40; ++step) {
      CNode* source = sources[random() % sources.size()];
      switch (random() % 7) {
        case 0: {  // a new node waits to copy the children of a source or of a waiting node
          CNode* from = copyable[random() % copyable.size()];
          CNode& copier = root.AppendChild(std::make_unique<CNode>());
          std::vector<std::string> expected;
          if (random() % 2 == 0) {
            expected = ChildData(*from);  // a look: makes a waiting node's copies
            copier.CopyChildrenOf(*from);
          } else {
            // From a node that may still wait itself, asked before anyone looks.
            copier.CopyChildrenOf(*from);
            const bool has = copier.HasChildren();
            expected = ChildData(*from);
            ASSERT_EQ(has, !expected.empty()) << "round " << round << " step " << step;
          }
          waiting.push_back({&copier, expected});
          copyable.push_back(&copier);
          break;
        }
        case 1:
        case 2: {  // a source child is examined, relinked or relabelled
          std::vector<CNode*> children;
          for (CNode* c = source->firstChild(); c != nullptr; c = c->nextSibling()) children.push_back(c);
          if (children.empty()) break;
          CNode* child = children[random() % children.size()];
          switch (random() % 6) {
            case 0:
              child->AddProblem(kFlagBroken, Outcome(ReasonKind::NoLocalFile, "no file /tmp/x" + std::to_string(step)));
              child->SetLocalFile("/tmp/x" + std::to_string(step));
              break;
            case 4:
              child->ParseUrl("http://moved/dir/", nullptr);  // a BASE element in it
              child->ComposeUrl();
              child->SetMethod("POST");
              break;
            case 5: {
              CNode result;
              result.SetMimeType("image/gif");
              result.AddProblem(kFlagExternal | kFlagNotVerified, Outcome(ReasonKind::ConnectionRefused, "refused"));
              child->TakeResultsOf(result);
              break;
            }
            case 1:
              child->SetMimeType("text/html");
              child->SetFileStatus({step, static_cast<uint32_t>(step)});
              break;
            case 2: child->SetHyperlink(links[random() % links.size()], source); break;
            default: child->SetLabel("label " + std::to_string(step)); break;
          }
          break;
        }
        case 3:  // the source gains a link
          AddLink(*source, links[random() % links.size()]);
          break;
        case 4:  // the source is examined again
          if (random() % 3 == 0) source->DeleteChildren();
          break;
        default:  // someone looks at a waiting node's children
          if (!waiting.empty()) {
            Waiting& w = waiting[random() % waiting.size()];
            // Answered without making the copies, as a look at them would.
            ASSERT_EQ(w.copier->HasChildren(), !w.expected.empty()) << "round " << round << " step " << step;
            ASSERT_EQ(ChildData(*w.copier), w.expected) << "round " << round << " step " << step;
          }
          break;
      }
    }
    for (Waiting& w : waiting) {
      ASSERT_EQ(w.copier->HasChildren(), !w.expected.empty()) << "round " << round;
      ASSERT_EQ(ChildData(*w.copier), w.expected) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace corvane::sitemodel

namespace corvane::sitemodel {
namespace {

TEST(SharedTexts, ManyTextsComeAndGoWithoutLosingAny) {
  // Enough texts to make the table grow several times, then half of them
  // released in an order that breaks up runs of neighbouring slots.
  std::vector<SharedText> texts;
  for (int i = 0; i < 20000; ++i) texts.emplace_back("text number " + std::to_string(i));
  const std::size_t before = SharedText::PoolSize();
  for (int i = 0; i < 20000; i += 2) texts[static_cast<std::size_t>(i)] = SharedText();
  EXPECT_EQ(SharedText::PoolSize(), before - 10000);
  for (int i = 1; i < 20000; i += 2) {
    SharedText again("text number " + std::to_string(i));
    ASSERT_EQ(again.c_str(), texts[static_cast<std::size_t>(i)].c_str()) << i;
  }
  SharedText fresh("text number 0");
  EXPECT_EQ(fresh.view(), "text number 0");
  EXPECT_EQ(SharedText::PoolSize(), before - 9999);
}

// Which children were made against the parts their page has now: only
// those made after the page's own link last moved (a BASE element).
TEST(NodeOwnership, ChildrenMadeAfterThePagesPartsLastMoved) {
  CNode page;
  page.SetHyperlink("http://h/a/page.html", nullptr);
  auto add = [&page](const char* link) {
    CNode& child = page.AppendChild(std::make_unique<CNode>());
    child.SetHyperlink(link, &page);
    return child.siblingOrder();
  };
  EXPECT_EQ(page.childrenMadeWithTheseParts(), 0u);
  add("x.html");
  add("y.html");
  EXPECT_EQ(page.childrenMadeWithTheseParts(), 0u) << "children changing their own links move nothing of the page";
  page.ParseUrl("http://h/b/", nullptr);
  page.ComposeUrl();
  EXPECT_EQ(page.childrenMadeWithTheseParts(), 2u);
  const uint32_t third = add("z.html");
  EXPECT_GE(third, page.childrenMadeWithTheseParts());
  EXPECT_EQ(std::string(page.lastChild()->url()), "http://h/b/z.html");
  page.DeleteChildren();
  page.SetPath("/c/");
  EXPECT_EQ(page.childrenMadeWithTheseParts(), 0u);
}

}  // namespace
}  // namespace corvane::sitemodel
