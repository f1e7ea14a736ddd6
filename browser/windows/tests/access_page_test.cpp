// The Access page offscreen on a private store: what it offers, what each
// button writes at once, the buttons' states and the sheet's cancel-to-close.
#include "browser/windows/access_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <deque>
#include <memory>
#include <string>

#include "browser/access_control.h"
#include "browser/windows/node_properties_sheet.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/test_support.h"
#include "resources/lumetra_properties.h"
#include "sitemodel/app_state.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

namespace rl = resources::lumetra;
using Strings = std::vector<std::string>;

// The page with the dialogs answered by the test.
class AnsweredAccessPage : public CNodePropAccess {
 public:
  using CNodePropAccess::CNodePropAccess;
  using CNodePropAccess::OnSetActive;  // the page brought to the front again
  // Answers are used from the front, one per dialog the page asks for.
  std::deque<std::optional<NewPathChoice>> paths;
  std::deque<std::optional<std::string>> users, classes;
  // Records which kind of class, "Allow" or "Deny", the page asked for each time.
  std::vector<std::string> classKinds;
  std::optional<NewPathChoice> RunNewPathDialog(const std::vector<std::string>&) override { return Next(paths); }
  std::optional<std::string> RunAvailableUsersDialog() override { return Next(users); }
  std::optional<std::string> RunNewClassDialog(std::string_view kind) override {
    classKinds.emplace_back(kind);
    return Next(classes);
  }

 private:
  template <typename T>
  static T Next(std::deque<T>& answers) {
    // With nothing queued the answer is an empty optional, the same as Cancel, so an unexpected
    // dialog changes nothing and does not block the test.
    if (answers.empty()) return T{};
    T answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class AccessPageTest : public ::testing::Test {
 protected:
  // Fills the store before the page is created: the protected paths "/" and "/private", and a
  // realm "staff" with one group, "staff", and one user, "alice". The individual tests count on
  // exactly these entries.
  void SetUp() override {
    ui::testing::EnsureQApplication();
    // The backslash separates keys, so the slash is an ordinary character and "/" is the name of a
    // key of its own.
    Make("Access\\Basic\\/");
    ASSERT_EQ(access::NewPath(server_, "/private", "staff"), reg::kSuccess);
    Make("Authentication\\Basic\\staff\\Groups\\staff");
    reg::RegKey users, realms;
    ASSERT_EQ(reg::RegCreateKey(server_, "Authentication\\Basic\\staff\\Users", users), reg::kSuccess);
    reg::SetString(users, "alice", "x");
    ASSERT_EQ(reg::RegOpenKey(server_, "Authentication\\Basic", reg::Access::Full, realms), reg::kSuccess);
    reg::SetString(realms, "DefaultRealm", "staff");
    // The node lies below "/private", so both "/" and "/private" apply to it and the page has two
    // paths to offer.
    node_.SetHyperlink("/private/docs/report.html", nullptr);
    page_ = std::make_unique<AnsweredAccessPage>(node_, server_);
    sheet_ = std::make_unique<CNodeProperties>("Properties for /private/docs/report.html");
    sheet_->AddPage(page_.get());
    sheet_->Create();
  }
  void Make(const std::string& sub) {
    reg::RegKey k;
    ASSERT_EQ(reg::RegCreateKey(server_, sub, k), reg::kSuccess);
  }
  ui::DlgItem Item(int id) { return page_->Item(id); }
  Strings Shown(int id) {
    Strings texts;
    for (int i = 0; i < Item(id).Count(); ++i) texts.push_back(Item(id).GetText(i));
    return texts;
  }
  // As the user's click on an entry: the list notifies its page.
  void Choose(int listId, int row) { Item(listId).listWidget()->setCurrentRow(row); }
  // The event goes straight to the list, so the tests do not depend on the offscreen window being
  // the active one.
  void Focus(int listId) {
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(Item(listId).listWidget(), &in);
  }

  // Declared before server_, whose initialiser takes its key from this store.
  testing::ServerStore store_{kServerKey};
  // A handle of its own: a test hands it on to the run's keys.
  reg::RegKey server_ = store_.Key("");
  CNode node_;
  // Declared before sheet_, so the sheet is destroyed first, while the page it points to still
  // exists.
  std::unique_ptr<AnsweredAccessPage> page_;
  std::unique_ptr<CNodeProperties> sheet_;
};

TEST_F(AccessPageTest, OffersThePathsAboveAndShowsTheMostSpecific) {
  EXPECT_EQ(Shown(rl::kIdAccessPath), (Strings{"/", "/private"}));
  EXPECT_EQ(Item(rl::kIdAccessPath).Text(), "/private");
  EXPECT_EQ(Item(rl::kIdAccessRealm).Text(), "Realm: staff");
  EXPECT_TRUE(Item(rl::kIdAccessAllowFirst).IsChecked());
  EXPECT_EQ(Item(rl::kIdAccessUpperCaption).Text(), "Allow classes:");
  // SetUp writes no class itself; "all" is what access::NewPath gave "/private".
  EXPECT_EQ(Shown(rl::kIdAccessUpperList), (Strings{"all"}));
  EXPECT_EQ(Item(rl::kIdAccessLowerCaption).Text(), "... then Deny classes:");
  EXPECT_EQ(Shown(rl::kIdAccessLowerList), (Strings{}));
  EXPECT_TRUE(Item(rl::kIdAccessDeletePath).IsEnabled());
  // New class needs to know which list it adds to, and none has had the focus yet.
  EXPECT_FALSE(Item(rl::kIdAccessNewClass).IsEnabled()) << "no class list active";
  EXPECT_FALSE(Item(rl::kIdAccessRemoveUser).IsEnabled());
  EXPECT_FALSE(sheet_->IsCancelToClose());
  EXPECT_FALSE(page_->AccessChanged());
}

// The mouse's click and a screen reader's press of "Deny, then Allow" alike.
TEST_F(AccessPageTest, TheOrderRadioSwapsTheListsAndWritesAtOnce) {
  for (bool byScreenReader : {false, true}) {
    // Puts the order back, and the page reads it again in OnSetActive, so the second pass starts
    // from "Allow first" like the first one.
    ASSERT_EQ(access::WriteOrder(server_, "/private", access::kAllowThenDeny), reg::kSuccess);
    page_->OnSetActive();
    ASSERT_TRUE(Item(rl::kIdAccessAllowFirst).IsChecked());
    auto* deny = static_cast<QRadioButton*>(Item(rl::kIdAccessDenyFirst).widget());
    if (byScreenReader) {
      QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(deny)->actionInterface();
      actions->doAction(actions->actionNames().front());
    } else {
      deny->click();
    }
    SCOPED_TRACE(byScreenReader ? "pressed by a screen reader" : "clicked");
    EXPECT_EQ(Item(rl::kIdAccessUpperCaption).Text(), "Deny classes:");
    EXPECT_EQ(Shown(rl::kIdAccessUpperList), (Strings{}));
    // "all" is still an Allow class. The two lists have changed places, so it moves from the upper
    // to the lower one, and the upper one shows the empty Deny list.
    EXPECT_EQ(Shown(rl::kIdAccessLowerList), (Strings{"all"}));
    EXPECT_EQ(access::LoadPath(server_, "/private").order, std::optional<uint32_t>(access::kDenyThenAllow));
    EXPECT_TRUE(sheet_->IsCancelToClose());
    // The change is already in the store, so there is nothing left for Cancel to take back.
    EXPECT_FALSE(sheet_->Button(IDCANCEL).IsEnabled());
    EXPECT_TRUE(sheet_->AccessChanged());
  }
}

// While one of the page's dialogs is open, the sheet's OK pressed through
// the accessibility bus does not close the sheet under it.
TEST_F(AccessPageTest, TheSheetRefusesItsButtonsWhileADialogIsOpenAboveIt) {
  sheet_->show();
  CNewClassDlg dialog("Allow", page_.get());
  dialog.Create();
  // Modality takes effect when the dialog is shown, so it is set before show().
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  QAccessibleActionInterface* ok =
      QAccessible::queryAccessibleInterface(sheet_->Button(IDOK).widget())->actionInterface();
  // An accessibility action calls the button directly and is not held up by the blocking of mouse
  // and key input, so the sheet has to refuse it by itself.
  ok->doAction(ok->actionNames().front());
  EXPECT_FALSE(sheet_->IsEnded());
  dialog.hide();
  // The same press works once the dialog is hidden, which shows that the open dialog was the
  // reason for the refusal.
  ok->doAction(ok->actionNames().front());
  EXPECT_TRUE(sheet_->IsEnded());
}

TEST_F(AccessPageTest, ClassesAreAddedToTheActiveListAndDeletedWithRenumbering) {
  Focus(rl::kIdAccessLowerList);
  // List 2 is the lower one and list 1 the upper. The order here is "Allow, then Deny", so the
  // lower list holds the Deny classes.
  EXPECT_EQ(page_->ActiveList(), 2);
  EXPECT_TRUE(page_->FrameShown(2));
  EXPECT_FALSE(page_->FrameShown(1));
  EXPECT_TRUE(Item(rl::kIdAccessNewClass).IsEnabled());
  // Added out of alphabetical order on purpose: the list then shows a, b, c while the store keeps
  // b, a, c, and the two can be told apart.
  for (const char* c : {"*b*", "*a*", "*c*"}) {
    // Adding a class leaves no list active, so the focus has to be given again before each click.
    Focus(rl::kIdAccessLowerList);
    page_->classes.push_back(c);
    Item(rl::kIdAccessNewClass).Click();
    EXPECT_FALSE(Item(rl::kIdAccessNewClass).IsEnabled()) << "no list active after adding";
  }
  EXPECT_EQ(page_->classKinds, (Strings{"Deny", "Deny", "Deny"}));
  EXPECT_EQ(Shown(rl::kIdAccessLowerList), (Strings{"*a*", "*b*", "*c*"}));
  EXPECT_EQ(access::ReadList(server_, "/private", "*deny"), (Strings{"*b*", "*a*", "*c*"}));

  Focus(rl::kIdAccessLowerList);
  // Row 1 of the sorted list is *b*, but *b* is the first entry in the store. A delete that went
  // by the row number would take *a* instead, so the checks below need the entry to be found by
  // its text.
  Choose(rl::kIdAccessLowerList, 1);  // *b*
  EXPECT_TRUE(Item(rl::kIdAccessDeleteClass).IsEnabled());
  Item(rl::kIdAccessDeleteClass).Click();
  EXPECT_EQ(Shown(rl::kIdAccessLowerList), (Strings{"*a*", "*c*"}));
  EXPECT_EQ(access::ReadList(server_, "/private", "*deny"), (Strings{"*a*", "*c*"}));
  EXPECT_TRUE(sheet_->IsCancelToClose());

  page_->classes.push_back(std::nullopt);  // Cancel in the dialog
  Choose(rl::kIdAccessUpperList, 0);       // picking an entry makes its list the active one
  EXPECT_EQ(page_->ActiveList(), 1);
  EXPECT_TRUE(page_->FrameShown(1));
  Item(rl::kIdAccessNewClass).Click();
  EXPECT_EQ(page_->classKinds.back(), "Allow");
  // The dialog was cancelled, so the Allow list still holds only what it had.
  EXPECT_EQ(access::ReadList(server_, "/private", "*allow"), (Strings{"all"}));
}

TEST_F(AccessPageTest, UsersAndGroupsOfTheRealm) {
  // The brackets mark a group: this is the group "staff" from SetUp, while "alice" below is a
  // user.
  page_->users.push_back("[staff]");
  Item(rl::kIdAccessAddUser).Click();
  page_->users.push_back("alice");
  Item(rl::kIdAccessAddUser).Click();
  // The third answer is a Cancel, so two entries are expected after three clicks.
  page_->users.push_back(std::nullopt);
  Item(rl::kIdAccessAddUser).Click();
  EXPECT_EQ(Shown(rl::kIdAccessUsers), (Strings{"[staff]", "alice"}));
  // The members are stored under the name of the realm, beside the class lists "*allow" and
  // "*deny".
  EXPECT_EQ(access::ReadList(server_, "/private", "staff"), (Strings{"[staff]", "alice"}));
  // Adding leaves no entry selected, so there is nothing to remove until one is chosen.
  EXPECT_FALSE(Item(rl::kIdAccessRemoveUser).IsEnabled());
  Choose(rl::kIdAccessUsers, 0);
  EXPECT_TRUE(Item(rl::kIdAccessRemoveUser).IsEnabled());
  Item(rl::kIdAccessRemoveUser).Click();
  EXPECT_EQ(access::ReadList(server_, "/private", "staff"), (Strings{"alice"}));
  EXPECT_EQ(Shown(rl::kIdAccessUsers), (Strings{"alice"}));
}

TEST_F(AccessPageTest, NewAndDeletedPaths) {
  page_->paths.push_back(CNodePropAccess::NewPathChoice{"/private/docs", "staff"});
  Item(rl::kIdAccessNewPath).Click();
  EXPECT_EQ(Item(rl::kIdAccessPath).Text(), "/private/docs");
  EXPECT_EQ(access::LoadPath(server_, "/private/docs").realm, "staff");
  EXPECT_EQ(Shown(rl::kIdAccessUpperList), (Strings{"all"}));

  // The sink takes the message boxes and answers from its queue, so no box waits for a user.
  RecordingMessageSink boxes;
  ScopedMessageSink useBoxes(boxes);
  boxes.QueueAnswer(IDNO);
  Item(rl::kIdAccessDeletePath).Click();
  // After No the three paths "/", "/private" and "/private/docs" are still there.
  EXPECT_EQ(access::ProtectedPathsAbove(server_, "/private/docs/").size(), 3u);
  boxes.QueueAnswer(IDYES);
  Item(rl::kIdAccessDeletePath).Click();
  EXPECT_EQ(boxes.Last().text,
            "This will immediately remove all access control for the selected path. Are you sure you want to do this?");
  EXPECT_EQ(boxes.Last().icon, MbIcon::Question);
  EXPECT_EQ(access::ProtectedPathsAbove(server_, "/private/docs/"), (Strings{"/", "/private"}));
  // The page goes back to the first path of the list, not to "/private", the nearest one above the
  // deleted path.
  EXPECT_EQ(Item(rl::kIdAccessPath).Text(), "/");
  EXPECT_FALSE(Item(rl::kIdAccessDeletePath).IsEnabled()) << "the root path cannot be deleted here";
}

// A write that fails says so, and the sheet still turns to cancel-to-close,
// as after every operation: a Delete that leaves the path behind (it holds
// a key the page does not know), a New while Access\Basic is missing.
TEST_F(AccessPageTest, AFailedWriteIsReportedAndTheSheetStillClosesOnly) {
  RecordingMessageSink boxes;
  ScopedMessageSink useBoxes(boxes);
  // Gives "/private" a second realm key beside "staff". The page deletes only one of them, so the
  // path cannot go.
  Make("Access\\Basic\\/private\\second realm");
  page_->OnSetActive();
  ASSERT_EQ(Item(rl::kIdAccessPath).Text(), "/private");
  boxes.QueueAnswer(IDYES);
  Item(rl::kIdAccessDeletePath).Click();
  ASSERT_EQ(boxes.Count(), 2u) << "the question, then the failure";
  EXPECT_EQ(boxes.Last().icon, MbIcon::Stop);
  EXPECT_NE(boxes.Last().text.find("/private"), std::string::npos) << boxes.Last().text;
  EXPECT_TRUE(sheet_->IsCancelToClose());
  EXPECT_EQ(access::ProtectedPathsAbove(server_, "/private/docs/"), (Strings{"/", "/private"}));

  // No Access\Basic at all: nowhere to put a new path. (The failed Delete
  // took the realm the page knew, "second realm", and left "staff".)
  ASSERT_EQ(access::DeletePath(server_, "/private", "staff"), reg::kSuccess);
  reg::RegKey basic, accessKey;
  ASSERT_EQ(reg::RegOpenKey(server_, "Access\\Basic", reg::Access::Full, basic), reg::kSuccess);
  // Keys are deleted from the inside out, because a key that still has subkeys is not deleted.
  ASSERT_EQ(reg::RegDeleteKey(basic, "/"), reg::kSuccess);
  basic.Close();
  ASSERT_EQ(reg::RegOpenKey(server_, "Access", reg::Access::Full, accessKey), reg::kSuccess);
  ASSERT_EQ(reg::RegDeleteKey(accessKey, "Basic"), reg::kSuccess);
  // Drops the two boxes of the failed Delete, so the count below covers the New alone.
  boxes.Clear();
  page_->paths.push_back(CNodePropAccess::NewPathChoice{"/private/docs", "staff"});
  Item(rl::kIdAccessNewPath).Click();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Last().icon, MbIcon::Stop);
  EXPECT_NE(boxes.Last().text.find("Access\\Basic"), std::string::npos) << boxes.Last().text;
  EXPECT_TRUE(access::ProtectedPathsAbove(server_, "/private/docs/").empty());
}

// An entry wider than its list can be scrolled to, in the users list and
// in both class lists, whether read from the store or just added.
TEST_F(AccessPageTest, WideEntriesScrollSideways) {
  const std::string wide = "a-rather-long-host-name.somewhere.example.org";
  // Written to the store behind the page's back, then read by OnSetActive: this is the case of an
  // entry that was already there. The other two lists get theirs through the buttons.
  ASSERT_EQ(access::AppendEntry(server_, "/private", "*deny", wide), reg::kSuccess);
  page_->OnSetActive();
  page_->users.push_back("[" + wide + "]");
  Item(rl::kIdAccessAddUser).Click();
  Choose(rl::kIdAccessUpperList, 0);
  page_->classes.push_back(wide);
  Item(rl::kIdAccessNewClass).Click();
  for (int id : {rl::kIdAccessUsers, rl::kIdAccessUpperList, rl::kIdAccessLowerList}) {
    ui::DlgItem list = Item(id);
    int widest = 0;
    for (int i = 0; i < list.Count(); ++i) widest = std::max(widest, list.TabbedTextWidth(list.GetText(i)));
    // Makes sure the entry really is too wide; in a list with room for it, the checks below would
    // prove nothing about scrolling.
    EXPECT_GT(widest, list.listWidget()->viewport()->width()) << id;
    EXPECT_GE(list.HorizontalExtent(), widest) << id;
    EXPECT_GT(list.listWidget()->horizontalScrollBar()->maximum(), 0) << id;
  }
}

TEST_F(AccessPageTest, TheDialogsOfferWhatTheStoreHolds) {
  // The node's directory comes with a slash at its end, and the dialog offers it without one. It
  // is the only choice, since "/" and "/private" are passed in as already protected.
  CNewProtectedPathDlg newPath(server_, "/private/docs/", {"/", "/private"});
  newPath.Create();
  EXPECT_EQ(newPath.Item(rl::kIdNewPathPath).Text(), "/private/docs");
  EXPECT_EQ(newPath.Item(rl::kIdNewPathPath).Count(), 1);
  EXPECT_EQ(newPath.Item(rl::kIdNewPathRealm).Text(), "staff");
  newPath.Item(IDOK).Click();
  EXPECT_EQ(newPath.path(), "/private/docs");
  EXPECT_EQ(newPath.realm(), "staff");

  CAvailableUsersDlg users(server_, "staff");
  users.Create();
  // The user comes first and the group after it, in the brackets that the page's own list uses.
  EXPECT_EQ(users.Item(rl::kIdAvailableUsers).Count(), 2);
  EXPECT_EQ(users.Item(rl::kIdAvailableUsers).GetText(0), "alice");
  EXPECT_EQ(users.Item(rl::kIdAvailableUsers).GetText(1), "[staff]");
  users.Item(IDOK).Click();
  EXPECT_FALSE(users.IsEnded()) << "Add with nothing chosen adds nothing";
  // Row 1 is the group, and the brackets stay part of the chosen text.
  users.Item(rl::kIdAvailableUsers).SetCurSel(1);
  users.Item(IDOK).Click();
  EXPECT_EQ(users.chosen(), "[staff]");

  CNewClassDlg newClass("Deny");
  newClass.Create();
  EXPECT_EQ(newClass.windowTitle().toStdString(), "New Deny Class");
  newClass.Item(rl::kIdNewClassText).SetText("");
  newClass.Item(IDOK).Click();
  // Unlike the users dialog, this one closes on OK even when its field is empty, and hands back
  // the empty text.
  EXPECT_TRUE(newClass.IsEnded());
  EXPECT_EQ(newClass.text(), "");
}

TEST_F(AccessPageTest, OkAfterAChangeAdvancesTheRevisionCounter) {
  // The counter is stored as four bytes with the lowest first, so these stand for 7.
  uint8_t seven[4] = {7, 0, 0, 0};
  ASSERT_EQ(reg::RegSetValue(server_, "RevNumber", reg::REG_BINARY, seven, 4), reg::kSuccess);
  // Nothing has been changed yet, so even OK must leave the counter at 7.
  EXPECT_FALSE(FinishPropertySheet(*sheet_, IDOK));
  static_cast<QRadioButton*>(Item(rl::kIdAccessDenyFirst).widget())->click();
  // FinishPropertySheet works on the program's key, so the test's key is handed over. The radio
  // button is clicked before this, while server_ still holds it.
  App().registry.serverKey = std::move(server_);
  EXPECT_FALSE(FinishPropertySheet(*sheet_, IDCANCEL));
  // Cancel did not clear the sheet's mark, so OK still finds the change.
  EXPECT_TRUE(FinishPropertySheet(*sheet_, IDOK));
  uint32_t value = 0;
  EXPECT_EQ(reg::QueryDword(App().registry.serverKey, "RevNumber", value), reg::kSuccess);
  // 8 and not 9: of the three calls, only the last one stepped the counter.
  EXPECT_EQ(value, 8u);
  // App() outlives the test, so the key must not stay open there after the private store is gone.
  App().registry.serverKey.Close();
}

}  // namespace
}  // namespace corvane::browser
