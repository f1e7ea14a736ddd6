// The node property sheet offscreen: the pages and the first page of each
// command, the General page's controls, the Diagnostics list and its filter
// carried to the next sheet, and the hook the views call.
#include "browser/windows/node_properties_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "browser/windows/arbor_view.h"
#include "browser/windows/view_actions.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/node.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

using namespace general_ids;

// Fills in the title, type, size and date as well as the label-free basics, so a test that finds
// those texts blank on a page knows the page held them back. Tests declare the node before the
// sheet built from it, so the sheet is destroyed first.
std::unique_ptr<CNode> MakeNode(uint32_t flags, NodeKind kind = NodeKind::Html) {
  auto node = std::make_unique<CNode>();
  node->SetHyperlink("private/index.html", nullptr);
  node->SetKind(kind);
  node->SetFlags(flags);
  node->SetLocalFile("/srv/htdocs/private/index.html");
  node->SetMimeType("text/html");
  node->SetTitle("Private pages");
  // GeneralPageOfACurrentDocument expects "1" as the size and a 24-character date from this
  // status, so other numbers here can change that test.
  node->SetFileStatus({1000, 0});
  return node;
}

// Reads the captions in page index order. It works on a sheet that has not been through Create(),
// as the image sheets below show; the title and the active index are read after Create().
std::vector<std::string> Captions(const PropertySheetRun& run) {
  std::vector<std::string> captions;
  for (int i = 0; i < run.sheet->PageCount(); ++i) captions.push_back(run.sheet->GetPage(i)->Caption());
  return captions;
}

TEST(NodePropertiesSheet, CaptionPagesAndHelpButton) {
  ui::testing::EnsureQApplication();
  auto node = MakeNode(0);
  PropertySheetRun run = BuildPropertySheet(*node, PropertyPage::General);
  run.sheet->Create();
  EXPECT_EQ(run.sheet->windowTitle().toStdString(), "Properties for private/index.html");
  EXPECT_EQ(Captions(run), (std::vector<std::string>{"General", "Access", "Diagnostics", "Activity"}));
  EXPECT_TRUE(run.sheet->Button(ui::kIdHelp).IsEnabled());
  EXPECT_EQ(run.sheet->GetActiveIndex(), 0);

  // The kind and the flags decide which pages exist: an image has no Diagnostics page, and an
  // external image has no Access page either.
  auto image = MakeNode(0, NodeKind::Image);
  PropertySheetRun imageRun = BuildPropertySheet(*image, PropertyPage::General);
  EXPECT_EQ(Captions(imageRun), (std::vector<std::string>{"General", "Access", "Activity"}));
  auto external = MakeNode(kFlagExternal, NodeKind::Image);
  // Access is asked for on a node that has no such page. The sheet still opens, on index 1, which
  // here is Activity.
  PropertySheetRun externalRun = BuildPropertySheet(*external, PropertyPage::Access);
  EXPECT_EQ(Captions(externalRun), (std::vector<std::string>{"General", "Activity"}));
  externalRun.sheet->Create();
  EXPECT_EQ(externalRun.sheet->GetActiveIndex(), 1) << "the page after General";
  // The plain image has General, Access and Activity, so Activity is index 2 here while it was
  // index 1 for the external image. Indexes depend on the node and cannot stand for a kind of
  // page.
  PropertySheetRun activityRun = BuildPropertySheet(*image, PropertyPage::Activity);
  activityRun.sheet->Create();
  EXPECT_EQ(activityRun.sheet->GetActiveIndex(), 2);
}

TEST(NodePropertiesSheet, DiagnosticsRequestBringsItsPageUpFirst) {
  ui::testing::EnsureQApplication();
  // The external flag takes the Access page away, so Diagnostics moves up from index 2 to index 1.
  // The caption is checked below as well as the index.
  auto node = MakeNode(kFlagExternal);
  PropertySheetRun run = BuildPropertySheet(*node, PageForCommand(32769));
  run.sheet->Create();
  EXPECT_EQ(run.sheet->GetActiveIndex(), 1);
  EXPECT_EQ(run.sheet->GetActivePage()->Caption(), "Diagnostics");
}

TEST(NodePropertiesSheet, GeneralPageOfABrokenDocument) {
  ui::testing::EnsureQApplication();
  auto node = MakeNode(kFlagMapped);
  // One call sets the broken flag and stores the reason. The reason's text comes back on the
  // General page after "Reason: ".
  node->AddProblem(kFlagBroken, Outcome(ReasonKind::NoLocalFile, "no file /srv/htdocs/private/index.html"));
  node->SetLabel("Private");
  PropertySheetRun run = BuildPropertySheet(*node, PropertyPage::General);
  run.sheet->Create();
  // The page belongs to the sheet, so this reference is good for as long as run lives.
  ui::CPropertyPage& page = *run.sheet->GetPage(0);
  // Below the indicators, a line of ours says why.
  EXPECT_TRUE(page.Item(kReasonText).IsVisible());
  EXPECT_EQ(page.Item(kReasonText).Text(), "Reason: no file /srv/htdocs/private/index.html");
  // A picture to look at: build/ui-screenshots/lumetra_general_broken.png
  run.sheet->show();
  // Lets the layout and paint events of the newly shown sheet run before it is grabbed.
  QApplication::processEvents();
  const std::filesystem::path folder = corvane::testing::BuildDir() / "ui-screenshots";
  // QImage::save does not create folders and returns false when it cannot write, so the folder has
  // to be there first. An existing folder is no error.
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(
      run.sheet->grab().toImage().save(QString::fromStdString((folder / "lumetra_general_broken.png").string())));
  EXPECT_EQ(page.Item(kLabel).Text(), "Private");
  EXPECT_EQ(page.Item(kHyperlink).Text(), "private/index.html");
  EXPECT_EQ(page.Item(kFileName).Text(), "/srv/htdocs/private/index.html");
  // MakeNode gave this node a title, a type, a size and a date. The broken state is what leaves
  // them blank, while the label, link and file name checked above stay.
  for (int id : {kTitle, kType, kSize, kModified}) EXPECT_EQ(page.Item(id).Text(), "") << id;
  for (int id :
       {kTitleLabel, kTitle, kSizeLabel, kFileNameLabel, kModifiedLabel, kTypeLabel, kDocumentGroup, kKBytesLabel})
    EXPECT_FALSE(page.Item(id).IsEnabled()) << id;
  EXPECT_TRUE(page.Item(kFileName).IsEnabled()) << "value texts keep their state";
  // The node is both mapped and broken, and the two indicators show side by side with the kind:
  // one state does not replace the other.
  for (int id : {kKindIcon, kKindName, kBrokenIcon, kBrokenText, kMappedIcon, kMappedText})
    EXPECT_TRUE(page.Item(id).IsVisible()) << id;
  for (int id : {kNotVerifiedIcon, kInlinedIcon, kExternalIcon, kVirtualIcon})
    EXPECT_FALSE(page.Item(id).IsVisible()) << id;
  EXPECT_EQ(page.Item(kKindName).Text(), NodeKindName(NodeKind::Html));
}

TEST(NodePropertiesSheet, GeneralPageOfACurrentDocument) {
  ui::testing::EnsureQApplication();
  auto node = MakeNode(0);
  PropertySheetRun run = BuildPropertySheet(*node, PropertyPage::General);
  run.sheet->Create();
  ui::CPropertyPage& page = *run.sheet->GetPage(0);
  // MakeNode sets no label, and the page writes a placeholder instead of leaving the field empty
  // as it does for a broken node's title.
  EXPECT_EQ(page.Item(kLabel).Text(), "(none)");
  EXPECT_EQ(page.Item(kSize).Text(), "1");
  EXPECT_EQ(page.Item(kTitle).Text(), "Private pages");
  EXPECT_EQ(page.Item(kType).Text(), "text/html");
  // ctime gives 24 characters and a newline. The length is checked and not the text, because the
  // text depends on the machine's time zone.
  EXPECT_EQ(page.Item(kModified).Text().size(), 24u) << "the ctime text without its newline";
  for (int id : {kTitleLabel, kTitle, kSizeLabel, kDocumentGroup}) EXPECT_TRUE(page.Item(id).IsEnabled()) << id;
  EXPECT_FALSE(page.Item(kBrokenIcon).IsVisible());
  EXPECT_FALSE(page.Item(kReasonText).IsVisible());
  EXPECT_EQ(page.Item(kReasonText).Text(), "");
}

TEST(NodePropertiesSheet, DiagnosticsFilterIsCarriedToTheNextSheet) {
  ui::testing::EnsureQApplication();
  // The filter outlives any one sheet, so a choice left by an earlier test would hide rows here.
  // It is reset before the first sheet is built and again at the end.
  DiagnosticsFilter() = 0;
  auto node = MakeNode(0);
  // The second argument becomes the letter in the list: 0 gives "I" and 2 gives "E". The first is
  // the number in front, and tabs separate the three parts of a row.
  node->AppendError(4, 0, "a note");
  node->AppendError(9, 2, "an error");
  {
    PropertySheetRun run = BuildPropertySheet(*node, PropertyPage::Diagnostics);
    run.sheet->Create();
    ui::CPropertyPage& page = *run.sheet->GetPage(2);
    ui::DlgItem list = page.Item(1028);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetText(0), "4\tI\ta note");
    EXPECT_EQ(list.GetText(1), "9\tE\tan error");
    // A list box does not widen its scroll range for long texts by itself. The extent must equal
    // the wider of the two rows, measured with their tabs expanded.
    EXPECT_EQ(list.HorizontalExtent(),
              std::max(list.TabbedTextWidth(list.GetText(0)), list.TabbedTextWidth(list.GetText(1))));
    // The signal emitted below needs the real Qt widget behind the dialog item.
    auto* combo = qobject_cast<QComboBox*>(page.Item(1059).widget());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText().toStdString(), "Errors, Warnings, Information");
    // QComboBox sends activated for a user's choice and not for setCurrentIndex, so the test emits
    // it by hand. Choice 2 leaves the error and drops the note.
    combo->setCurrentIndex(2);
    emit combo->activated(2);  // as the user's choice
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetText(0), "9\tE\tan error");
  }
  // The first sheet was destroyed at the end of the block above, so the choice can reach this one
  // only through DiagnosticsFilter().
  PropertySheetRun next = BuildPropertySheet(*node, PropertyPage::Diagnostics);
  next.sheet->Create();
  EXPECT_EQ(next.sheet->GetActiveIndex(), 2);
  EXPECT_EQ(next.sheet->GetPage(2)->Item(1059).CurSel(), 2);
  EXPECT_EQ(next.sheet->GetPage(2)->Item(1028).Count(), 1);
  DiagnosticsFilter() = 0;
}

// Whichever page comes up first and however the others are reached, every
// control a page's template does not hide is on screen when its tab is in
// front, and so are the General page's indicators of the node's state.
TEST(NodePropertiesSheet, EveryPageShowsItsControlsHoweverReached) {
  ui::testing::EnsureQApplication();
  auto node = MakeNode(kFlagMapped);
  for (PropertyPage request :
       {PropertyPage::General, PropertyPage::Access, PropertyPage::Diagnostics, PropertyPage::Activity}) {
    PropertySheetRun run = BuildPropertySheet(*node, request);
    run.sheet->Create();
    run.sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.sheet.get()));
    const int first = run.sheet->GetActiveIndex();
    for (int step = 0; step < run.sheet->PageCount(); ++step) {
      // Starts at the page that came up first and wraps round: with four pages and first at 2, the
      // order is 2, 3, 0, 1. Each request thus gives another order of first showings.
      const int index = (first + step) % run.sheet->PageCount();
      ASSERT_TRUE(run.sheet->SetActivePage(index));
      const ui::CPropertyPage& page = *run.sheet->GetPage(index);
      int shownByTemplate = 0;
      for (const resources::ControlTemplate& c : page.PageTemplate().controls) {
        if (c.style & resources::kHidden) continue;
        // Counted before the id is looked at, so that labels without an id are part of the total
        // compared with the visible children below.
        ++shownByTemplate;
        if (c.id == resources::kNoId) continue;
        // QWidget::isVisible needs the parents to be shown too, so this holds only for the page in
        // front of a shown sheet. The General page tests use the item's own IsVisible, which is
        // true there even before show().
        EXPECT_TRUE(page.Item(c.id).widget()->isVisible())
            << "request " << static_cast<int>(request) << ", page " << page.Caption() << ", control " << c.id;
      }
      // The labels without an id too.
      int visible = 0;
      for (const QWidget* child : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        visible += child->isVisible();
      // At least, not exactly: the page's code may show controls that the template hides, such as
      // the indicators for the node's state.
      EXPECT_GE(visible, shownByTemplate) << page.Caption();
      // run.kinds runs parallel to the pages, so the kind is looked up by index instead of
      // assuming General's position.
      if (run.kinds[static_cast<size_t>(index)] == PropertyPage::General) {
        for (int id : {kKindIcon, kKindName, kMappedIcon, kMappedText})
          EXPECT_TRUE(page.Item(id).widget()->isVisible()) << "request " << static_cast<int>(request) << " " << id;
      }
    }
    run.sheet->hide();
  }
}

// Each indicator's caption shows whole on its one line ("Not Verified" came
// out as "Not"), and so does every kind's name in the kind's place.
TEST(NodePropertiesSheet, IndicatorCaptionsShowWhole) {
  ui::testing::EnsureQApplication();
  auto node = MakeNode(0);
  PropertySheetRun run = BuildPropertySheet(*node, PropertyPage::General);
  run.sheet->Create();
  ui::CPropertyPage& page = *run.sheet->GetPage(0);
  // Lays the text out with word wrap in the label's width and ten times its height, so a text that
  // wraps to a second line comes out too tall. The width check catches a single long word, which
  // cannot wrap.
  auto fits = [](const QLabel* label, const QString& text) {
    const QFontMetrics metrics(label->font());
    const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 10 * label->height()),
                                              static_cast<int>(label->alignment()) | Qt::TextWordWrap, text);
    return needed.height() <= label->height() && metrics.horizontalAdvance(text) <= label->width();
  };
  // The node has no flags, so these indicators are not showing. Their captions and sizes are there
  // all the same and can be measured.
  for (int id : {kBrokenText, kNotVerifiedText, kInlinedText, kMappedText, kExternalText, kVirtualText}) {
    const auto* label = qobject_cast<QLabel*>(page.Item(id).widget());
    ASSERT_NE(label, nullptr) << id;
    EXPECT_TRUE(fits(label, label->text())) << label->text().toStdString();
  }
  const auto* kind = qobject_cast<QLabel*>(page.Item(kKindName).widget());
  // Walks the kinds by number from 0 and relies on HtmlDir being the last. A kind added after it
  // would go unchecked until this bound moves.
  for (int value = 0; value <= static_cast<int>(NodeKind::HtmlDir); ++value) {
    const QString name = QString::fromUtf8(NodeKindName(static_cast<NodeKind>(value)));
    EXPECT_TRUE(fits(kind, name)) << name.toStdString();
  }
}

TEST(NodePropertiesSheet, TheViewsHookIsFilledAndNeedsANode) {
  ui::testing::EnsureQApplication();
  ViewActions actions;
  InstallPropertySheet(actions);
  EXPECT_TRUE(static_cast<bool>(actions.properties));
  ShowProperties(nullptr, PropertyPage::General);  // must do nothing, and not block
  auto node = MakeNode(0);
  PropertySheetRun run = BuildPropertySheet(*node, PropertyPage::General);
  // Ends the sheet with OK although nothing on it was changed. The result is false, which tells
  // the caller that there is nothing to advance.
  EXPECT_FALSE(FinishPropertySheet(*run.sheet, IDOK)) << "no access change, nothing to advance";
}

}  // namespace
}  // namespace corvane::browser
