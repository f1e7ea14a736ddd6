/*
 * Drives the document commands from a row or tool down to the started program. The settings live
 * in a test store, message boxes go to a recording sink, and scripted dialogs give the answers a
 * user would. Each test sets up a node and some settings, runs one or more commands, then checks
 * the boxes, the dialogs asked for and the recorded command line. Started programs can outlive the
 * command that began them, so the fixture clears the records first and ends the programs last.
 */
#include "browser/document_actions.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "browser/tests/actions/actions_support.h"
#include "browser/wizard_catalog.h"
#include "platform/message_box.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

namespace fs = std::filesystem;
using testing::ClearRecords;
using testing::EndRecordedPrograms;
using testing::kRecorder;
using testing::ProcessExists;
using testing::Records;
using testing::WaitForRecords;
using Words = std::vector<std::string>;

// The two wizard dialogs, answering what the test queued and noting the
// document types they were shown for.
class ScriptedDialogs : public DocumentDialogs {
 public:
  // Uses up one queued answer per call, and gives a default answer once the queue is empty. The
  // number noted in front of the type tells the two dialogs apart.
  NewDocumentAnswer ChooseNewDocument(std::string_view type) override {
    asked.push_back("156 " + std::string(type));
    NewDocumentAnswer answer = newDocument.empty() ? NewDocumentAnswer{} : newDocument.front();
    if (!newDocument.empty()) newDocument.pop_front();
    return answer;
  }
  WizardAnswer ChooseWizard(std::string_view type) override {
    asked.push_back("157 " + std::string(type));
    // Not used up: the same answer is given until the test sets another.
    return wizard;
  }
  std::deque<NewDocumentAnswer> newDocument;
  WizardAnswer wizard;
  std::vector<std::string> asked;
};

class DocumentActionsTest : public ::testing::Test {
 protected:
  DocumentActionsTest() : sink_scope_(sink_) {
    ClearRecords();
    // The admin folder has to exist because one of the tools is started in it.
    fs::create_directories(dir_ / "www/admin");
    // Stored with a slash at the end, while the tests expect folders without a doubled or trailing
    // one, such as "www/admin" and "www".
    reg::SetString(serverKey_, "ServerRoot", Www() + "/");
  }
  ~DocumentActionsTest() override {
    // These records are shared beyond a single DocumentActions, so a tool left running here would
    // still be known in the next test.
    ToolProcessRecords& records = ToolProcesses();
    for (ProcessRecord* record :
         {&records.sorvik, &records.mapEditor, &records.serverAdmin, &records.browser, &records.wizard})
      record->End();
    EndRecordedPrograms();  // the wizards that ran on beside a later one
  }
  std::string Www() const { return (dir_ / "www").string(); }
  DocumentActions Actions(std::string machine = "") {
    return DocumentActions(serverKey_, toolKey_, std::move(machine), dialogs_);
  }
  // The type stays text/html unless a test passes another, even for folders and pictures, and the
  // address is the same for every node.
  std::unique_ptr<CNode> Node(const std::string& localFile, uint32_t flags, NodeKind kind = NodeKind::Html,
                              const char* type = "text/html") {
    auto node = std::make_unique<CNode>();
    node->SetHyperlink("http://localhost/docs/page.html", nullptr);
    node->SetLocalFile(localFile);
    node->SetFlags(flags);
    node->SetKind(kind);
    node->SetMimeType(type);
    return node;
  }
  // Expects exactly one box, so a test that shows several must clear the sink in between. The
  // count is asserted first because Last() needs a box to look at.
  void ExpectBox(std::string_view text, std::string_view caption, MbIcon icon) {
    ASSERT_EQ(sink_.Count(), 1u);
    EXPECT_EQ(sink_.Last().text, text);
    EXPECT_EQ(sink_.Last().caption, caption);
    EXPECT_EQ(sink_.Last().icon, icon);
  }

  corvane::testing::ServerStore store_{kServerKey};
  corvane::testing::TempDir dir_;
  // Declared before the scope that is built from it, so it also outlives that scope.
  RecordingMessageSink sink_;
  ScopedMessageSink sink_scope_;
  // Refers into store_, which therefore has to be declared first.
  const reg::RegKey& serverKey_ = store_.server();
  reg::RegKey toolKey_ = corvane::testing::CreateStoreKey(kLumetraToolKey);
  ScriptedDialogs dialogs_;
};

TEST_F(DocumentActionsTest, OpenShowsTheBoxesOfItsFailures) {
  fs::create_directories(dir_ / "www/folder");
  dir_.Write("www/picture.png", "\x89PNG\r\n\x1a\n");
  // None of these rows has kFlagBroken. That is why the missing gone.html ends in a box here,
  // while a broken row with a missing file asks how to create it.
  const struct {
    std::string file;
    uint32_t flags;
    NodeKind kind;
    std::string_view text;
    std::string caption;
    MbIcon icon;
  } cases[] = {
      {Www() + "/page.html", kFlagNotVerified, NodeKind::Html, kNotAccessibleText, "Open Document", MbIcon::Stop},
      {Www() + "/page.html", kFlagNotVerified | kFlagExternal, NodeKind::Html, kNotAccessibleText, "Open Document",
       MbIcon::Stop},
      // No DirIndex key at all.
      {Www() + "/folder", 0, NodeKind::HtmlDir, kNoIndexDocText, "Open Document", MbIcon::Stop},
      // Nothing opens the file's type, or it is not there at all.
      {Www() + "/picture.png", 0, NodeKind::Image, kCannotOpenText, Www() + "/picture.png", MbIcon::Stop},
      {Www() + "/gone.html", 0, NodeKind::Html, kCannotOpenText, Www() + "/gone.html", MbIcon::Stop},
      // An external document with no copy here (not fetched): the notice
      // alone, with nothing after it to open.
      {"", kFlagExternal, NodeKind::Html, kExternalCopyText, "Open Document", MbIcon::Information},
  };
  for (const auto& c : cases) {
    sink_.Clear();
    Actions().OpenRow(*Node(c.file, c.flags, c.kind));
    ExpectBox(c.text, c.caption, c.icon);
  }
  EXPECT_TRUE(dialogs_.asked.empty());
  EXPECT_TRUE(Records().empty());
}

TEST_F(DocumentActionsTest, OpenHandsTheDocumentToItsProgram) {
  // The blank in the name must not split it into two arguments.
  const fs::path page = dir_.Write("www/page one.html", "<p>x</p>");
  Actions().OpenRow(*Node(page.string(), kFlagMapped));
  EXPECT_EQ(sink_.Count(), 0u);
  const auto records = WaitForRecords(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].argv, (Words{kRecorder, page.string()}));
}

TEST_F(DocumentActionsTest, AnExternalDocumentOpensItsLocalCopyAfterTheNotice) {
  // The copy lies outside the server root, and the notice does not keep it from being opened.
  const fs::path copy = dir_.Write("lm1.html", "<p>copy</p>");
  Actions().OpenRow(*Node(copy.string(), kFlagExternal));
  ExpectBox(kExternalCopyText, "Open Document", MbIcon::Information);
  const auto records = WaitForRecords(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].argv, (Words{kRecorder, copy.string()}));
}

TEST_F(DocumentActionsTest, AMissingDocumentIsMadeByTheChosenWay) {
  // If a new document were opened through this setting, the recorded arguments would not match.
  reg::SetString(toolKey_, "BrowserCommand", "unused");
  const std::string missing = Www() + "/new page.html";
  // Only UseWizard takes the command from the answer; AskEditor ignores the one it carries. In
  // "--new %s" the path replaces %s as a single argument, although "new page.html" has a blank in
  // it.
  const struct {
    NewDocumentAnswer answer;
    Words argv;  // what was started; empty: nothing
  } cases[] = {
      {{NewDocumentAnswer::Cancelled, ""}, {}},
      // No wizards for the type: straight to the editor.
      {{NewDocumentAnswer::NoWizards, ""}, {kRecorder, missing}},
      {{NewDocumentAnswer::AskEditor, "ignored %s"}, {kRecorder, missing}},
      {{NewDocumentAnswer::UseWizard, kRecorder + " --new %s"}, {kRecorder, "--new", missing}},
  };
  for (const auto& c : cases) {
    ClearRecords();
    dialogs_.asked.clear();
    dialogs_.newDocument = {c.answer};
    Actions().OpenRow(*Node(missing, kFlagBroken));
    // Comparing the whole list also shows that the dialog came up just once.
    EXPECT_EQ(dialogs_.asked, Words{"156 text/html"});
    EXPECT_EQ(sink_.Count(), 0u);
    if (c.argv.empty()) {
      // That nothing starts can only be seen by waiting a while; the wait ends early if a record
      // does turn up.
      EXPECT_TRUE(testing::RecordsAfterAWhile().empty());
      continue;
    }
    const auto records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u) << c.answer.outcome;
    EXPECT_EQ(records[0].argv, c.argv);
    EXPECT_FALSE(fs::exists(missing));  // the lookup's empty file is gone
  }
}

TEST_F(DocumentActionsTest, AFolderOffersToCreateItsIndexDocument) {
  fs::create_directories(dir_ / "www/docs");
  // With the key and its IndexDoc in place, the folder leads to docs/index.html. That file is
  // missing, so the new document dialog comes up even though the row has no kFlagBroken.
  reg::RegKey dirIndex;
  ASSERT_EQ(reg::RegCreateKey(serverKey_, "DirIndex", dirIndex), reg::kSuccess);
  reg::SetString(dirIndex, "IndexDoc", "index.html");
  dialogs_.newDocument = {{NewDocumentAnswer::AskEditor, ""}};
  Actions().OpenRow(*Node(Www() + "/docs", 0, NodeKind::HtmlDir));
  EXPECT_EQ(dialogs_.asked, Words{"156 text/html"});
  const auto records = WaitForRecords(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].argv, (Words{kRecorder, Www() + "/docs/index.html"}));
}

TEST_F(DocumentActionsTest, NoEditorForANewDocumentIsReported) {
  // The three ways to have no editor: a type without a program, a folder that does not exist, and
  // an empty path. The box has the path as its caption, so the last caption is empty.
  const struct { std::string path; } cases[] = {{Www() + "/new.png"}, {Www() + "/no folder/new.html"}, {""}};
  for (const auto& c : cases) {
    sink_.Clear();
    dialogs_.newDocument = {{NewDocumentAnswer::NoWizards, ""}};
    Actions().OpenRow(*Node(c.path, kFlagBroken));
    ExpectBox(kCannotCreateText, c.path, MbIcon::Stop);
    // The lookup must leave no file behind when it finds no program either.
    EXPECT_FALSE(fs::exists(Www() + "/new.png"));
  }
}

TEST_F(DocumentActionsTest, AnImageMapGoesToTheMapEditorWithItsName) {
  reg::SetString(toolKey_, "QuadrelCommand", kRecorder);
  auto node = Node(Www() + "/nav.map", 0, NodeKind::ImageMap, "application/x-imagemap");
  // The editor is given this name and not the full local path. The machine name goes in front of
  // it as "-r web1".
  node->SetFile("nav.map");
  Actions("web1").OpenRow(*node);
  const auto records = WaitForRecords(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].argv, (Words{kRecorder, "-r", "web1", "nav.map"}));
  EXPECT_EQ(records[0].cwd, Www());
  EXPECT_EQ(sink_.Count(), 0u);
}

TEST_F(DocumentActionsTest, AToolStartedAgainEndsItsFirstInstanceButWizardsRunOn) {
  // Started programs inherit this. The test needs them still running when it looks at them, or it
  // could not tell ended from finished.
  corvane::testing::ScopedEnv linger("CORVANE_RECORD_LINGER", "30");
  reg::SetString(toolKey_, "IndexCommand", kRecorder);
  DocumentActions actions = Actions("web1");
  actions.LaunchTool(Tool::Sorvik);
  auto records = WaitForRecords(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].argv, (Words{kRecorder, "-r", "web1"}));
  EXPECT_EQ(records[0].cwd, Www() + "/admin");
  // Kept now, because the id is needed after the second start.
  const int first = records[0].pid;
  actions.LaunchTool(Tool::Sorvik);
  EXPECT_FALSE(ProcessExists(first));  // gone before the second one started
  // The first record stays although its program is gone, so two are expected; oldest first makes
  // records[1] the second start.
  records = WaitForRecords(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(ProcessExists(records[1].pid));

  // This also drops the record of the tool that is still running, so EndRecordedPrograms no longer
  // finds it and the fixture has to end it through its process record.
  ClearRecords();
  // The second wizard must not end the first, unlike a tool that is started twice.
  ASSERT_TRUE(actions.LaunchWizard(kRecorder + " %s", "/a.html"));
  ASSERT_TRUE(actions.LaunchWizard(kRecorder + " %s", "/b.html"));
  records = WaitForRecords(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(ProcessExists(records[0].pid));
  EXPECT_TRUE(ProcessExists(records[1].pid));
}

TEST_F(DocumentActionsTest, BrowserPreviewFallsBackToTheDesktopBrowser) {
  auto node = Node(Www() + "/page.html", kFlagMapped);
  const std::string url = node->url();
  DocumentActions actions = Actions();
  // Without a node there is no address, so nothing starts, although the desktop has a browser.
  actions.BrowserPreview(nullptr);
  EXPECT_TRUE(testing::RecordsAfterAWhile().empty());

  // The setting's program, in the server root.
  reg::SetString(toolKey_, "BrowserCommand", kRecorder);
  actions.BrowserPreview(node.get());
  auto records = WaitForRecords(1);
  ASSERT_EQ(records.size(), 1u);
  // The command has no %s, and the address is added as its last argument.
  EXPECT_EQ(records[0].argv, (Words{kRecorder, url}));
  EXPECT_EQ(records[0].cwd, Www());

  // No setting and no glimmer anywhere: the desktop's browser.
  ClearRecords();
  reg::RegDeleteValue(toolKey_, "BrowserCommand");
  // This folder is never made, so a search of the path finds no browser.
  corvane::testing::ScopedEnv path("PATH", (dir_ / "empty").string());
  actions.BrowserPreview(node.get());
  // Both launches record the same arguments; had the earlier record not been cleared, it would
  // pass for this one.
  records = WaitForRecords(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].argv, (Words{kRecorder, url}));
}

TEST_F(DocumentActionsTest, WizardsCommand) {
  auto node = Node(Www() + "/page.html", kFlagMapped);
  dialogs_.wizard = {WizardAnswer::NoWizards, ""};
  Actions().RunWizardFor(*node);
  ExpectBox("There are no wizards associated with the document type text/html", "Wizards", MbIcon::None);
  EXPECT_EQ(sink_.Last().buttons, MbButtons::Ok);

  sink_.Clear();
  // Cancelling is no failure and shows no box.
  dialogs_.wizard = {WizardAnswer::Cancelled, ""};
  Actions().RunWizardFor(*node);
  EXPECT_EQ(sink_.Count(), 0u);

  dialogs_.wizard = {WizardAnswer::Chosen, kRecorder + " %s"};
  Actions("web1").RunWizardFor(*node);
  const auto records = WaitForRecords(1);
  ASSERT_EQ(records.size(), 1u);
  // With a machine name set, "-r web1" comes before the path that replaces %s.
  EXPECT_EQ(records[0].argv, (Words{kRecorder, "-r", "web1", Www() + "/page.html"}));
  // The list was never cleared, so it shows one question for each of the three runs.
  EXPECT_EQ(dialogs_.asked, (Words{"157 text/html", "157 text/html", "157 text/html"}));
}

TEST_F(DocumentActionsTest, TheCatalogReadsWhatCanBeRead) {
  WizardCatalog catalog;
  EXPECT_FALSE(catalog.Open(toolKey_, "text/html"));  // no Wizards key
  reg::RegKey wizards, type, first, second;
  // The backslash separates the levels of the key; the slash is part of the type's name.
  ASSERT_EQ(reg::RegCreateKey(toolKey_, "Wizards\\text/html", type), reg::kSuccess);
  ASSERT_EQ(reg::RegCreateKey(type, "Zeta", first), reg::kSuccess);
  ASSERT_EQ(reg::RegCreateKey(type, "alpha", second), reg::kSuccess);
  reg::SetString(first, "Description", "The last one");
  reg::SetString(first, "CommandLine", "zeta %s");
  // A text of exactly the limit already counts as too long.
  reg::SetString(second, "CommandLine", std::string(kWizardCommandLineChars, 'x'));  // too long to read

  // The Wizards key exists by now, so these two fail because of the type alone.
  EXPECT_FALSE(catalog.Open(toolKey_, "image/gif"));
  EXPECT_FALSE(catalog.Open(toolKey_, ""));
  ASSERT_TRUE(catalog.Open(toolKey_, "text/html"));
  // Sorted without regard to case: by plain character codes, and by order of creation, "Zeta"
  // would come first.
  EXPECT_EQ(catalog.Names(), (Words{"alpha", "Zeta"}));
  EXPECT_EQ(catalog.description(), "None");
  catalog.Read("Zeta");
  EXPECT_EQ(catalog.description(), "The last one");
  EXPECT_EQ(catalog.commandLine(), "zeta %s");
  catalog.Read("alpha");  // neither value can be read: the earlier ones stay
  EXPECT_EQ(catalog.description(), "The last one");
  EXPECT_EQ(catalog.commandLine(), "zeta %s");
  // Closing also forgets the names, so nothing of the last type is left to list.
  catalog.Close();
  EXPECT_TRUE(catalog.Names().empty());
}

}  // namespace
}  // namespace corvane::browser
