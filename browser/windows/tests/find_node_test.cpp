// Find Node offscreen: the dialog's Find button driven by control id, the
// values it answers, the progress window's Cancel, and both commands over
// the demo site in a tree view.
#include "browser/windows/find_node.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/search_tree.h"
#include "browser/tree_rows.h"
#include "browser/windows/arbor_doc.h"
#include "browser/windows/arbor_view.h"
#include "browser/windows/tests/demo_server_key.h"
#include "browser/windows/tree_list_box.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/testsupport/test_support.h"
#include "resources/lumetra_find.h"
#include "resources/lumetra_icons.h"
#include "resources/lumetra_resources.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

namespace fs = std::filesystem;
namespace lm = resources::lumetra;

// False as well for a control that is not a push button, because the cast then gives null.
bool IsDefault(const ui::DlgItem& item) {
  auto* button = qobject_cast<QPushButton*>(item.widget());
  return button != nullptr && button->isDefault();
}

class FindDialog : public ui::testing::QtTest {};

TEST_F(FindDialog, BothTemplatesAreSound) {
  // The lookups below go by program and id, and need the templates registered first.
  lm::RegisterFindDialogs();
  for (int id : {lm::kFindNodeDialogId, lm::kFindProgressDialogId}) {
    const resources::DialogTemplate* dialog = resources::FindDialog(lm::kProgram, id);
    ASSERT_NE(dialog, nullptr) << id;
    EXPECT_EQ(dialog->caption, "Find Node");
    // CheckTemplate answers a list of complaints; an empty one means the template is sound.
    EXPECT_EQ(resources::CheckTemplate(*dialog), std::vector<std::string>{}) << id;
  }
  // Find Node is modal; the progress window is not.
  EXPECT_NE(resources::FindDialog(lm::kProgram, lm::kFindNodeDialogId)->style & resources::kModal, 0u);
  EXPECT_EQ(resources::FindDialog(lm::kProgram, lm::kFindProgressDialogId)->style & resources::kModal, 0u);
}

// Each case opens a dialog on the given text and flags, checks the Find button, plays its steps
// and checks again. On opening, just the text counts; after an edit or a click the flag boxes
// count too. With Broken checked beforehand and no text, Find starts disabled, and a click on
// Virtual enables it.
TEST_F(FindDialog, FindIsAvailableAndDefaultExactlyWhenThereIsSomethingToLookFor) {
  struct Step {
    int id;
    const char* text;  // null: a click on the control
  };
  // atOpening and afterSteps are the expected states of the Find button, both for being enabled
  // and for being the default.
  struct Case {
    const char* name;
    const char* text;
    uint32_t flags;
    bool atOpening;
    std::vector<Step> steps;
    bool afterSteps;
  };
  const Case cases[] = {
      {"an empty dialog", "", 0, false, {}, false},
      {"the remembered text", "guide", 0, true, {}, true},
      {"checked boxes do not count on opening", "", kFlagBroken | kFlagVirtual, false, {}, false},
      {"but a click on any box re-evaluates them", "", kFlagBroken, false, {{lm::kIdFindVirtual, nullptr}}, true},
      {"typing a text", "", 0, false, {{lm::kIdFindString, "x"}}, true},
      {"clearing the text again", "", 0, false, {{lm::kIdFindString, "x"}, {lm::kIdFindString, ""}}, false},
      {"a box checked and cleared",
       "",
       0,
       false,
       {{lm::kIdFindExternal, nullptr}, {lm::kIdFindExternal, nullptr}},
       false},
      {"a box left checked when the text goes",
       "",
       0,
       false,
       {{lm::kIdFindBroken, nullptr}, {lm::kIdFindString, "a"}, {lm::kIdFindString, ""}},
       true},
      {"match case is not something to look for", "", 0, false, {{lm::kIdFindMatchCase, nullptr}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FindNodeValues values{c.text, NodeField::Hyperlink, false, c.flags};
    CFindNodeDlg dialog(values);
    dialog.Create();
    EXPECT_EQ(dialog.Item(lm::kIdFindButton).IsEnabled(), c.atOpening);
    EXPECT_EQ(IsDefault(dialog.Item(lm::kIdFindButton)), c.atOpening);
    for (const Step& step : c.steps) {
      if (step.text != nullptr) {
        dialog.Item(step.id).SetText(step.text);
      } else {
        dialog.Item(step.id).Click();
      }
    }
    EXPECT_EQ(dialog.Item(lm::kIdFindButton).IsEnabled(), c.afterSteps);
    EXPECT_EQ(IsDefault(dialog.Item(lm::kIdFindButton)), c.afterSteps);
    // A disabled Find does not end the dialog, nor does Enter (IDOK).
    dialog.SendCommand(IDOK);
    // Sent just where Find should be disabled, because an enabled Find would rightly end the
    // dialog.
    if (!c.afterSteps) dialog.SendCommand(lm::kIdFindButton);
    EXPECT_FALSE(dialog.IsEnded());
  }
}

// Goes through the five "In:" buttons and the field each stands for. Every round starts from the
// same old values, changes all of them and looks at what Find hands back.
TEST_F(FindDialog, FindAnswersTheTextTheFieldTheCaseAndTheFlags) {
  struct Case {
    int button;
    NodeField field;
  };
  const Case cases[] = {{lm::kIdFindInHyperlink, NodeField::Hyperlink},
                        {lm::kIdFindInFileName, NodeField::FileName},
                        {lm::kIdFindInTitle, NodeField::Title},
                        {lm::kIdFindInLabelText, NodeField::Label},
                        {lm::kIdFindInUrl, NodeField::Url}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The dialog works on this object itself, so its changes can be read here after Find.
    FindNodeValues values{"old", NodeField::Url, true, kFlagExternal};
    CFindNodeDlg dialog(values);
    dialog.Create();
    // Prepared from the values given.
    EXPECT_EQ(dialog.Item(lm::kIdFindString).Text(), "old");
    // Takes the first and last id of the radio group and answers the checked one between them.
    EXPECT_EQ(dialog.CheckedRadioButton(lm::kIdFindInHyperlink, lm::kIdFindInLabelText), lm::kIdFindInUrl);
    EXPECT_TRUE(dialog.Item(lm::kIdFindMatchCase).IsChecked());
    EXPECT_TRUE(dialog.Item(lm::kIdFindExternal).IsChecked());

    // 600 characters are more than the field takes; the answer is expected to be cut to
    // kFindStringChars.
    dialog.Item(lm::kIdFindString).SetText(std::string(600, 'w'));
    dialog.Item(c.button).Click();
    // Clicks toggle. Match case and External start checked and end cleared, Broken and Virtual end
    // checked, which gives the flags expected below.
    dialog.Item(lm::kIdFindMatchCase).Click();
    dialog.Item(lm::kIdFindExternal).Click();
    dialog.Item(lm::kIdFindBroken).Click();
    dialog.Item(lm::kIdFindVirtual).Click();
    EXPECT_EQ(values.text, "old");  // nothing is taken before Find
    dialog.Item(lm::kIdFindButton).Click();
    ASSERT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.Result(), lm::kIdFindButton);
    EXPECT_EQ(values.text, std::string(lm::kFindStringChars, 'w'));
    EXPECT_EQ(values.field, c.field);
    EXPECT_FALSE(values.matchCase);
    EXPECT_EQ(values.requiredFlags, kFlagBroken | kFlagVirtual);
  }
  // Cancel leaves the caller's values as they were, even after an edit.
  FindNodeValues values{"kept", NodeField::Title, false, 0};
  CFindNodeDlg cancelled(values);
  cancelled.Create();
  cancelled.Item(lm::kIdFindString).SetText("changed");
  cancelled.Item(IDCANCEL).Click();
  EXPECT_EQ(cancelled.Result(), IDCANCEL);
  EXPECT_EQ(values.text, "kept");
}

// Progress shows a URL and answers whether Cancel has been clicked: false before the click, true
// after it. The click neither closes nor hides the window, so whoever runs the search has to look
// at the answer and stop.
TEST_F(FindDialog, TheProgressWindowShowsItsTextsAndCancelOnlySetsItsFlag) {
  CFindProgressDlg progress("a & <b>");
  EXPECT_TRUE(progress.isVisible());
  auto* searchingFor = qobject_cast<QLabel*>(progress.Item(lm::kIdSearchingFor).widget());
  ASSERT_NE(searchingFor, nullptr);
  EXPECT_EQ(searchingFor->text(), "a & <b>");  // as typed: no mnemonic, no markup
  EXPECT_EQ(searchingFor->textFormat(), Qt::PlainText);
  EXPECT_FALSE(progress.Progress("http://localhost/?a=1&b=2"));
  EXPECT_EQ(progress.shownUrl(), "http://localhost/?a=1&b=2");
  progress.Item(IDCANCEL).Click();
  EXPECT_TRUE(progress.cancelled());
  EXPECT_TRUE(progress.isVisible());
  EXPECT_TRUE(progress.Progress("http://localhost/next"));
}

TEST_F(FindDialog, BothWindowsAsAUserSeesThem) {
  lm::RegisterTreeIcons();
  FindNodeValues values{"guide", NodeField::Title, false, kFlagBroken};
  CFindNodeDlg dialog(values);
  dialog.Create();
  dialog.show();
  CFindProgressDlg progress("guide");
  progress.Progress("http://localhost/docs/guide.html");
  // Lets Qt lay out and paint both windows before they are grabbed.
  QApplication::processEvents();
  // Pictures to look at: build/ui-screenshots/lumetra_find_*.png
  const fs::path folder = corvane::testing::BuildDir() / "ui-screenshots";
  fs::create_directories(folder);
  const QImage find = dialog.grab().toImage();
  EXPECT_TRUE(find.save(QString::fromStdString((folder / "lumetra_find_node.png").string())));
  EXPECT_TRUE(progress.grab().toImage().save(QString::fromStdString((folder / "lumetra_find_progress.png").string())));
  // Each flag box has its status picture at its left.
  for (int id : {lm::kIdFindBroken, lm::kIdFindExternal, lm::kIdFindVirtual}) {
    const QRect box = dialog.Item(id).widget()->geometry();
    bool pictureLeft = false;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      // Labels without a picture are the dialog's plain texts.
      if (label->pixmap().isNull()) continue;
      const QRect at = label->geometry();
      // The picture sits at the label's left; the label itself may be wider.
      const int pictureRight = at.left() + label->pixmap().width();
      // The picture must end at or before the box's left edge and overlap it in height. A 16-pixel
      // picture at 10 ends at 26, so the box may start at 26 or further right.
      pictureLeft = pictureLeft || (pictureRight <= box.left() && at.bottom() >= box.top() && at.top() <= box.bottom());
    }
    EXPECT_TRUE(pictureLeft) << id;
  }
}

// --- the commands over the demo site ----------------------------------------------

class FindCommands : public ui::testing::QtTest {
 protected:
  // The order matters: resources and server key first, then the root, the document on that root
  // and the view on that document. The search state is shared by the whole process, so it is
  // cleared here and again in TearDown.
  void SetUp() override {
    lm::RegisterResources();
    lm::RegisterTreeIcons();
    // An ASSERT that fails in the helper returns from the helper alone; this wrapper makes SetUp
    // stop too.
    ASSERT_NO_FATAL_FAILURE(testing::SetUpExampleSiteServer(site_));
    session_.remoteChecking = false;
    // Answers the dispatcher that was set before, which TearDown puts back.
    previous_ = SetEventDispatcher({});
    TheSearchState() = SearchState{};
    // The document is told that it owns the root, hence the release().
    doc_ = std::make_unique<CArborDoc>(session_, CreateRoot(session_, std::nullopt).release(), true);
    view_ = std::make_unique<CArborView>(*doc_);
    view_->resize(520, 420);
    ASSERT_TRUE(view_->BuildTree());
  }
  void TearDown() override {
    // The view refers to the document, so it goes first. Both must go here: session_ is declared
    // after them and would otherwise be destroyed before them.
    view_.reset();
    doc_.reset();
    TheSearchState() = SearchState{};
    // Drops the registry that the server setup opened into the shared App().
    App().registry = ServerRegistry{};
    SetEventDispatcher(previous_);
  }

  // Answers the Find Node dialog, once it is open, with `drive`.
  void WhenTheDialogOpens(std::function<void(CFindNodeDlg&)> drive) {
    // FindNode does not return while its dialog is open, so the answer has to be arranged
    // beforehand. The timer ticks every 5 ms inside the dialog's own event loop until the active
    // modal window is a Find Node dialog, and then runs drive on it.
    auto timer = std::make_shared<QTimer>();
    timer->setInterval(5);
    QTimer* raw = timer.get();  // owned by pending_ (the lambda must not keep it alive)
    QObject::connect(raw, &QTimer::timeout, [raw, drive] {
      if (auto* dialog = dynamic_cast<CFindNodeDlg*>(QApplication::activeModalWidget())) {
        // Stopped before drive runs, so that events handled during drive cannot start it a second
        // time.
        raw->stop();
        drive(*dialog);
      }
    });
    timer->start();
    // Keeps the timer alive after this function returns; the next call replaces it.
    pending_ = timer;
  }
  // Searches for text, with the given box clicked as well unless box is 0. FindNode answers true
  // once Find was pressed, even if nothing was found, so this also serves searches that fail.
  void FindWith(const char* text, int box = 0) {
    WhenTheDialogOpens([text, box](CFindNodeDlg& dialog) {
      dialog.Item(lm::kIdFindString).SetText(text);
      if (box != 0) dialog.Item(box).Click();
      dialog.Item(lm::kIdFindButton).Click();
    });
    ASSERT_TRUE(FindNode(*view_));
  }
  std::string SelectedLink() const {
    CNode* node = view_->SelectedNode();
    return node != nullptr ? node->hyperlink() : "(none)";
  }

  corvane::testing::PrivateStore store_;
  corvane::testing::TempDir dir_;
  // Built from dir_, so it has to stay declared after it.
  const fs::path site_ = dir_ / "site";
  EventDispatcher previous_;
  std::unique_ptr<CArborDoc> doc_;
  std::unique_ptr<CArborView> view_;
  std::shared_ptr<QTimer> pending_;
  RecordingMessageSink boxes_;
  // Refers to boxes_ and so must follow it; the tests read the messages from there.
  ScopedMessageSink sink_{boxes_};
  Session session_;
};

TEST_F(FindCommands, BrokenFindsTheMissingPageWithItsAncestorsExpandedAndFindNextGoesOnToTheEnd) {
  // An empty text with the Broken box checked: the search goes by the flag alone.
  FindWith("", lm::kIdFindBroken);
  EXPECT_EQ(boxes_.Count(), 0u);
  ASSERT_EQ(SelectedLink(), "missing.html");
  // Every ancestor of the row is expanded; the row is in view.
  CNode* found = view_->SelectedNode();
  const TreeRowList& rows = view_->list()->rows();
  // Climbs from the found node to the root; each ancestor must have a row, and that row must be
  // expanded.
  for (CNode* up = found->parent(); up != nullptr; up = up->parent()) {
    ASSERT_NE(rows.RowOf(*up), nullptr);
    EXPECT_TRUE(rows.RowOf(*up)->expanded) << up->hyperlink();
  }
  // Neither the search nor the tree work may still count as running once the command has returned.
  EXPECT_FALSE(SearchRunning());
  EXPECT_FALSE(TreeWorkScope::Running());
  // A picture to look at: build/ui-screenshots/lumetra_find_result.png
  view_->show();
  QApplication::processEvents();
  const fs::path folder = corvane::testing::BuildDir() / "ui-screenshots";
  fs::create_directories(folder);
  EXPECT_TRUE(view_->grab().save(QString::fromStdString((folder / "lumetra_find_result.png").string())));
  // Stored because it found a node; the empty text searched by flags alone.
  EXPECT_EQ(TheSearchState().requiredFlags, kFlagBroken);
  EXPECT_FALSE(TheSearchState().searchString.has_value());
  EXPECT_TRUE(view_->Commands().Query(lm::kIdFindNext).enabled);

  // Find Next walks on through every later Broken node, each below or after
  // the one before, and ends with the message.
  std::vector<CNode*> seen{found};
  // Twenty rounds are an upper bound, so a search that kept going round would fail the check after
  // the loop instead of never ending.
  for (int round = 0; round < 20 && boxes_.Count() == 0; ++round) {
    ASSERT_TRUE(view_->Commands().Execute(lm::kIdFindNext));
    // The round that brings the message selects nothing new, so there is no further node to check.
    if (boxes_.Count() != 0) break;
    CNode* next = view_->SelectedNode();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->HasFlag(kFlagBroken));
    // A node met twice would mean that the search had started over from the top.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), next), seen.end()) << "found twice: " << next->url();
    seen.push_back(next);
  }
  ASSERT_EQ(boxes_.Count(), 1u);
  // The quotes are empty because no text was searched for.
  EXPECT_EQ(boxes_.Last().text, "The string '' was not found");
  EXPECT_EQ(boxes_.Last().caption, "Find Next");
  EXPECT_EQ(boxes_.Last().buttons, MbButtons::Ok);
  EXPECT_EQ(view_->SelectedNode(), seen.back());  // the selection stays
}

// The first search finds "guide" among the hyperlinks without match case. The second looks in the
// titles with match case on and fails. Afterwards the string is the new one, while field and match
// case are still those of the first, and the selection has not moved.
TEST_F(FindCommands, ANotFoundSearchKeepsTheLastSuccessfulFieldAndFlagsButTheNewString) {
  FindWith("guide");
  EXPECT_EQ(SelectedLink(), "docs/guide.html");
  // The dialog takes its "In:" choice from the view mode, so this makes the next search look in
  // the titles.
  view_->SetViewMode(NodeField::Title);
  FindWith("no such page", lm::kIdFindMatchCase);
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().text, "The string 'no such page' was not found");
  EXPECT_EQ(boxes_.Last().caption, "Find Node");
  EXPECT_EQ(TheSearchState().searchString, "no such page");
  EXPECT_EQ(TheSearchState().field, NodeField::Hyperlink);
  EXPECT_FALSE(TheSearchState().matchCase);
  EXPECT_EQ(SelectedLink(), "docs/guide.html");

  // "In:" follows the view mode, not the last search; the text is the last one.
  std::string textShown;
  int fieldShown = 0;
  // A third dialog is opened just to read what it was prepared with, and is then cancelled.
  WhenTheDialogOpens([&](CFindNodeDlg& dialog) {
    textShown = dialog.Item(lm::kIdFindString).Text();
    fieldShown = dialog.CheckedRadioButton(lm::kIdFindInHyperlink, lm::kIdFindInLabelText);
    dialog.Item(IDCANCEL).Click();
  });
  // A cancelled dialog makes FindNode answer false, and no message is added to the one already
  // there.
  EXPECT_FALSE(FindNode(*view_));
  EXPECT_EQ(textShown, "no such page");
  EXPECT_EQ(fieldShown, lm::kIdFindInTitle);
  EXPECT_EQ(boxes_.Count(), 1u);
}

TEST_F(FindCommands, FindNextNeedsASelectedRowAndSomethingRemembered) {
  EXPECT_FALSE(view_->Commands().Query(lm::kIdFindNext).enabled);
  EXPECT_TRUE(view_->Commands().Query(lm::kIdFindNode).enabled);
  // Written straight into the shared state, with no search run. The new tree already has a
  // selected row, so the string is all that Find Next was lacking.
  TheSearchState().searchString = "guide";
  EXPECT_TRUE(view_->Commands().Query(lm::kIdFindNext).enabled);
  // -1 clears the selection. Find Next then answers false and shows no message, although a string
  // is remembered.
  view_->list()->rows().Select(-1);
  EXPECT_FALSE(FindNextNode(*view_));
  EXPECT_EQ(boxes_.Count(), 0u);
  // From the first row the remembered string is found further down.
  view_->list()->rows().Select(0);
  EXPECT_TRUE(FindNextNode(*view_));
  EXPECT_EQ(SelectedLink(), "docs/guide.html");
}

}  // namespace
}  // namespace corvane::browser
