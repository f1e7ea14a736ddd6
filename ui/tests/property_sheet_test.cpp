/*
 * Checks when a property sheet builds, shows, leaves, commits and releases its pages. Pages made
 * from two small templates count the calls the sheet makes on them, and a sheet subclass counts
 * its Help clicks. The tests add pages by pointer before Create, then drive the sheet by page
 * changes, button clicks and key presses and compare the counters. The pages belong to the test
 * and not to the sheet, so either may be destroyed first.
 */
#include "ui/property_sheet.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/testsupport/test_support.h"
#include "resources/dialog_template.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::ui {
namespace {

using resources::ControlTemplate;
using resources::DialogTemplate;
using resources::Kind;
using resources::kNoId;

// The four numbers after each text are x, y, width and height in dialog units. Controls with an id
// are looked up by it in the tests; those with kNoId cannot be, so the visibility check skips
// them. 1057 and 1058 start hidden.
constexpr ControlTemplate kGeneralControls[] = {
    {Kind::GroupBox, 1043, "Link Properties", 5, 4, 185, 63},
    {Kind::Text, kNoId, "Hyperlink:", 10, 21, 32, 8},
    {Kind::Edit, 1005, "", 44, 19, 143, 13, resources::kTabStop | resources::kReadOnly},
    {Kind::Text, kNoId, "Label:", 10, 36, 32, 8},
    {Kind::Edit, 1007, "", 44, 34, 143, 13, resources::kTabStop | resources::kReadOnly},
    {Kind::Icon, 1057, "BROKEN_ICON", 196, 35, 18, 20, resources::kHidden},
    {Kind::Text, 1058, "Broken", 192, 57, 30, 8, resources::kCenter | resources::kHidden},
};
// The caption "General" becomes the tab's label, and 222 by 144 is the page size in dialog units
// that the geometry test converts to pixels.
constexpr DialogTemplate kGeneral{"uitest", 134, "", "General", "MS Sans Serif", 8, 222, 144, 0, kGeneralControls};

constexpr ControlTemplate kActivityControls[] = {
    {Kind::Text, kNoId, "&Days:", 8, 8, 30, 8},
    {Kind::Edit, 1001, "", 40, 6, 30, 12, resources::kTabStop},
    {Kind::ListBox, 1028, "", 8, 23, 205, 110, resources::kTabStop | resources::kVScroll | resources::kHScroll},
};
constexpr DialogTemplate kActivity{"uitest", 139, "", "Activity", "MS Sans Serif", 8, 222, 144, 0, kActivityControls};

// Counts the sheet's calls, so a test can tell a page that was built once from one that was
// brought to the front several times.
class CountingPage : public CPropertyPage {
 public:
  explicit CountingPage(const DialogTemplate& t) : CPropertyPage(t) {}
  int inits = 0, activations = 0, oks = 0, cancels = 0;
  // What OnKillActive answers: false keeps the page in front and also keeps OK from ending the
  // sheet.
  bool allowLeave = true;

 protected:
  bool OnInitDialog() override {
    ++inits;
    return true;
  }
  bool OnSetActive() override {
    ++activations;
    return true;
  }
  bool OnKillActive() override { return allowLeave; }
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }
};

class HelpSheet : public CPropertySheet {
 public:
  HelpSheet() : CPropertySheet("Properties for /index.html") {}
  int helps = 0;

 protected:
  // The sheet's buttons already exist when this runs, so it is the place to enable Help, which
  // starts disabled.
  void OnInitDialog() override { Button(kIdHelp).Enable(); }
  void OnHelp() override { ++helps; }
};

class PropertySheetTest : public testing::QtTest {};

TEST_F(PropertySheetTest, PagesAreBuiltWhenFirstShown) {
  CountingPage general(kGeneral), activity(kActivity);
  CPropertySheet sheet("Properties for /index.html");
  sheet.AddPage(&general);
  sheet.AddPage(&activity);
  // Before Create this only chooses the page to open with. Two pages have indexes 0 and 1, so 2 is
  // refused and the choice of 1 stands.
  EXPECT_TRUE(sheet.SetActivePage(1));
  EXPECT_FALSE(sheet.SetActivePage(2));
  sheet.Create();
  EXPECT_EQ(sheet.windowTitle(), "Properties for /index.html");
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(activity.inits, 1);
  EXPECT_FALSE(general.IsCreated());
  EXPECT_FALSE(general.Item(1005).IsValid());  // no controls before the page is shown

  EXPECT_TRUE(sheet.SetActivePage(0));
  EXPECT_TRUE(general.IsCreated());
  // The front page goes 1, 0, 1, 0 in all, counting the one Create opened with. Each page is
  // therefore activated twice, while General is initialised only on its first visit.
  EXPECT_TRUE(sheet.SetActivePage(1));
  EXPECT_TRUE(sheet.SetActivePage(0));
  EXPECT_EQ(general.inits, 1);
  EXPECT_EQ(general.activations, 2);
  EXPECT_EQ(activity.activations, 2);

  auto* tabs = sheet.findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->tabText(0), "General");
  EXPECT_EQ(tabs->tabText(1), "Activity");
}

// A page first shown while the sheet is already on screen shows its
// controls as one built before: only those its template hides stay hidden.
TEST_F(PropertySheetTest, PageBuiltWhileTheSheetShowsShowsItsControls) {
  CountingPage general(kGeneral), activity(kActivity);
  CPropertySheet sheet("Sheet");
  sheet.AddPage(&general);
  sheet.AddPage(&activity);
  // Opens on Activity so that General is still unbuilt when the sheet comes on screen.
  sheet.SetActivePage(1);
  sheet.Create();
  sheet.show();
  // isVisible() is true only when a widget's ancestors are shown too, so the checks below need the
  // sheet itself on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  ASSERT_FALSE(general.IsCreated());
  ASSERT_TRUE(sheet.SetActivePage(0));
  // A control should be visible only if its page is in front and its template does not hide it: on
  // General in front, 1005 is visible and 1057 is not. On the page behind, nothing is.
  auto expectShown = [](const CPropertyPage& page, std::span<const ControlTemplate> controls, bool front) {
    for (const ControlTemplate& c : controls) {
      if (c.id == kNoId) continue;
      const bool hidden = (c.style & resources::kHidden) != 0;
      EXPECT_EQ(page.Item(c.id).widget()->isVisible(), front && !hidden) << page.Caption() << " " << c.id;
    }
  };
  expectShown(general, kGeneralControls, true);
  expectShown(activity, kActivityControls, false);
  general.Item(1057).Show();
  EXPECT_TRUE(general.Item(1057).widget()->isVisible());
  ASSERT_TRUE(sheet.SetActivePage(1));
  EXPECT_TRUE(activity.Item(1028).widget()->isVisible());
  EXPECT_FALSE(general.Item(1005).widget()->isVisible()) << "a page behind the front one";
}

TEST_F(PropertySheetTest, PageThatRefusesToBeLeftStaysInFront) {
  CountingPage general(kGeneral), activity(kActivity);
  CPropertySheet sheet("Sheet");
  sheet.AddPage(&general);
  sheet.AddPage(&activity);
  sheet.Create();
  // General was added first and no other page was chosen, so it is the one in front and the one
  // asked.
  general.allowLeave = false;
  EXPECT_FALSE(sheet.SetActivePage(1));
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_FALSE(activity.IsCreated());
  // OK asks the front page too.
  sheet.Button(IDOK).Click();
  EXPECT_FALSE(sheet.IsEnded());
  general.allowLeave = true;
  sheet.Button(IDOK).Click();
  EXPECT_TRUE(sheet.IsEnded());
  EXPECT_EQ(sheet.Result(), IDOK);
  // Still one after two clicks on OK: the refused click committed nothing.
  EXPECT_EQ(general.oks, 1);
  EXPECT_EQ(activity.oks, 0);  // never built, nothing to commit
}

TEST_F(PropertySheetTest, CancelToCloseTurnsOkIntoCloseAndEscIntoClosing) {
  CountingPage general(kGeneral);
  CPropertySheet sheet("Sheet");
  sheet.AddPage(&general);
  sheet.Create();
  sheet.show();
  // With nothing made final yet, Esc acts as Cancel and the page hears of it.
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_TRUE(sheet.IsEnded());
  EXPECT_EQ(sheet.Result(), IDCANCEL);
  EXPECT_EQ(general.cancels, 1);

  CountingPage second(kGeneral);
  CPropertySheet changed("Sheet");
  changed.AddPage(&second);
  changed.Create();
  changed.show();
  // After this call by a page, Cancel is disabled and OK reads "Close". Esc then ends the sheet
  // with IDOK, and the page gets no OnCancel.
  second.CancelToClose();
  EXPECT_EQ(changed.Button(IDOK).Text(), "Close");
  EXPECT_FALSE(changed.Button(IDCANCEL).IsEnabled());
  QTest::keyClick(&changed, Qt::Key_Escape);
  EXPECT_TRUE(changed.IsEnded());
  EXPECT_EQ(changed.Result(), IDOK);
  EXPECT_EQ(second.cancels, 0);
}

TEST_F(PropertySheetTest, HelpButtonIsDisabledUntilTheSheetEnablesIt) {
  CountingPage general(kGeneral);
  CPropertySheet plain("Sheet");
  plain.AddPage(&general);
  plain.Create();
  EXPECT_FALSE(plain.Button(kIdHelp).IsEnabled());

  CountingPage page(kGeneral);
  HelpSheet sheet;
  sheet.AddPage(&page);
  sheet.Create();
  ASSERT_TRUE(sheet.Button(kIdHelp).IsEnabled());
  sheet.Button(kIdHelp).Click();
  EXPECT_EQ(sheet.helps, 1);
  // Help only calls OnHelp; unlike OK and Cancel it leaves the sheet open.
  EXPECT_FALSE(sheet.IsEnded());
}

TEST_F(PropertySheetTest, PagesKeepTheirTemplateGeometryAndOutliveOrPrecedeTheSheet) {
  const std::filesystem::path folder = corvane::testing::BuildDir() / "ui-screenshots";
  std::filesystem::create_directories(folder);
  // Declared outside the block so that it outlives the sheet, while the other page is held by a
  // pointer so that it can be destroyed before it.
  CountingPage general(kGeneral);
  {
    auto activity = std::make_unique<CountingPage>(kActivity);
    HelpSheet sheet;
    sheet.AddPage(&general);
    sheet.AddPage(activity.get());
    sheet.Create();
    // Possible only because Create has built General, the opening page; a page not yet shown has
    // no controls to set.
    general.Item(1005).SetText("index.html");
    general.Item(1007).SetText("(none)");
    general.Item(1057).Show();
    general.Item(1058).Show();
    sheet.show();
    // Lets the events that showing the sheet has queued run before sizes are read.
    QTest::qWait(1);
    EXPECT_EQ(general.size(), general.units().ToPixels(222, 144));
    EXPECT_EQ(general.Item(1005).widget()->geometry(), general.units().ToPixels(44, 19, 143, 13));
    // The whole page shows inside the tabs.
    auto* tabs = sheet.findChild<QTabWidget*>();
    // The page's corner is first mapped into the sheet's coordinates, so that both rectangles are
    // measured from the same origin.
    EXPECT_TRUE(tabs->geometry().contains(QRect(general.mapTo(&sheet, QPoint(0, 0)), general.size())));
    EXPECT_TRUE(sheet.grab().save(QString::fromStdString((folder / "sheet.png").string())));
    activity.reset();  // a page may go first
    EXPECT_EQ(sheet.PageCount(), 1);
  }
  // ... or outlive the sheet, back in the caller's hands.
  EXPECT_EQ(general.parent(), nullptr);
  // Qt deletes child widgets with their parent, and this page is a local variable, so the sheet
  // must give it up before it goes. Its controls and their texts stay with the page.
  EXPECT_EQ(general.Sheet(), nullptr);
  EXPECT_EQ(general.Item(1005).Text(), "index.html");
}

}  // namespace
}  // namespace corvane::ui
