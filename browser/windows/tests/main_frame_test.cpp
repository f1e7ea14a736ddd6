// The main window, the tree documents and the start of the window face,
// offscreen on a private store and a small site.
#include "browser/windows/main_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/process_launch.h"
#include "browser/startup.h"
#include "browser/windows/arbor_app.h"
#include "browser/windows/arbor_doc.h"
#include "browser/windows/arbor_view.h"
#include "browser/windows/new_tree_dialog.h"
#include "platform/message_box.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "resources/icon_table.h"
#include "resources/lumetra_icons.h"
#include "resources/lumetra_resources.h"
#include "resources/menu_table.h"
#include "resources/string_table.h"
#include "sitemodel/app_state.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "ui/help.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

namespace lm = resources::lumetra;

// Base fixture for the tests that need the program's menus, strings and icons. The resource tables
// are registered once per suite, the shared App() state is put back after each test, so no test
// depends on what the one before it left there.
class FrameTest : public ui::testing::QtTest {
 protected:
  // Static functions are not virtual: this one hides the base's, so the base must be called by
  // name or its own suite setup would not run. SiteTest inherits it, so the registration is
  // repeated in a process that runs both suites.
  static void SetUpTestSuite() {
    QtTest::SetUpTestSuite();
    lm::RegisterResources();
    lm::RegisterTreeIcons();
  }
  // App() outlives the test. A busy flag left set, for instance by an assertion that ended a test
  // early, would make the next test's windows refuse to close.
  void TearDown() override {
    App().registry = ServerRegistry{};
    App().busy = false;
  }
};

// The commands a menu table holds, in order, submenus included.
std::vector<int> ItemsOf(int menuId) {
  // The entries form one flat list, so a single pass without recursion also reaches submenu
  // commands; the kind test drops whatever is not a command. The menu id must be in the registered
  // table, as the result of FindMenu is used directly.
  std::vector<int> ids;
  for (const resources::MenuEntry& entry : resources::FindMenu(lm::kProgram, menuId)->entries)
    if (entry.kind == resources::MenuEntryKind::Item) ids.push_back(entry.id);
  return ids;
}

// The texts keep their mnemonic ampersand, so a caller has to look for "&Window", not "Window".
std::vector<QString> Titles(QMenuBar* bar) {
  std::vector<QString> titles;
  for (QAction* action : bar->actions()) titles.push_back(action->text());
  return titles;
}

// Lets closed windows really go away. Objects released with deleteLater wait for a DeferredDelete
// event, which processEvents alone may leave in the queue when called outside a running loop, so
// it is sent by hand. Several rounds are made because handling one event can post others.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A command's string has the same id as the command, and PromptOf takes the status bar part from
// it. A new menu entry without such a string fails here with its menu and id.
TEST_F(FrameTest, EveryMenuCommandHasAStatusPrompt) {
  for (int menuId : {lm::kMainFrameResource, lm::kTreeMenu, lm::kRowMenu}) {
    for (int id : ItemsOf(menuId)) {
      EXPECT_FALSE(resources::PromptOf(resources::LoadString(lm::kProgram, id)).empty())
          << "menu " << menuId << " id " << id;
    }
  }
  // Menu 128 is File, View, Tools and Help alone; 129 adds the tree's own menus.
  for (int id : {lm::kIdExpand, lm::kIdFindNode, resources::kIdWindowNew, lm::kIdHelpGlossary}) {
    // Both halves matter: the id must be absent from the frame's menu, and the count of exactly 1
    // in the tree menu also catches a command listed twice.
    const std::vector<int> frame = ItemsOf(lm::kMainFrameResource);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), id), 0) << id;
    const std::vector<int> tree = ItemsOf(lm::kTreeMenu);
    EXPECT_EQ(std::count(tree.begin(), tree.end(), id), 1) << id;
  }
}

TEST_F(FrameTest, TheToolbarHasSixteenEntriesWithTipsFromTheStringTable) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  // A 0 stands for a separator. The sixteen entries are thus twelve commands and four separators,
  // and the position of each one is part of the check.
  const std::vector<int> expected = {57600, 57601, 32771, 32767, 0, 32784, 32785, 0,
                                     32788, 32790, 32791, 32792, 0, 32794, 0,     32789};
  const QList<QAction*> entries = frame.toolBar()->actions();
  // Fatal on a mismatch, because the loop and the tips below index the entries by position.
  ASSERT_EQ(entries.size(), static_cast<qsizetype>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    QAction* entry = entries[static_cast<qsizetype>(i)];
    EXPECT_EQ(entry->isSeparator(), expected[i] == 0) << i;
    if (expected[i] != 0) {
      EXPECT_EQ(entry->property("corvaneCommand").toInt(), expected[i]) << i;
    }
  }
  // The place is an index into all the entries, separators counted: place 13 is command 32794 and
  // place 15 is command 32789.
  struct Tip {
    int place;
    const char* toolTip;
    const char* prompt;
  };
  // The texts are compared exactly, so the two spaces in "Preview  thru" have to match the string
  // table.
  for (const Tip& tip : {Tip{0, "New Tree", "Open a window with new URL as root"},
                         Tip{3, "Browser Preview", "Document Preview  thru an Internet Browser"},
                         Tip{13, "Stop", "Stop the current operation"}, Tip{15, "Help", "Help"}}) {
    EXPECT_EQ(entries[tip.place]->toolTip().toStdString(), tip.toolTip);
    EXPECT_EQ(entries[tip.place]->statusTip().toStdString(), tip.prompt);
  }
}

TEST_F(FrameTest, TheStatusPaneShowsTheTextAndTheTogglesHideTheBars) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  // Children of a window that was never shown report isVisible() as false, so without this the two
  // checks for hidden bars would pass whatever the commands did.
  frame.show();
  EXPECT_EQ(frame.StatusText(), "Corvane Lumetra");
  frame.SetStatusText("Parsing http://localhost/...");
  EXPECT_EQ(frame.StatusText(), "Parsing http://localhost/...");

  EXPECT_TRUE(frame.Router().Query(resources::kIdViewToolbar).checked);
  // Execute reports whether the command ran. The bar and the check mark are looked at separately
  // afterwards, since one could change without the other.
  EXPECT_TRUE(frame.Router().Execute(resources::kIdViewToolbar));
  EXPECT_FALSE(frame.toolBar()->isVisible());
  EXPECT_FALSE(frame.Router().Query(resources::kIdViewToolbar).checked);
  EXPECT_TRUE(frame.Router().Execute(resources::kIdViewStatusBar));
  EXPECT_FALSE(frame.statusBar()->isVisible());
  EXPECT_FALSE(frame.Router().Query(resources::kIdViewStatusBar).checked);
  // Open needs a tree window.
  EXPECT_FALSE(frame.Router().Query(resources::kIdFileOpen).enabled);
}

// A private store with the server key of a small site: a home page with two
// links, one of them to a page that does not exist.
class SiteTest : public FrameTest {
 protected:
  void SetUp() override {
    site_.Write("site/index.html",
                "<html><head><title>Home</title></head><body><a href=\"a.html\">A</a> "
                "<a href=\"missing.html\">gone</a></body></html>");
    site_.Write("site/a.html", "<html><body>a</body></html>");
    testing::CreateStoreKey(kLumetraToolKey);
    store_.SetNumber("", "TCP Port", 80);
    store_.SetText("DocMap", "/", (site_ / "site").string() + "/");
    store_.SetText("TypeMap", ".html", "text/html");
    // Message boxes are recorded from here on, and the tests read their text, caption and icon
    // back from boxes_.
    SetMessageSink(&boxes_);
  }
  // The sink is a plain pointer to the member boxes_, so it is taken away before the fixture is
  // destroyed.
  void TearDown() override {
    SetMessageSink(nullptr);
    FrameTest::TearDown();
  }
  // Runs the start and keeps its result in status_: no value means the program goes on, a value is
  // the exit code it ends with. The test owns the application as a local, so it is destroyed
  // before TearDown and before the store and the site folder go.
  std::unique_ptr<CArborApp> Started(std::vector<std::string> words) {
    auto app = std::make_unique<CArborApp>(std::move(words));
    status_ = app->Start();
    return app;
  }

  testing::ServerStore store_{kServerKey};
  testing::TempDir site_;
  RecordingMessageSink boxes_;
  std::optional<int> status_;
};

TEST_F(SiteTest, TheFirstTreeOpensInAWindowOfTheFrame) {
  auto app = Started({"lumetra", "http://localhost/index.html"});
  ASSERT_FALSE(status_.has_value());
  EXPECT_EQ(boxes_.Count(), 0u);
  ASSERT_EQ(app->documents().size(), 1u);
  CArborDoc& doc = *app->documents()[0];
  // The same pointer, not an equal copy: the first document works directly on the application's
  // first tree. Later empty New Tree requests get a copy instead.
  EXPECT_EQ(doc.root(), app->firstTreeRoot());
  EXPECT_EQ(doc.title(), "http://localhost/index.html");
  EXPECT_EQ(app->newTreeText(), "http://localhost/index.html");
  EXPECT_EQ(app->frame().windowTitle().toStdString(), "Corvane Lumetra - http://localhost/index.html");
  EXPECT_EQ(doc.WatcherCount(), 1u);
  EXPECT_EQ(app->frame().StatusText(), "Corvane Lumetra");
  // The tree window's menu bar, with the Window menu.
  const std::vector<QString> menus = Titles(app->frame().menuBar());
  EXPECT_EQ(menus.size(), 7u);
  EXPECT_NE(std::find(menus.begin(), menus.end(), QString("&Window")), menus.end());
}

// The row actions are the application's, which each of its tree documents
// gets; a document made without it has none (its commands greyed), and the
// exit watch goes with the application.
TEST_F(SiteTest, EachTreeDocumentHasTheApplicationsRowActions) {
  auto app = Started({"lumetra", "http://localhost/index.html"});
  ASSERT_FALSE(status_.has_value());
  ASSERT_EQ(app->documents().size(), 1u);
  // A reference into the document, usable only until the application is reset further down.
  const ViewActions& actions = app->documents().front()->actions();
  EXPECT_TRUE(actions.open);
  EXPECT_TRUE(actions.properties);
  EXPECT_TRUE(actions.browserPreview);
  EXPECT_TRUE(actions.wizards);
  // Declared before the document that refers to it, so that it is destroyed after it.
  Session session;
  const CArborDoc alone(session, new CNode(), true);
  EXPECT_FALSE(alone.actions().open);
  EXPECT_FALSE(alone.actions().properties);
  // Destroying the application has to come first. SetExitWatch then hands back the watch that was
  // installed, and an empty one shows that the application removed its own.
  app.reset();
  EXPECT_FALSE(SetExitWatch(nullptr)) << "the exit watch outlived the application";
}

TEST_F(SiteTest, FatalStartsShowTheirBoxAndEndWithStatusOne) {
  struct Case {
    std::vector<std::string> words;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"lumetra", "-r"}, std::string(kNoMachineMessage)},
      {{"lumetra", "index.html"}, "Can't interpret URL\n'index.html'"},
  };
  for (const Case& c : cases) {
    // Start from no boxes, so that Last() can only be the box of this case and not one left by the
    // previous case.
    boxes_.Clear();
    auto app = Started(c.words);
    // A start that succeeded has no value and reads as 0 here, which differs from the fatal code
    // and so fails the check.
    EXPECT_EQ(status_.value_or(0), kFatalExitCode) << c.text;
    EXPECT_EQ(boxes_.Last().text, c.text);
    EXPECT_EQ(boxes_.Last().caption, "Fatal Error");
    EXPECT_EQ(boxes_.Last().icon, MbIcon::Stop);
    EXPECT_TRUE(app->documents().empty());
  }
  // A fresh store without the keys SetUp wrote. The same command line that starts normally in
  // other tests now ends with the not-installed message.
  testing::PrivateStore empty;
  boxes_.Clear();
  auto app = Started({"lumetra"});
  EXPECT_EQ(status_.value_or(0), kFatalExitCode);
  EXPECT_EQ(boxes_.Last().text, kNotInstalledMessage);
}

// The status bar's next prompt would replace a note there at once: the
// limit of watches is said in a box, once a run, however many watchers meet it.
TEST_F(SiteTest, TheLimitOfWatchesIsToldInABoxOnceARun) {
  auto app = Started({"lumetra"});
  ASSERT_FALSE(status_.has_value());
  boxes_.Clear();
  // Three reports stand for three watchers meeting the limit. The status text set after each one
  // plays the prompt that would wipe out a note in the status bar, while the box must neither be
  // lost nor repeated.
  for (int watcher = 0; watcher < 3; ++watcher) {
    app->OnWatchLimitReached();
    ShowStatus(app->session(), "Corvane Lumetra");
  }
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Last().text,
            "Not every folder of the site is watched for changes: the system's limit of watches is reached.");
  EXPECT_EQ(boxes_.Last().caption, "Lumetra");
  EXPECT_EQ(boxes_.Last().icon, MbIcon::Exclamation);
  EXPECT_EQ(boxes_.Last().buttons, MbButtons::Ok);
}

TEST_F(SiteTest, NewTreeWithABareRelativePathOpensNothingAndKeepsTheText) {
  auto app = Started({"lumetra", "http://localhost/index.html"});
  ASSERT_FALSE(status_.has_value());
  // newTreeText() gives a reference, so assigning to it does what typing in the dialog would do.
  // The path has neither a scheme nor a host, so it cannot be read as a URL.
  app->newTreeText() = "docs/page.html";
  EXPECT_FALSE(app->OpenLaterTree());
  EXPECT_EQ(boxes_.Last().text, "Can't interpret URL\n'docs/page.html'");
  // The wording is the same as for a bad URL on the command line, but the caption is "New Tree"
  // instead of "Fatal Error" and the program goes on.
  EXPECT_EQ(boxes_.Last().caption, "New Tree");
  EXPECT_EQ(app->documents().size(), 1u);
  EXPECT_EQ(app->newTreeText(), "docs/page.html");

  app->newTreeText() = "http://localhost/a.html";
  EXPECT_TRUE(app->OpenLaterTree());
  // Fatal, since the next line reads the second document.
  ASSERT_EQ(app->documents().size(), 2u);
  EXPECT_EQ(app->documents()[1]->title(), "http://localhost/a.html");
  EXPECT_EQ(app->frame().mdiArea()->subWindowList().size(), 2);
}

TEST_F(SiteTest, AnEmptyNewTreeCopiesTheFirstTreeEvenAfterItsWindowClosed) {
  auto app = Started({"lumetra", "http://localhost/index.html"});
  ASSERT_FALSE(status_.has_value());
  // Kept to show later that the first tree is still the same object once its document is gone: the
  // application holds it, not the window.
  CNode* first = app->firstTreeRoot();
  ASSERT_TRUE(app->frame().mdiArea()->subWindowList().front()->close());
  // Closing only starts the removal; the document leaves the list when the pending deletions have
  // been handled.
  Settle();
  EXPECT_TRUE(app->documents().empty());
  EXPECT_EQ(app->firstTreeRoot(), first);

  // An empty text is the request to copy the first tree.
  app->newTreeText().clear();
  ASSERT_TRUE(app->OpenLaterTree());
  ASSERT_EQ(app->documents().size(), 1u);
  CNode* copy = app->documents()[0]->root();
  EXPECT_NE(copy, first);
  EXPECT_STREQ(copy->url(), first->url());
  // Its own tree: expanding there leaves the first root's children alone.
  EXPECT_NE(copy->firstChild(), first->firstChild());
}

TEST_F(SiteTest, NewWindowShowsTheSameDocumentOnItsOwnCopy) {
  auto app = Started({"lumetra", "http://localhost/index.html"});
  ASSERT_FALSE(status_.has_value());
  ASSERT_TRUE(app->frame().Router().Query(resources::kIdWindowNew).enabled);
  EXPECT_TRUE(app->frame().Router().Execute(resources::kIdWindowNew));
  // The reference stays valid through the test because one of the document's two windows remains
  // open to the end.
  CArborDoc& doc = *app->documents()[0];
  ASSERT_EQ(doc.views().size(), 2u);
  EXPECT_EQ(app->documents().size(), 1u);
  // The new view's root is only compared after its window has been shown and the pending events
  // have run.
  app->frame().mdiArea()->activeSubWindow()->show();
  Settle();
  EXPECT_NE(doc.views()[1]->root(), doc.root());
  // Two windows on one tree are told apart by number.
  const QList<QMdiSubWindow*> windows = app->frame().mdiArea()->subWindowList(QMdiArea::CreationOrder);
  ASSERT_EQ(windows.size(), 2);
  EXPECT_EQ(windows[0]->windowTitle().toStdString(), "http://localhost/index.html:1");
  EXPECT_EQ(windows[1]->windowTitle().toStdString(), "http://localhost/index.html:2");
  EXPECT_EQ(app->frame().windowTitle().toStdString(), "Corvane Lumetra - http://localhost/index.html:2");
  // Closing one window keeps the document; closing the last one ends it.
  ASSERT_TRUE(app->frame().mdiArea()->activeSubWindow()->close());
  Settle();
  ASSERT_EQ(app->documents().size(), 1u);
  EXPECT_EQ(doc.views().size(), 1u);
  EXPECT_EQ(app->frame().mdiArea()->subWindowList().front()->windowTitle().toStdString(),
            "http://localhost/index.html");
}

TEST_F(SiteTest, WhileARowIsExpandedNoWindowCloses) {
  auto app = Started({"lumetra", "http://localhost/index.html"});
  ASSERT_FALSE(status_.has_value());
  // The flag alone stands for a running expansion. close() returns false when the window refuses,
  // and both the tree window and the frame must do so, since the walk is still using the tree.
  App().busy = true;
  EXPECT_FALSE(app->frame().mdiArea()->subWindowList().front()->close());
  EXPECT_FALSE(app->frame().close());
  Settle();
  EXPECT_EQ(app->documents().size(), 1u);
  App().busy = false;
  // The same call succeeds once the flag is off, so it was the flag that held the windows open;
  // closing the frame also ends the documents.
  EXPECT_TRUE(app->frame().close());
  Settle();
  EXPECT_TRUE(app->documents().empty());
}

TEST_F(SiteTest, CommandsGoToTheActiveViewFirstThenToTheFrame) {
  auto app = Started({"lumetra", "http://localhost/index.html"});
  ASSERT_FALSE(status_.has_value());
  CArborView* view = app->frame().ActiveView();
  ASSERT_NE(view, nullptr);
  std::vector<std::string> ran;
  constexpr int kBoth = 40001;
  constexpr int kFrameOnly = 40002;
  // The same id is added to the view and to the frame. Only the view's handler may run: a router
  // that went on to the frame would add a second entry to the list.
  view->Commands().Add({kBoth, "Both", "", [&] { ran.push_back("view"); }, {}});
  app->frame().Commands().Add({kBoth, "Both", "", [&] { ran.push_back("frame"); }, {}});
  app->frame().Commands().Add({kFrameOnly, "Frame", "", [&] { ran.push_back("frame only"); }, {}});
  EXPECT_TRUE(app->frame().Router().Execute(kBoth));
  EXPECT_TRUE(app->frame().Router().Execute(kFrameOnly));
  // No one has registered 40003, so Execute reports false.
  EXPECT_FALSE(app->frame().Router().Execute(40003));
  EXPECT_EQ(ran, (std::vector<std::string>{"view", "frame only"}));
  // The view's Expand greys with nothing expandable selected; Open is the view's now.
  EXPECT_EQ(app->frame().Router().Query(lm::kIdExpand).enabled, view->Commands().Query(lm::kIdExpand).enabled);
}

TEST_F(FrameTest, NewTreeDialogOffersTheTextAndTakesItOnlyOnOk) {
  std::string text = "http://localhost/";
  {
    // The dialog is bound to the caller's string. It is driven with SendCommand and never runs
    // modally, so the test does not block on it.
    CNewTreeDlg dialog(text);
    dialog.Create();
    EXPECT_EQ(dialog.Item(lm::kIdNewTreeUrl).Text(), "http://localhost/");
    dialog.Item(lm::kIdNewTreeUrl).SetText("http://localhost/other/");
    dialog.SendCommand(IDCANCEL);
    EXPECT_EQ(dialog.Result(), IDCANCEL);
  }
  EXPECT_EQ(text, "http://localhost/");
  CNewTreeDlg dialog(text);
  dialog.Create();
  dialog.Item(lm::kIdNewTreeUrl).SetText("http://localhost/other/");
  dialog.SendCommand(IDOK);
  EXPECT_EQ(dialog.Result(), IDOK);
  // Read while the dialog still exists: the text is written back when OK is handled, not when the
  // dialog is destroyed.
  EXPECT_EQ(text, "http://localhost/other/");
}

}  // namespace
}  // namespace corvane::browser

namespace corvane::browser {
namespace {

// The frame's keys work without a tree window too, whatever holds the focus:
// nothing, or the menu bar (as after Escape in one of its menus), where the
// key shown in a menu must not stand beside the accelerator and block it.
TEST_F(FrameTest, TheAcceleratorsActWithoutATreeWindow) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  std::vector<int> ran;
  // The handlers only note their id, so the keys can be tried without opening the New Tree dialog
  // or the help.
  for (int id : {resources::kIdFileNew, lm::kIdHelpContents})
    frame.Commands().Add({id, "", "", [&ran, id] { ran.push_back(id); }, {}});
  frame.show();
  QApplication::setActiveWindow(&frame);
  // Window shortcuts act only in the active window, so no key is sent before the frame has become
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  struct Case {
    QKeyCombination key;
    int command;
  };
  for (const Case& c : {Case{Qt::ControlModifier | Qt::Key_N, resources::kIdFileNew},
                        Case{QKeyCombination(Qt::Key_F1), lm::kIdHelpContents}}) {
    for (QWidget* focus : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(frame.menuBar())}) {
      ran.clear();
      // For the case without focus, whatever holds it is cleared and the key goes to the frame
      // itself.
      if (focus != nullptr) {
        focus->setFocus(Qt::MenuBarFocusReason);
      } else if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
      }
      QTest::keyClick(focus != nullptr ? focus : &frame, c.key.key(), c.key.keyboardModifiers());
      // Exactly one entry is expected. Qt does not trigger an action whose shortcut is ambiguous,
      // so a second owner of the same key would leave the list empty, and a key handled twice
      // would give two entries.
      EXPECT_EQ(ran, std::vector<int>{c.command}) << QKeySequence(c.key).toString().toStdString() << " focus on "
                                                  << (focus != nullptr ? "the menu bar" : "nothing");
    }
  }
  // The menu still shows the key.
  bool shown = false;
  // Looks in the first menu and accepts either form of display: the key written after a tab in the
  // text, or a real shortcut on the action.
  for (QAction* action : frame.menuBar()->actions().front()->menu()->actions())
    shown =
        shown || action->text().contains(QStringLiteral("\tCtrl+N")) || action->shortcut() == QKeySequence("Ctrl+N");
  EXPECT_TRUE(shown);
}

// While an expansion dispatches events, the commands that would examine or
// open a tree are greyed and refused, and come back when it ends.
TEST_F(SiteTest, CommandsThatExamineOrOpenATreeWaitForTheRunningWalk) {
  auto app = Started({"lumetra", "http://localhost/index.html"});
  ASSERT_FALSE(status_.has_value());
  Settle();
  ASSERT_NE(app->frame().ActiveView()->root(), nullptr);
  ui::CommandRouter& router = app->frame().Router();
  const std::vector<int> waiting = {lm::kIdFindNode, resources::kIdFileNew, resources::kIdWindowNew, lm::kIdRefresh,
                                    lm::kIdExpand};
  bool walkSeen = false;
  std::vector<int> enabledDuringTheWalk, ranDuringTheWalk;
  // The timer can only fire when something dispatches events, and the next thing to do so is the
  // expansion inside Execute. If it dispatched none, walkSeen would stay false and the two empty
  // lists would prove nothing, hence its own check.
  QTimer::singleShot(0, [&] {
    walkSeen = App().busy;
    for (int id : waiting) {
      // The three tests go from what the user sees to what the router would do. Execute is tried
      // only on a command already reported as disabled both ways, to show that it is refused as
      // well as greyed.
      if (QAction* action = router.Action(id); action->isEnabled()) {
        enabledDuringTheWalk.push_back(id);  // as the toolbar and the menus show it
      } else if (router.Query(id).enabled) {
        enabledDuringTheWalk.push_back(id);  // not run: it would open its dialog here
      } else if (router.Execute(id)) {
        ranDuringTheWalk.push_back(id);
      }
    }
  });
  ASSERT_TRUE(router.Execute(lm::kIdExpand));
  EXPECT_TRUE(walkSeen) << "the expansion dispatched no events";
  EXPECT_EQ(enabledDuringTheWalk, std::vector<int>{});
  EXPECT_EQ(ranDuringTheWalk, std::vector<int>{});
  // Expand is left out: after the walk its state depends on the selected row, not on whether work
  // is running.
  for (int id : {lm::kIdFindNode, resources::kIdFileNew, resources::kIdWindowNew, lm::kIdRefresh})
    EXPECT_TRUE(router.Query(id).enabled) << id << " after the walk";
}

// However a walk ends (done, or stopped half way), the progress it showed
// gives way to the frame's idle prompt.
TEST_F(SiteTest, TheIdlePromptComesBackWhenTheWorkEnds) {
  auto app = Started({"lumetra", "http://localhost/index.html"});
  ASSERT_FALSE(status_.has_value());
  Settle();
  CArborView& view = *app->frame().ActiveView();
  for (bool stopped : {false, true}) {
    ASSERT_NE(view.root(), nullptr);
    // The result is ignored, as the row may already be collapsed; what counts is that both rounds
    // start from the same state.
    app->frame().Router().Execute(lm::kIdCollapse);
    for (CNode* child = view.root()->firstChild(); child != nullptr; child = child->nextSibling())
      child->SetExamined(false);  // each child is read again, with its progress shown
    std::vector<std::string> shown;
    // The replacement notes each text and still passes it to the frame, so the status pane behaves
    // as usual. It refers to locals of this round, which is why the previous sink is put back
    // right after the expansion.
    StatusSink previous = std::exchange(view.document().session().statusSink, [&](std::string_view text) {
      shown.emplace_back(text);
      app->frame().SetStatusText(text);
      // The stop is requested from inside the walk, at its first progress text, so the expansion
      // ends with work still to do.
      if (stopped && text.starts_with("Parsing")) RequestStop();  // Escape while it runs
    });
    ASSERT_TRUE(app->frame().Router().Execute(lm::kIdExpand));
    view.document().session().statusSink = previous;
    SCOPED_TRACE(stopped ? "stopped" : "done");
    EXPECT_NE(std::find_if(shown.begin(), shown.end(), [](const std::string& t) { return t.starts_with("Parsing"); }),
              shown.end())
        << "no progress was shown";
    // Collapse serves as the probe for the row: it is enabled only if the root was expanded, which
    // a stopped walk must not have done.
    EXPECT_EQ(app->frame().Router().Query(lm::kIdCollapse).enabled, !stopped) << "the root's row expanded";
    EXPECT_EQ(app->frame().StatusText(), "Corvane Lumetra");
  }
}

// A long expansion shows how far it is in the status bar while it runs;
// the bar goes when the work ends.
TEST_F(SiteTest, ALongExpansionShowsItsProgress) {
  // Enough links for the bar to appear and move during the walk. None of the pages p0.html to
  // p299.html is written to the site.
  constexpr int kLinks = 300;
  std::string page = "<html><body>";
  for (int i = 0; i < kLinks; ++i) page += "<a href=\"p" + std::to_string(i) + ".html\">p</a>";
  site_.Write("site/big.html", page + "</body></html>");
  auto app = Started({"lumetra", "http://localhost/big.html"});
  ASSERT_FALSE(status_.has_value());
  Settle();
  QProgressBar* bar = app->frame().progressBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isVisible());
  std::vector<std::pair<int, int>> seen;  // value, maximum
  // Samples the bar each time the walk dispatches events and posts itself again for the next
  // chance. The chain ends by itself at the first call that finds the work over.
  std::function<void()> look = [&] {
    if (!App().busy) return;
    if (bar->isVisible()) seen.emplace_back(bar->value(), bar->maximum());
    QTimer::singleShot(0, look);
  };
  QTimer::singleShot(0, look);
  ASSERT_TRUE(app->frame().Router().Execute(lm::kIdExpand));
  ASSERT_FALSE(seen.empty()) << "no progress was shown";
  // The maximum is the number of links, 300, already in the first sample, so the bar's range is
  // known before the children have been worked through.
  EXPECT_EQ(seen.front().second, kLinks);
  EXPECT_GT(seen.back().first, seen.front().first) << "it moved";
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(SiteTest, TheAcceleratorsActInTheActiveTreeWindow) {
  auto app = Started({"lumetra", "http://localhost/index.html"});
  ASSERT_FALSE(status_.has_value());
  std::vector<int> ran;
  app->frame().Commands().Add({resources::kIdFileNew, "New", "", [&] { ran.push_back(resources::kIdFileNew); }, {}});
  QApplication::setActiveWindow(&app->frame());
  app->frame().ActiveView()->setFocus();
  // The key is sent to the view, not the frame, so the accelerator has to work from inside the
  // tree window.
  QTest::keyClick(app->frame().ActiveView(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(ran, std::vector<int>{resources::kIdFileNew});
}

}  // namespace
}  // namespace corvane::browser

namespace corvane::browser {
namespace {

// Needs no window, only the help page read from the source tree. The search includes the closing
// quote, so an anchor that merely begins with the wanted name does not count.
TEST(LumetraHelp, EveryKeywordTheProgramAsksForHasItsTopic) {
  const std::string page = testing::ReadFile(testing::SourceDir() / "docs/help/lumetra.html");
  for (const char* keyword :
       {"contents", "Menus", "Icons", "Index", "Command line", "Glossary", "Examining document properties"}) {
    EXPECT_NE(page.find("id=\"" + ui::HelpAnchor(keyword) + "\""), std::string::npos) << keyword;
  }
}

}  // namespace
}  // namespace corvane::browser

namespace corvane::browser {
namespace {

// Counts the paints a widget receives.
class Paints : public QObject {
 public:
  int count = 0;
  // Returning false lets the event go on to the widget, so counting does not stop the painting.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

TEST_F(FrameTest, ANewStatusTextIsPaintedAtOnceAndTheSameTextNotAgain) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  QApplication::processEvents();
  // Created after the first events have run, so the paints caused by showing the frame are not
  // counted.
  Paints paints;
  frame.statusBar()->installEventFilter(&paints);
  // No pass of the event loop in between: long work does not return to it.
  frame.SetStatusText("Parsing http://localhost/a.html...");
  // At least one, as a single change may repaint the bar more than once; only the count after it
  // has to stay still.
  EXPECT_GE(paints.count, 1);
  const int after = paints.count;
  frame.SetStatusText("Parsing http://localhost/a.html...");
  EXPECT_EQ(paints.count, after);
}

}  // namespace
}  // namespace corvane::browser

namespace corvane::browser {
namespace {

// WCAG's relative luminance and contrast ratio.
double Luminance(QColor c) {
  // Turns a channel from 0 to 1 into linear light. The three weights below add up to 1, so white
  // gives 1 and black gives 0.
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// The lighter colour goes on top, so the order of the arguments does not matter. White on black
// gives 1.05 / 0.05 = 21, and equal colours give 1.
double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(FrameTest, TheVirtualAndMappedMarksShowOnALightAndOnADarkList) {
  for (const char* name : {"VIRTUAL_ICON", "ISMAP_ICON"}) {
    const resources::IconResource* icon = resources::FindIcon("lumetra", name);
    ASSERT_NE(icon, nullptr) << name;
    const QPixmap mark(icon->xpm.data());
    // One colour cannot pass on both. On white, 4.5 needs a luminance of at most 1.05 / 4.5 -
    // 0.05, about 0.18; the dark grey has about 0.014, so there it takes at least 4.5 * 0.064 -
    // 0.05, about 0.24. A mark therefore needs both a dark and a light part.
    for (QColor background : {QColor(Qt::white), QColor(0x20, 0x20, 0x20)}) {
      QImage row(mark.size(), QImage::Format_RGB32);
      row.fill(background);
      // The temporary painter ends with this statement, so the drawing is finished before the
      // pixels are read. Transparent parts of the mark keep the background and count as contrast
      // 1.
      QPainter(&row).drawPixmap(0, 0, mark);
      // 1 is the lowest ratio there is. The best pixel decides, so a single one with enough
      // contrast is sufficient.
      double best = 1;
      for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < row.width(); ++x) best = std::max(best, Contrast(row.pixelColor(x, y), background));
      // The ratio text needs to be read; the grey frame alone does not reach it.
      EXPECT_GE(best, 4.5) << name << " on " << background.name().toStdString();
    }
  }
}

}  // namespace
}  // namespace corvane::browser
