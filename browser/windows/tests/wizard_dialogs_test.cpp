// The wizard dialogs (156, 157) and the document actions in the windows,
// offscreen on a private store.
#include "browser/windows/wizard_dialogs.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <string>
#include <vector>

#include "browser/tree_rows.h"
#include "browser/windows/arbor_doc.h"
#include "browser/windows/arbor_view.h"
#include "browser/windows/document_actions_ui.h"
#include "browser/windows/main_frame.h"
#include "browser/windows/tree_list_box.h"
#include "platform/registry.h"
#include "platform/testsupport/test_support.h"
#include "resources/lumetra_resources.h"
#include "resources/lumetra_wizard_dialogs.h"
#include "sitemodel/app_state.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"
#include "ui/help.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

namespace lm = resources::lumetra;
using Words = std::vector<std::string>;

class WizardDialogTest : public ui::testing::QtTest {
 protected:
  // EXPECT is used here because ASSERT returns a value-less return, which a constructor does not
  // allow; a failed key creation is still recorded as a failure of the test.
  WizardDialogTest() {
    root_ = reg::LocalMachine();
    EXPECT_EQ(reg::RegCreateKey(root_, kLumetraToolKey, toolKey_), reg::kSuccess);
  }
  // Each wizard is a key of its own below the type text/html, so no other type has any in these
  // tests. An empty description is not written at all, which leaves the value missing rather than
  // blank.
  void AddWizard(const std::string& name, const std::string& description, const std::string& commandLine) {
    reg::RegKey wizard;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(reg::RegCreateKey(toolKey_, "Wizards\\text/html\\" + name, wizard), reg::kSuccess);
    if (!description.empty()) reg::SetString(wizard, "Description", description);
    reg::SetString(wizard, "CommandLine", commandLine);
  }
  // Reads the lines in the order shown, so comparing the result checks the sorting as well as the
  // names.
  static Words ListOf(ui::CDialog& dialog) {
    Words names;
    ui::DlgItem list = dialog.Item(lm::kIdWizardList);
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.GetText(i));
    return names;
  }

  // Declared before the keys: members are built in this order and destroyed in reverse, so the
  // private store is there before the first key is opened and outlives both.
  corvane::testing::PrivateStore store_;
  reg::RegKey root_, toolKey_;
};

TEST_F(WizardDialogTest, TablesAreSound) {
  // CheckTemplate answers with the problems it found, so an empty answer is a pass.
  for (const resources::DialogTemplate* dialog : {&lm::NewDocumentTemplate(), &lm::SelectWizardTemplate()})
    EXPECT_TRUE(resources::CheckTemplate(*dialog).empty()) << dialog->caption;
  EXPECT_EQ(resources::FindDialog(lm::kProgram, lm::kNewDocumentDialogId)->caption, "New Document");
  EXPECT_EQ(resources::FindDialog(lm::kProgram, lm::kSelectWizardDialogId)->caption, "Select Wizard");
}

TEST_F(WizardDialogTest, NewDocumentOffersTheEditorFirstAndTheWizardsSorted) {
  // Added out of order on purpose for the sort check below. In a plain byte comparison "W" (0x57)
  // would come before "a" (0x61), so "another" in first place also shows that case is ignored.
  AddWizard("What's New Wizard", "Writes a What's New page", "kestrin %s");
  AddWizard("another", "", "other %s");
  CNewDocumentDlg dialog(toolKey_, "text/html");
  dialog.Create();
  ASSERT_FALSE(dialog.IsEnded());
  EXPECT_EQ(dialog.CheckedRadioButton(lm::kIdAskEditor, lm::kIdUseWizard), lm::kIdAskEditor);
  // The wizard controls are grey as long as the editor is the choice, though the list is already
  // filled and its first line selected.
  for (int id : {lm::kIdWizardLabel, lm::kIdWizardList, lm::kIdDescriptionGroup, lm::kIdDescriptionText})
    EXPECT_FALSE(dialog.Item(id).IsEnabled()) << id;
  EXPECT_EQ(ListOf(dialog), (Words{"another", "What's New Wizard"}));
  EXPECT_EQ(dialog.Item(lm::kIdWizardList).CurSel(), 0);
  EXPECT_EQ(dialog.Item(lm::kIdDescriptionText).Text(), "None");  // the first has none
  EXPECT_EQ(dialog.Item(lm::kIdNotExistText).Text(), "The document you selected does not exist.");

  dialog.Item(lm::kIdUseWizard).Click();
  for (int id : {lm::kIdWizardLabel, lm::kIdWizardList, lm::kIdDescriptionGroup, lm::kIdDescriptionText})
    EXPECT_TRUE(dialog.Item(id).IsEnabled()) << id;
  dialog.Item(lm::kIdWizardList).SetCurSel(1);
  // The test moves the selection and then sends the notification itself; the description is
  // expected to follow once the dialog has handled SelChange.
  dialog.SendCommand(lm::kIdWizardList, ui::Notify::SelChange);
  EXPECT_EQ(dialog.Item(lm::kIdDescriptionText).Text(), "Writes a What's New page");
  dialog.Item(lm::kIdAskEditor).Click();
  EXPECT_FALSE(dialog.Item(lm::kIdWizardList).IsEnabled());
  // Chosen again because the list has just been disabled; the outcome below has to be UseWizard.
  dialog.Item(lm::kIdUseWizard).Click();

  // A double click on a line ends the dialog without IDOK being sent. The command line comes back
  // as stored, its %s not yet filled in.
  dialog.SendCommand(lm::kIdWizardList, ui::Notify::DoubleClicked);
  ASSERT_TRUE(dialog.IsEnded());
  const NewDocumentAnswer answer = dialog.Answer();
  EXPECT_EQ(answer.outcome, NewDocumentAnswer::UseWizard);
  EXPECT_EQ(answer.commandLine, "kestrin %s");
}

TEST_F(WizardDialogTest, TheAnswersOfNewDocument) {
  AddWizard("One", "First", "one %s");
  // The outcome depends on the button and the radio choice together: OK gives AskEditor or
  // UseWizard, while Cancel wins even when a wizard was chosen.
  const struct {
    int button;
    bool wizard;
    NewDocumentAnswer::Outcome outcome;
  } cases[] = {
      {IDOK, false, NewDocumentAnswer::AskEditor},
      {IDOK, true, NewDocumentAnswer::UseWizard},
      {IDCANCEL, true, NewDocumentAnswer::Cancelled},
  };
  for (const auto& c : cases) {
    // A new dialog for each case, since the command ends it.
    CNewDocumentDlg dialog(toolKey_, "text/html");
    dialog.Create();
    if (c.wizard) dialog.Item(lm::kIdUseWizard).Click();
    dialog.SendCommand(c.button);
    ASSERT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.Answer().outcome, c.outcome) << c.button << c.wizard;
  }
}

TEST_F(WizardDialogTest, WithoutWizardsBothDialogsCloseAtOnce) {
  AddWizard("One", "First", "one %s");
  // The only wizard belongs to text/html, so both another type and an empty type find none.
  for (const char* type : {"image/gif", ""}) {
    CNewDocumentDlg newDocument(toolKey_, type);
    // DoModal returns with no input from the test. IDCANCEL alone would look like a user's cancel;
    // only the outcome NoWizards tells the two apart.
    EXPECT_EQ(newDocument.DoModal(), IDCANCEL);
    EXPECT_EQ(newDocument.Answer().outcome, NewDocumentAnswer::NoWizards) << type;
    CSelectWizardDlg select(toolKey_, type);
    EXPECT_EQ(select.DoModal(), IDCANCEL);
    EXPECT_EQ(select.Answer().outcome, WizardAnswer::NoWizards) << type;
  }
}

TEST_F(WizardDialogTest, SelectWizardHasNothingDisabledAndAnswersTheChosenLine) {
  AddWizard("Beta", "Second", "beta %s");
  AddWizard("Alpha", "First", "alpha %s");
  CSelectWizardDlg dialog(toolKey_, "text/html");
  dialog.Create();
  EXPECT_EQ(ListOf(dialog), (Words{"Alpha", "Beta"}));
  EXPECT_TRUE(dialog.Item(lm::kIdWizardList).IsEnabled());
  // This dialog has no choice between editor and wizard, so the radio button is missing
  // altogether, not merely disabled.
  EXPECT_FALSE(dialog.Item(lm::kIdAskEditor).IsValid());
  EXPECT_EQ(dialog.Item(lm::kIdDescriptionText).Text(), "First");
  dialog.Item(lm::kIdWizardList).SetCurSel(1);
  dialog.SendCommand(lm::kIdWizardList, ui::Notify::SelChange);
  dialog.SendCommand(IDOK);
  EXPECT_EQ(dialog.Answer().outcome, WizardAnswer::Chosen);
  EXPECT_EQ(dialog.Answer().commandLine, "beta %s");
}

TEST_F(WizardDialogTest, HelpCommandsOpenTheirKeywordsTopics) {
  std::vector<std::string> opened;
  // The opener is replaced for the whole program and captures a local vector by reference, so the
  // previous one has to be put back before this test returns.
  ui::HelpOpener previous = ui::SetHelpOpener([&opened](const QUrl& url) {
    // Only the fragment is kept: the check is on the topic's keyword, not on where the help pages
    // lie.
    opened.push_back(url.fragment().toStdString());
    return true;
  });
  lm::RegisterResources();
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  ViewActions actions;
  InstallDocumentActions(frame, actions);
  frame.Commands().Execute(lm::kIdHelpContents);
  // The tree window's own help commands wait for a tree window.
  for (int id : {resources::kIdHelpIndex, lm::kIdHelpMenus, lm::kIdHelpIcons, lm::kIdHelpKeys, lm::kIdHelpCommandLine,
                 lm::kIdHelpGlossary})
    EXPECT_FALSE(frame.Commands().Query(id).enabled) << id;
  for (int id : {lm::kIdServerAdmin, lm::kIdSorvik, lm::kIdMapEditor})
    EXPECT_TRUE(frame.Commands().Query(id).enabled) << id;
  ui::SetHelpOpener(previous);
  EXPECT_EQ(opened, Words{"contents"});
  // The actions started out default-made; InstallDocumentActions is what fills in these callbacks.
  EXPECT_TRUE(actions.open);
  EXPECT_TRUE(actions.wizards);
  EXPECT_TRUE(actions.browserPreview);
  // Undoes the installation while the frame and the actions still exist.
  RemoveDocumentActions();
}

TEST_F(WizardDialogTest, WizardsNeedANodeWithATypeThatIsNotVirtual) {
  Session session_;
  auto* root = new CNode();
  root->SetHyperlink("index.html", nullptr);
  root->SetKind(NodeKind::Html);
  root->SetExamined(true);
  CArborDoc doc(session_, root, true);
  // The handler does nothing: only whether the command is enabled is under test, never its effect.
  doc.actions().wizards = [](CArborView&, CNode*) {};
  CArborView view(doc);
  ASSERT_TRUE(view.BuildTree());
  // The command is judged by the selected node, so the root must be selected before the first
  // query.
  ASSERT_TRUE(view.list()->rows().SelectNode(*view.root()));
  const struct {
    uint32_t flags;
    const char* type;
    bool enabled;
  } cases[] = {
      {0, "text/html", true}, {kFlagVirtual, "text/html", false}, {0, "", false}, {kFlagBroken, "text/html", true}};
  // Flags and type change on the live node with no notice to the view, so each query has to work
  // out the state afresh. A broken node keeps its wizards; a virtual one, or one with an empty
  // type, does not.
  for (const auto& c : cases) {
    view.root()->SetFlags(c.flags);
    view.root()->SetMimeType(c.type);
    EXPECT_EQ(view.Commands().Query(lm::kIdWizards).enabled, c.enabled) << c.flags << " " << c.type;
  }
}

}  // namespace
}  // namespace corvane::browser
