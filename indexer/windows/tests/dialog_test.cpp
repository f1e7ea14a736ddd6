// Dialog 102 driven offscreen: the lists, the moves, the saved choice and Make Index.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QUrl>
#include <memory>

#include "indexer/index_builder.h"
#include "indexer/tests/site_fixture.h"
#include "indexer/windows/index_dialog.h"
#include "platform/message_box.h"
#include "resources/sorvik_resources.h"
#include "ui/help.h"
#include "ui/message_box_qt.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::indexer {

using namespace corvane::sitemodel;

namespace {

namespace ids = resources::sorvik;
using Paths = std::vector<std::string>;

class IndexDialogTest : public testing::SiteFixture {
 protected:
  static void SetUpTestSuite() {
    // Qt needs its application object before the first widget is made, so this runs once ahead of
    // all tests of the suite.
    ui::testing::EnsureQApplication();
    ids::RegisterResources();
  }

  // htdocs with docs, docs/old and images; dot folders and files are never listed.
  void MakeSite() {
    // With "/" mapped to htdocs, the listed paths are /, /docs, /docs/old and /images, four in
    // all. No Sorvik key is made here, so a test that wants a saved choice calls SaveChoice
    // itself.
    files_.Write("srv/htdocs/index.html", "<title>Home</title>welcome");
    files_.Write("srv/htdocs/docs/guide.txt", "manual pages");
    files_.Write("srv/htdocs/docs/old/legacy.txt", "legacy pages");
    files_.Write("srv/htdocs/images/logo.txt", "picture");
    files_.Write("srv/htdocs/.cache/x.txt", "hidden");
    SetServer(Path("srv"));
    AddDocMap("/", "htdocs\\");
  }

  void Select(IndexDialog& d, int listId, const std::string& text) {
    ui::DlgItem list = d.Item(listId);
    const int index = list.FindStringExact(-1, text);
    // A failed ASSERT leaves only this helper. The test that called it goes on, with the failure
    // recorded.
    ASSERT_NE(index, ui::kLbErr) << text;
    list.SetCurSel(index);
  }

  RecordingMessageSink boxes_;
  // Declared after boxes_, which it refers to, so it is destroyed first and the sink outlives its
  // use. While it stands, message boxes are recorded instead of waiting for an answer.
  ScopedMessageSink useBoxes_{boxes_};
};

TEST_F(IndexDialogTest, FillsExcludedWithEveryFolderAndRestoresTheChoice) {
  MakeSite();
  SaveChoice({"/Docs", "/nothing"});  // /Docs selects /docs, ignoring case; /nothing matches nothing
  // The dialog opens the saved keys in its constructor, so SaveChoice has to come before this
  // line.
  IndexDialog d(root_);
  d.Create();
  EXPECT_EQ(d.Entries(ids::kIdExcluded), (Paths{"/", "/docs/old", "/images"}));
  EXPECT_EQ(d.Entries(ids::kIdIncluded), (Paths{"/docs"}));
  // Filling the lists leaves no entry selected, so a move button pressed right away has nothing to
  // act on.
  EXPECT_EQ(d.Item(ids::kIdExcluded).CurSel(), ui::kLbErr);
}

TEST_F(IndexDialogTest, MovesEntriesEitherWayInSortedPlaces) {
  MakeSite();
  IndexDialog d(root_);
  d.Create();
  d.Item(ids::kIdMoveRight).Click();  // nothing selected: nothing moves
  EXPECT_EQ(d.Entries(ids::kIdIncluded), Paths{});

  // /images goes over first and / second, so the second must be inserted above the first to give
  // the sorted list. Appending would give /images, /.
  Select(d, ids::kIdExcluded, "/images");
  d.Item(ids::kIdMoveRight).Click();
  Select(d, ids::kIdExcluded, "/");
  d.SendCommand(ids::kIdExcluded, ui::Notify::DoubleClicked);
  EXPECT_EQ(d.Entries(ids::kIdIncluded), (Paths{"/", "/images"}));
  EXPECT_EQ(d.Entries(ids::kIdExcluded), (Paths{"/docs", "/docs/old"}));

  // The way back uses the double click and the button in the opposite order, so both ways of
  // moving are tried in both directions.
  Select(d, ids::kIdIncluded, "/images");
  d.SendCommand(ids::kIdIncluded, ui::Notify::DoubleClicked);
  Select(d, ids::kIdIncluded, "/");
  d.Item(ids::kIdMoveLeft).Click();
  EXPECT_EQ(d.Entries(ids::kIdExcluded), (Paths{"/", "/docs", "/docs/old", "/images"}));
  EXPECT_EQ(d.Entries(ids::kIdIncluded), Paths{});
}

TEST_F(IndexDialogTest, AllMovesEverythingAndDoesNothingOnAnEmptyList) {
  MakeSite();
  IndexDialog d(root_);
  d.Create();
  // MoveAll's loop does not run on an empty list, and the four excluded entries stay as they were.
  d.Item(ids::kIdAllLeft).Click();  // Included is empty
  EXPECT_EQ(d.Entries(ids::kIdExcluded).size(), 4u);
  d.Item(ids::kIdAllRight).Click();
  EXPECT_EQ(d.Entries(ids::kIdIncluded), (Paths{"/", "/docs", "/docs/old", "/images"}));
  EXPECT_EQ(d.Entries(ids::kIdExcluded), Paths{});
  d.Item(ids::kIdAllRight).Click();  // Excluded is empty now
  EXPECT_EQ(d.Entries(ids::kIdIncluded).size(), 4u);
  d.Item(ids::kIdAllLeft).Click();
  EXPECT_EQ(d.Entries(ids::kIdExcluded), (Paths{"/", "/docs", "/docs/old", "/images"}));
}

TEST_F(IndexDialogTest, ExtentsFollowTheWidestEntry) {
  const std::string longName = "a-folder-name-much-too-wide-for-either-list";
  files_.Write("site/" + longName + "/x.txt", "");
  files_.Write("site/b/x.txt", "");
  SetServer(Path("site"));
  AddDocMap("/", Path("site") + "/");
  IndexDialog d(root_);
  d.Create();
  // A child widget is not visible while its window is hidden, so the scroll bar checks below need
  // the dialog shown.
  d.show();
  ui::DlgItem excluded = d.Item(ids::kIdExcluded), included = d.Item(ids::kIdIncluded);
  const int wide = excluded.TextWidth("/" + longName);
  EXPECT_EQ(excluded.HorizontalExtent(), wide);
  // An empty list has an extent of 0, so it asks for no scrolling.
  EXPECT_EQ(included.HorizontalExtent(), 0);
  Select(d, ids::kIdExcluded, "/" + longName);
  d.Item(ids::kIdMoveRight).Click();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();  // the layout settles
  EXPECT_EQ(included.HorizontalExtent(), wide);
  // The extent has to shrink as well as grow: with the long name gone, /b is wider than the
  // remaining / and sets the width.
  EXPECT_EQ(excluded.HorizontalExtent(), excluded.TextWidth("/b"));
  EXPECT_TRUE(included.listWidget()->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(excluded.listWidget()->horizontalScrollBar()->isVisible());
  d.hide();
}

TEST_F(IndexDialogTest, MakeIndexBuildsInListOrderAndSavesExactlyTheIncludedList) {
  MakeSite();
  // /docs and /images are restored and /stale matches nothing. Adding /docs/old and taking /images
  // back leaves /docs and /docs/old.
  SaveChoice({"/images", "/stale", "/docs"});
  IndexDialog d(root_);
  d.Create();
  Select(d, ids::kIdExcluded, "/docs/old");
  d.Item(ids::kIdMoveRight).Click();
  Select(d, ids::kIdIncluded, "/images");
  d.Item(ids::kIdMoveLeft).Click();
  d.Item(ids::kIdMakeIndex).Click();
  EXPECT_TRUE(d.IsEnded());
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_EQ(boxes_.Count(), 0u);
  // /stale is gone too, although it was never in a list: saving replaces all values, not just
  // those the user moved.
  EXPECT_EQ(SavedChoiceNames(), (Paths{"/docs", "/docs/old"}));
  const std::string index = corvane::testing::ReadFile(files_ / "srv/index.skein");
  // /docs first, then /docs/old: guide.txt is file 1, legacy.txt file 2.
  const std::size_t guide = index.find("/docs/guide.txt"), legacy = index.find("/docs/old/legacy.txt");
  ASSERT_NE(guide, std::string::npos);
  ASSERT_NE(legacy, std::string::npos);
  EXPECT_LT(guide, legacy);
  // index.html lies directly in the folder of /, which is not included.
  EXPECT_EQ(index.find("index.html"), std::string::npos);
}

TEST_F(IndexDialogTest, MakeIndexNamesTheFilesItLeftOutAndStillSaves) {
  MakeSite();
  // The line break is part of the file's name on disk. Such a file is left out of the index, while
  // guide.txt beside it is still indexed.
  files_.Write("srv/htdocs/docs/two\nlines.txt", "split name");
  SaveChoice({"/docs"});
  IndexDialog d(root_);
  d.Create();
  d.Item(ids::kIdMakeIndex).Click();
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().text, LeftOutNotice({Path("srv/htdocs/docs/two\nlines.txt")}));
  EXPECT_EQ(boxes_.Last().caption, kIndexErrorCaption);
  // Files left out do not make the run a failure: the box is shown, then the choice is saved and
  // the dialog ends with IDOK.
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_EQ(SavedChoiceNames(), (Paths{"/docs"}));
  // Picture to look at: build/ui-screenshots/sorvik-left-out.png
  const std::filesystem::path folder = corvane::testing::BuildDir() / "ui-screenshots";
  std::filesystem::create_directories(folder);
  // The sink only recorded the box, so a real one is built from the record to check the text a
  // user would see.
  std::unique_ptr<QMessageBox> box(ui::BuildMessageBox(boxes_.Last(), nullptr));
  box->show();
  QApplication::processEvents();
  // The box shows the line break as a backslash and the letter n, so the name stays on one line.
  EXPECT_TRUE(box->text().contains("two\\nlines.txt")) << box->text().toStdString();
  EXPECT_TRUE(box->grab().save(QString::fromStdString((folder / "sorvik-left-out.png").string())));
  const std::string index = corvane::testing::ReadFile(files_ / "srv/index.skein");
  EXPECT_NE(index.find("/docs/guide.txt"), std::string::npos);
  // Only the part after the line break is searched for, so the check holds however the break
  // itself might have been written.
  EXPECT_EQ(index.find("lines.txt"), std::string::npos);
}

TEST_F(IndexDialogTest, MakeIndexWithNothingIncludedFailsAndSavesNothing) {
  MakeSite();
  // The name matches no folder, so Included starts empty. It also serves as a marker: a save of
  // the empty list would have erased it.
  SaveChoice({"/nothing"});
  IndexDialog d(root_);
  d.Create();
  d.Item(ids::kIdMakeIndex).Click();
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().text, kCannotWriteMessage);
  EXPECT_EQ(boxes_.Last().caption, kIndexErrorCaption);
  EXPECT_EQ(boxes_.Last().buttons, MbButtons::Ok);
  EXPECT_EQ(d.Result(), kIndexFailed);
  EXPECT_EQ(SavedChoiceNames(), (Paths{"/nothing"}));
  EXPECT_FALSE(std::filesystem::exists(files_ / "srv/index.skein"));
}

TEST_F(IndexDialogTest, AFailedFolderEndsTheRunBeforeTheChoiceIsSaved) {
  MakeSite();
  SaveChoice({"/images"});
  IndexDialog d(root_);
  d.Create();
  d.Item(ids::kIdAllRight).Click();
  // /docs/old is still an entry of Included, so the run reaches a folder that no longer exists.
  std::filesystem::remove_all(files_ / "srv/htdocs/docs/old");  // gone since the list was made
  d.Item(ids::kIdMakeIndex).Click();
  ASSERT_EQ(boxes_.Count(), 1u);
  EXPECT_EQ(boxes_.Last().text, kNotADirectoryMessage);
  EXPECT_EQ(d.Result(), kIndexFailed);
  // Included held all four paths when the run failed, so finding only /images shows that the old
  // choice was kept.
  EXPECT_EQ(SavedChoiceNames(), (Paths{"/images"}));
  // The folders that could be read leave no partial index behind.
  EXPECT_FALSE(std::filesystem::exists(files_ / "srv/index.skein"));
}

TEST_F(IndexDialogTest, WithoutTheSorvikKeyNothingIsRestoredOrSaved) {
  MakeSite();
  // SaveChoice was not called, so the saved choice stays closed and all four paths start in
  // Excluded.
  IndexDialog d(root_);
  d.Create();
  d.Item(ids::kIdAllRight).Click();
  d.Item(ids::kIdMakeIndex).Click();
  // MakeIndex does not look at the answer of Save, so a choice that cannot be kept does not turn a
  // written index into a failure.
  EXPECT_EQ(d.Result(), IDOK);
  EXPECT_TRUE(std::filesystem::exists(files_ / "srv/index.skein"));
  reg::RegKey key;
  EXPECT_NE(reg::RegOpenKey(root_, std::string(kSorvikToolKey), reg::Access::Read, key), reg::kSuccess);
}

TEST_F(IndexDialogTest, CancelBuildsAndSavesNothing) {
  MakeSite();
  SaveChoice({"/docs"});
  IndexDialog d(root_);
  d.Create();
  // The lists now differ from the saved choice, so a save on Cancel would show up as four names
  // instead of one.
  d.Item(ids::kIdAllRight).Click();
  d.Item(ids::kIdCancel).Click();
  EXPECT_EQ(d.Result(), IDCANCEL);
  EXPECT_EQ(SavedChoiceNames(), (Paths{"/docs"}));
  EXPECT_FALSE(std::filesystem::exists(files_ / "srv/index.skein"));
}

TEST_F(IndexDialogTest, HelpOpensTheContentsTopic) {
  MakeSite();
  QUrl opened;
  // The opener is shared by the whole process and this one refers to the local `opened`. The
  // previous one is therefore put back right after the click, before any check.
  ui::HelpOpener previous = ui::SetHelpOpener([&](const QUrl& url) {
    opened = url;
    return true;
  });
  IndexDialog d(root_);
  d.Create();
  d.Item(ids::kIdHelp).Click();
  ui::SetHelpOpener(previous);
  EXPECT_TRUE(opened.path().endsWith("/sorvik.html")) << opened.toString().toStdString();
  // The help keyword is "Contents", but the fragment of the address is in lower case.
  EXPECT_EQ(opened.fragment(), "contents");
  // Help leaves the dialog running, unlike Make Index and Cancel.
  EXPECT_FALSE(d.IsEnded());
}

TEST(IndexDialogTemplateTest, TheTableIsSound) {
  // CheckTemplate answers a list of texts, and an empty list passes. Comparing with an empty
  // vector, rather than testing empty(), makes a failure print those texts.
  EXPECT_EQ(resources::CheckTemplate(ids::IndexDialogTemplate()), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvane::indexer
