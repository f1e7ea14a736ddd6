// The wizard and Choose Local HREF driven by control ids, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "resources/kestrin_resources.h"
#include "sitemodel/server_config.h"
#include "ui/tests/ui_test_app.h"
#include "whatsnew/page_reader.h"
#include "whatsnew/page_writer.h"
#include "whatsnew/windows/choose_href_dialog.h"
#include "whatsnew/windows/whats_new_dialog.h"
#include "whatsnew/wizard_settings.h"

namespace corvane::whatsnew {

using namespace corvane::sitemodel;

namespace {

namespace ids = resources::kestrin;
using corvane::testing::ReadFile;

// The items differ in all four fields, so a value taken from the wrong item shows up in a
// comparison.
const std::vector<WhatsNewItem> kPageItems = {
    {"Mon", "Alpha", "first", "/a.html"},
    {"Tue", "Beta", "second", "/b.html"},
    {"Wed", "Gamma", "third", "/c.html"},
};

// Runs the dialogs against a private store and a temporary folder, with message boxes going to a
// recording sink that also gives the queued answers. The static helpers take any CDialog and reach
// its controls by id.
class WizardDialog : public ui::testing::QtTest {
 protected:
  void SetUp() override { resources::kestrin::RegisterResources(); }

  // Just the path: the file does not exist until a test writes it, and that decides whether the
  // wizard asks its overwrite question.
  std::string Page() const { return (dir_ / "news.html").string(); }

  // Fields as the user would leave them.
  static void Fill(ui::CDialog& d, const WhatsNewItem& item) {
    d.Item(ids::kIdItemDate).SetText(item.date);
    d.Item(ids::kIdItemText).SetText(item.text);
    d.Item(ids::kIdItemDescription).SetText(item.description);
    d.Item(ids::kIdItemHref).SetText(item.href);
  }
  static WhatsNewItem Fields(ui::CDialog& d) {
    return {d.Item(ids::kIdItemDate).Text(), d.Item(ids::kIdItemText).Text(), d.Item(ids::kIdItemDescription).Text(),
            d.Item(ids::kIdItemHref).Text()};
  }
  static std::vector<std::string> Lines(ui::CDialog& d) {
    std::vector<std::string> lines;
    ui::DlgItem list = d.Item(ids::kIdItemList);
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list.GetText(i));
    return lines;
  }
  // Sends SelChange after setting the line, as a user's choice would, so that the dialog's own
  // handler runs. Tests that want just the selection changed call SetCurSel directly.
  static void Select(ui::CDialog& d, int line) {
    d.Item(ids::kIdItemList).SetCurSel(line);
    d.SendCommand(ids::kIdItemList, ui::Notify::SelChange);
  }

  // The wizard on an existing page of kPageItems, opened with OK.
  std::unique_ptr<WhatsNewDialog> OpenExisting() {
    EXPECT_TRUE(WriteWhatsNewPage(Page(), kPageItems, "w@x"));
    // The overwrite question comes up inside Create(), so its answer has to be queued before that
    // call.
    boxes_.QueueAnswer(IDOK);
    auto d = std::make_unique<WhatsNewDialog>(root_, Page());
    d->Create();
    // Drops the recorded overwrite question, so a test that counts boxes sees those of its own
    // steps.
    boxes_.Clear();
    return d;
  }

  // Members are initialised in this order: the private store exists before root_ is opened, and
  // boxes_ before the scope that refers to it. Destruction runs the other way, so useBoxes_ is
  // gone before its sink.
  corvane::testing::PrivateStore store_;
  corvane::testing::TempDir dir_;
  reg::RegKey root_ = reg::LocalMachine();
  RecordingMessageSink boxes_;
  ScopedMessageSink useBoxes_{boxes_};
};

TEST(KestrinResources, TablesAreSoundAndRegistered) {
  resources::kestrin::RegisterResources();
  for (int id : {ids::kWizardDialogId, ids::kChooseHrefDialogId}) {
    const resources::DialogTemplate* dialog = resources::FindDialog(ids::kProgram, id);
    ASSERT_NE(dialog, nullptr) << id;
    // CheckTemplate returns a list of problems; comparing it with an empty list prints them when
    // the check fails.
    EXPECT_EQ(resources::CheckTemplate(*dialog), std::vector<std::string>{}) << id;
  }
  EXPECT_EQ(resources::FindDialog(ids::kProgram, ids::kChooseHrefDialogId)->caption, "Choose Local HREF");
}

// Two controls with one Alt letter make the letter only move the focus
// between them: Alt+H would never press Help.
TEST(KestrinResources, EachAltLetterNamesOneControl) {
  for (const resources::DialogTemplate* dialog : {&ids::WizardDialogTemplate(), &ids::ChooseHrefDialogTemplate()}) {
    std::map<char, std::string_view> owners;
    for (const resources::ControlTemplate& control : dialog->controls) {
      const std::string_view text = control.text;
      // Advancing by two steps over the character after each ampersand, so a doubled one is taken
      // as a pair. In "A && &B" the finds are at 2, skipped as a literal ampersand, and at 5,
      // which gives b. The size check ignores an ampersand at the very end.
      for (std::size_t i = text.find('&'); i != std::string_view::npos && i + 1 < text.size();
           i = text.find('&', i + 2)) {
        if (text[i + 1] == '&') continue;
        // Upper and lower case are the same Alt key. The cast to unsigned char is needed because
        // tolower is undefined for negative values other than EOF.
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
        // On a duplicate letter emplace keeps the first entry and returns it, so the message can
        // name both controls.
        const auto [owner, added] = owners.emplace(letter, text);
        EXPECT_TRUE(added) << "Alt+" << letter << ": \"" << owner->second << "\" and \"" << text << "\"";
      }
    }
  }
}

// No file exists at the page's path, so the wizard opens without asking and has an empty list.
TEST_F(WizardDialog, NewPageStartsWithTodaysDateAndNoQuestion) {
  WhatsNewDialog d(root_, Page());
  d.Create();
  EXPECT_EQ(boxes_.Count(), 0u);
  EXPECT_FALSE(d.IsEnded());
  EXPECT_EQ(d.windowTitle().toStdString(), "What's New Wizard");
  EXPECT_EQ(Fields(d), (WhatsNewItem{TodayItemDate(), "", "", ""}));
  EXPECT_EQ(d.Item(ids::kIdItemList).Count(), 0);
}

TEST_F(WizardDialog, ExistingPageAsksFirstThenListsItsItemsWithTheFirstSelected) {
  ASSERT_TRUE(WriteWhatsNewPage(Page(), kPageItems, "w@x"));
  boxes_.QueueAnswer(IDOK);
  WhatsNewDialog d(root_, Page());
  d.Create();
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().text, "This will overwrite an existing file.");
  EXPECT_EQ(boxes_.Last().caption, "Confirmation");
  EXPECT_EQ(boxes_.Last().buttons, MbButtons::OkCancel);
  EXPECT_EQ(Lines(d), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(d.Item(ids::kIdItemList).CurSel(), 0);
  // The selected line's fields are shown, so Change cannot empty an item unseen.
  EXPECT_EQ(Fields(d), kPageItems[0]);
  // Selecting another line has to replace all four fields, not just the title.
  Select(d, 1);
  EXPECT_EQ(Fields(d), kPageItems[1]);
}

TEST_F(WizardDialog, CancellingTheQuestionEndsWithoutWriting) {
  ASSERT_TRUE(WriteWhatsNewPage(Page(), kPageItems, "w@x"));
  const std::string before = ReadFile(Page());
  boxes_.QueueAnswer(IDCANCEL);
  WhatsNewDialog d(root_, Page());
  // Nobody clicks a control here: the queued Cancel alone has to end DoModal, with IDCANCEL as its
  // result.
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_EQ(ReadFile(Page()), before);
}

TEST_F(WizardDialog, AddAppendsAndSelectsTheLastLine) {
  auto d = OpenExisting();
  Fill(*d, {"Thu", "Delta", "fourth", "/d.html"});
  d->Item(ids::kIdAdd).Click();
  EXPECT_EQ(Lines(*d), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Delta"}));
  EXPECT_EQ(d->Item(ids::kIdItemList).CurSel(), 3);
  EXPECT_EQ(d->Items().At(3), (WhatsNewItem{"Thu", "Delta", "fourth", "/d.html"}));

  // An empty initialiser gives an item with four empty strings, so this clears the date as well.
  Fill(*d, {});
  d->Item(ids::kIdAdd).Click();  // empty fields are accepted
  EXPECT_EQ(d->Items().Size(), 5u);
  EXPECT_EQ(d->Items().At(4), WhatsNewItem{});
}

TEST_F(WizardDialog, FieldsHoldAtMost255Characters) {
  WhatsNewDialog d(root_, Page());
  d.Create();
  // The two sides of the limit: 255 characters pass unchanged, 256 lose their last one.
  const std::string exact(255, 'e'), over(256, 'o');
  Fill(d, {exact, over, over, over});
  d.Item(ids::kIdAdd).Click();
  EXPECT_EQ(d.Items().At(0),
            (WhatsNewItem{exact, std::string(255, 'o'), std::string(255, 'o'), std::string(255, 'o')}));
}

// The 255 character limit belongs to the dialog's fields, not to items read from a page. Building
// an untouched page must therefore not shorten what it held.
TEST_F(WizardDialog, LongFieldsReadFromThePageAreWrittenBackWhole) {
  const std::string over(256, 'o');
  const std::vector<WhatsNewItem> items = {{over, over, over, over}, {"Tue", "Short", "", ""}};
  // The footer address has to be the one the wizard will use itself. The private store has neither
  // a setting nor a server name, so that is webmaster@localhost; with another address the byte
  // comparison at the end would fail.
  ASSERT_TRUE(WriteWhatsNewPage(Page(), items, "webmaster@localhost"));
  const std::string before = ReadFile(Page());
  boxes_.QueueAnswer(IDOK);
  WhatsNewDialog d(root_, Page());
  d.Create();
  EXPECT_EQ(d.Items().Items(), items);
  EXPECT_EQ(d.Item(ids::kIdItemList).GetText(0), over);
  d.Item(ids::kIdBuildIt).Click();
  EXPECT_EQ(ReadFile(Page()), before);
}

TEST_F(WizardDialog, AClickOnTheSelectedFirstLineFillsTheFields) {
  auto d = OpenExisting();
  // Shown so that the list is laid out and its first row has a rectangle to click in.
  d->show();
  QListWidget* view = d->Item(ids::kIdItemList).listWidget();
  ASSERT_EQ(d->Item(ids::kIdItemList).CurSel(), 0);
  d->Item(ids::kIdNewItem).Click();  // the fields emptied, the line still selected
  EXPECT_EQ(Fields(*d), (WhatsNewItem{TodayItemDate(), "", "", ""}));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(0)).center());
  EXPECT_EQ(Fields(*d), kPageItems[0]);

  // So a Change after it keeps what the item held, instead of writing empty fields into it.
  d->Item(ids::kIdItemDescription).SetText("revised");
  d->Item(ids::kIdChange).Click();
  WhatsNewItem expected = kPageItems[0];
  expected.description = "revised";
  EXPECT_EQ(d->Items().At(0), expected);
  d->hide();
}

TEST_F(WizardDialog, ChangeReplacesTheSelectedItemInPlaceAndDoesNothingWithoutSelection) {
  auto d = OpenExisting();
  // A selection of -1 means no line. Change then has no item to write to and must leave both the
  // items and the visible lines alone.
  d->Item(ids::kIdItemList).SetCurSel(-1);
  Fill(*d, {"Fri", "Epsilon", "changed", "/e.html"});
  d->Item(ids::kIdChange).Click();
  EXPECT_EQ(d->Items().Items(), kPageItems);
  EXPECT_EQ(Lines(*d), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

  Select(*d, 1);
  Fill(*d, {"Fri", "Epsilon", "changed", "/e.html"});
  d->Item(ids::kIdChange).Click();
  EXPECT_EQ(Lines(*d), (std::vector<std::string>{"Alpha", "Epsilon", "Gamma"}));
  // The changed line keeps both its position and the selection, so a second Change would go to the
  // same item.
  EXPECT_EQ(d->Item(ids::kIdItemList).CurSel(), 1);
  EXPECT_EQ(d->Items().At(1), (WhatsNewItem{"Fri", "Epsilon", "changed", "/e.html"}));
}

TEST_F(WizardDialog, DeleteSelectsTheLineBeforeOrTheNewFirstLine) {
  const struct {
    int deleted;
    std::vector<std::string> left;
    int selected;
  } cases[] = {
      {0, {"Beta", "Gamma"}, 0},
      {1, {"Alpha", "Gamma"}, 0},
      {2, {"Alpha", "Beta"}, 1},
  };
  for (const auto& c : cases) {
    // Every row starts afresh: OpenExisting writes the three items again and opens a new wizard on
    // them.
    auto d = OpenExisting();
    Select(*d, c.deleted);
    d->Item(ids::kIdDelete).Click();
    EXPECT_EQ(Lines(*d), c.left) << c.deleted;
    EXPECT_EQ(d->Item(ids::kIdItemList).CurSel(), c.selected) << c.deleted;
    // All four fields are empty after a delete although a line is selected. The date is empty too,
    // unlike after New Item, which puts in today's.
    EXPECT_EQ(Fields(*d), WhatsNewItem{}) << c.deleted;
    ASSERT_EQ(d->Items().Size(), 2u);
    // The list box and the item list have to lose the same position, or later edits would reach
    // the wrong item.
    EXPECT_EQ(d->Items().At(0).text, c.left[0]);
    EXPECT_EQ(d->Items().At(1).text, c.left[1]);
  }
  auto d = OpenExisting();
  // Without a selected line Delete removes nothing.
  d->Item(ids::kIdItemList).SetCurSel(-1);
  d->Item(ids::kIdDelete).Click();
  EXPECT_EQ(d->Items().Size(), 3u);
}

TEST_F(WizardDialog, NewItemClearsTheFieldsAndDatesThemToday) {
  auto d = OpenExisting();
  Select(*d, 2);
  d->Item(ids::kIdNewItem).Click();
  EXPECT_EQ(Fields(*d), (WhatsNewItem{TodayItemDate(), "", "", ""}));
  EXPECT_EQ(d->Items().Size(), 3u);
}

TEST_F(WizardDialog, BuildItWritesThePageAndEnds) {
  // Stored so that the footer differs from the w@x of the page OpenExisting writes, which shows
  // that the address is taken from the setting and not from the old page.
  testing::SetStoreText(kKestrinToolKey, kWebmasterAddressValue, "news@example.org");
  auto d = OpenExisting();
  Select(*d, 0);
  d->Item(ids::kIdDelete).Click();
  // The line break in the description has to survive the way through the field, the item and the
  // written page.
  Fill(*d, {"Thu", "Delta", "line one\nline two", "/d.html"});
  d->Item(ids::kIdAdd).Click();
  d->Item(ids::kIdBuildIt).Click();
  EXPECT_TRUE(d->IsEnded());
  // The remaining items keep their order and the added one comes last.
  const std::vector<WhatsNewItem> expected = {
      kPageItems[1], kPageItems[2], {"Thu", "Delta", "line one\nline two", "/d.html"}};
  EXPECT_EQ(ReadFile(Page()), FormatPageBytes(expected, "news@example.org"));
  // A successful build ends without a message.
  EXPECT_EQ(boxes_.Count(), 0u);
}

TEST_F(WizardDialog, AFailedBuildSaysSoAndKeepsTheItems) {
  // The parent folders do not exist, so the page cannot be created there. The wizard opens without
  // a question, since there is no such file.
  const std::string page = (dir_ / "no/such/folder/news.html").string();
  WhatsNewDialog d(root_, page);
  d.Create();
  Fill(d, {"Thu", "Kept", "", ""});
  d.Item(ids::kIdAdd).Click();
  d.Item(ids::kIdBuildIt).Click();
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().text, "Could not create What's New Page.");
  EXPECT_EQ(boxes_.Last().caption, page);
  EXPECT_EQ(boxes_.Last().icon, MbIcon::Stop);
  // The dialog stays open with its item, so a failed build does not cost the user the entries made
  // so far.
  EXPECT_FALSE(d.IsEnded());
  EXPECT_EQ(d.Items().Size(), 1u);
}

TEST_F(WizardDialog, HelpAndCancel) {
  WhatsNewDialog d(root_, Page());
  d.Create();
  d.Item(ids::kIdHelp).Click();
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().text, "WinHelp Not Implemented!!!");
  EXPECT_EQ(boxes_.Last().caption, "Not Implemented.");
  EXPECT_EQ(boxes_.Last().buttons, MbButtons::Ok);
  d.Item(ids::kIdCancel).Click();
  EXPECT_TRUE(d.IsEnded());
  EXPECT_EQ(d.Result(), IDCANCEL);
  // Cancel must leave no page behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(Page()));
}

TEST_F(WizardDialog, WithoutAPageItAsksForOneInTheDocumentRootAndCancelEndsIt) {
  corvane::testing::SetStoreText(kServerKey, "ServerRoot", dir_.path().string());
  // The map entry for "/" is relative and is taken below ServerRoot, so the document root is the
  // htdocs folder in the temporary folder.
  corvane::testing::SetStoreText(std::string(kServerKey) + "\\DocMap", "/", "htdocs");
  std::filesystem::create_directories(dir_ / "htdocs");
  std::vector<std::string> asked;
  // Records the folder it is offered and returns no page, which is how a chooser reports that the
  // user cancelled.
  auto cancel = [&asked](const std::string& folder) -> std::optional<std::string> {
    asked.push_back(folder);
    return std::nullopt;
  };
  EXPECT_EQ(RunWizard(WizardCommandLine{}, cancel), 0);
  ASSERT_EQ(asked.size(), 1u);
  // Compared as paths, so that doubled separators make no difference.
  EXPECT_EQ(std::filesystem::path(asked[0]), dir_ / "htdocs");
  EXPECT_EQ(boxes_.Count(), 0u);

  // A chosen page is the one the wizard works on: an existing one is asked
  // about first, as on the command line.
  ASSERT_TRUE(WriteWhatsNewPage(Page(), kPageItems, "w@x"));
  const std::string before = ReadFile(Page());
  boxes_.QueueAnswer(IDCANCEL);
  // The chooser returns the existing page, and the queued Cancel then answers the overwrite
  // question. The run still returns 0: cancelling is not an error.
  EXPECT_EQ(RunWizard(WizardCommandLine{}, [this](const std::string&) { return std::optional<std::string>(Page()); }),
            0);
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().text, "This will overwrite an existing file.");
  EXPECT_EQ(ReadFile(Page()), before);
}

// The private store has no server settings, so no document root can be found and HOME is used.
TEST(PageChooserFolder, IsHomeWithoutADocumentRoot) {
  corvane::testing::PrivateStore store;
  corvane::testing::ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(PageChooserFolder(reg::LocalMachine()), "/home/someone");
}

TEST_F(WizardDialog, RemoteSwitchWithoutMachineIsFatal) {
  WizardCommandLine line;
  // Set by hand to the state the parser leaves for a line that ends in -r.
  line.machineMissing = true;
  EXPECT_EQ(RunWizard(line), kFatalExitStatus);
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().text, "No remote server registry supplied for -r switch");
  EXPECT_EQ(boxes_.Last().caption, "Fatal Error");
  EXPECT_EQ(boxes_.Last().icon, MbIcon::Stop);
}

// A published site: ServerRoot/htdocs with a subfolder, and a folder named by its full path.
class HrefDialog : public WizardDialog {
 protected:
  // The base class registers the resources first. The files and map entries then cover a folder
  // relative to ServerRoot, a subfolder that has no entry of its own, and a folder given by its
  // full path.
  void SetUp() override {
    WizardDialog::SetUp();
    dir_.Write("root/htdocs/index.html", "i");
    dir_.Write("root/htdocs/news/spring.html", "s");
    dir_.Write("root/htdocs/news/autumn.html", "a");
    dir_.Write("elsewhere/manual.html", "m");
    testing::SetStoreText(kServerKey, "ServerRoot", (dir_ / "root").string());
    testing::SetStoreText(kServerDocMapKey, "/", "htdocs/");
    testing::SetStoreText(kServerDocMapKey, "/docs/", (dir_ / "elsewhere").string());
  }
  // A start of -1 searches the list from its first line. The whole text has to match, so "/" does
  // not find "/news".
  static int LineOf(ui::CDialog& d, std::string_view text) {
    return d.Item(ids::kIdFolderList).FindStringExact(-1, text);
  }
};

TEST_F(HrefDialog, FoldersAreSortedAndAFolderShowsItsFiles) {
  ChooseHrefDialog d(root_);
  d.Create();
  ui::DlgItem folders = d.Item(ids::kIdFolderList);
  // Two lines come from the map and the third, /news, from the subfolder found on disk. A mapped
  // folder keeps its name as entered, hence the final slash of /docs/ and none on /news.
  ASSERT_EQ(folders.Count(), 3);
  EXPECT_EQ(folders.GetText(0), "/");
  EXPECT_EQ(folders.GetText(1), "/docs/");
  EXPECT_EQ(folders.GetText(2), "/news");
  // The line shows the URL folder, while its item string holds the directory whose files are to be
  // listed.
  EXPECT_EQ(folders.ItemString(2), (dir_ / "root/htdocs/news").string());
  EXPECT_GT(folders.HorizontalExtent(), 0);

  folders.SetCurSel(2);
  d.SendCommand(ids::kIdFolderList, ui::Notify::SelChange);
  ui::DlgItem files = d.Item(ids::kIdFileName);
  ASSERT_EQ(files.Count(), 2);
  // Spring was written before autumn, so this order comes from sorting and not from creation.
  EXPECT_EQ(files.GetText(0), "autumn.html");
  EXPECT_EQ(files.GetText(1), "spring.html");
  folders.SetCurSel(0);
  d.SendCommand(ids::kIdFolderList, ui::Notify::DoubleClicked);
  // The files of /news are gone, and the news subfolder is not listed as a file.
  ASSERT_EQ(files.Count(), 1);
  EXPECT_EQ(files.GetText(0), "index.html");
}

TEST_F(HrefDialog, TheResultJoinsFolderLineAndFileName) {
  const struct {
    const char* folder;  // nullptr: no line selected
    const char* file;
    const char* href;
  } cases[] = {
      {"/", "index.html", "/index.html"},
      {"/news", "spring.html", "/news/spring.html"},
      {"/docs/", "manual.html", "/docs/manual.html"},
      {nullptr, "typed.html", "/typed.html"},
  };
  for (const auto& c : cases) {
    ChooseHrefDialog d(root_);
    d.Create();
    if (c.folder != nullptr) {
      d.Item(ids::kIdFolderList).SetCurSel(LineOf(d, c.folder));
      d.SendCommand(ids::kIdFolderList, ui::Notify::SelChange);
    }
    d.Item(ids::kIdFileName).SetText(c.file);
    d.Item(ids::kIdOk).Click();
    EXPECT_EQ(d.Result(), IDOK);
    EXPECT_EQ(d.Href(), c.href);
  }
  ChooseHrefDialog d(root_);
  d.Create();
  d.Item(ids::kIdFolderList).SetCurSel(LineOf(d, "/news"));
  d.SendCommand(ids::kIdFolderList, ui::Notify::SelChange);
  // Row 0 is autumn.html because the names are sorted. A double click on a file must act like OK,
  // without the button being pressed.
  d.Item(ids::kIdFileName).listWidget()->setCurrentRow(0);
  d.SendCommand(ids::kIdFileName, ui::Notify::DoubleClicked);
  EXPECT_TRUE(d.IsEnded());
  EXPECT_EQ(d.Href(), "/news/autumn.html");
}

TEST_F(HrefDialog, BrowseFillsTheHrefFieldOnOkOnly) {
  WhatsNewDialog wizard(root_, Page());
  wizard.Create();
  wizard.Item(ids::kIdItemHref).SetText("/before.html");
  // Cancel comes first, while the field still holds /before.html; after an OK that text would be
  // overwritten and could not be checked.
  for (int answer : {IDCANCEL, IDOK}) {
    // Browse opens the chooser modally and Click does not return until it closes. The timer is
    // therefore set beforehand and fires in the chooser's own event loop, where this code finds
    // the chooser, fills it in and ends it.
    QTimer::singleShot(0, [answer] {
      auto* chooser = dynamic_cast<ChooseHrefDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      chooser->Item(ids::kIdFolderList).SetCurSel(LineOf(*chooser, "/news"));
      chooser->SendCommand(ids::kIdFolderList, ui::Notify::SelChange);
      chooser->Item(ids::kIdFileName).SetText("spring.html");
      chooser->SendCommand(answer);
    });
    wizard.Item(ids::kIdBrowse).Click();
    EXPECT_EQ(wizard.Item(ids::kIdItemHref).Text(), answer == IDOK ? "/news/spring.html" : "/before.html");
  }
}

TEST_F(HrefDialog, Screenshots) {
  // Placed in the build folder rather than the test's temporary one, so the pictures can be looked
  // at afterwards.
  const std::filesystem::path folder = corvane::testing::BuildDir() / "kestrin-screenshots";
  std::filesystem::create_directories(folder);
  WhatsNewDialog wizard(root_, Page());
  wizard.Create();
  for (const WhatsNewItem& item : kPageItems) {
    Fill(wizard, item);
    wizard.Item(ids::kIdAdd).Click();
  }
  // Filled in but not added, so the picture shows long field contents above a list of three short
  // items.
  Fill(wizard, {"Thursday, May 07, 2026", "A rather long title for the spring fair pages",
                "Pictures of the fair,\nthe programme for next year\nand the prize winners", "/news/spring.html"});
  wizard.show();
  ChooseHrefDialog chooser(root_);
  chooser.Create();
  chooser.Item(ids::kIdFolderList).SetCurSel(LineOf(chooser, "/news"));
  chooser.SendCommand(ids::kIdFolderList, ui::Notify::SelChange);
  chooser.show();
  // Lets Qt handle the pending show and layout events before the dialogs are grabbed.
  QApplication::processEvents();
  // The first pair spells out its type because the loop deduces the element type from it; the
  // plain braces of the second give nothing to deduce from.
  for (auto [dialog, name] :
       {std::pair<ui::CDialog*, const char*>{&wizard, "wizard.png"}, {&chooser, "choose_href.png"}}) {
    const QPixmap shot = dialog->grab();
    // A pixmap's size counts device pixels, so this equality expects a device pixel ratio of 1.
    EXPECT_EQ(shot.size(), dialog->size());
    EXPECT_TRUE(shot.save(QString::fromStdString((folder / name).string())));
  }
}

}  // namespace
}  // namespace corvane::whatsnew
