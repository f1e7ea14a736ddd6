/*
 * Checks where tab stops fall and how a list box measures entries that contain tabs. The stops are
 * first tested as plain arithmetic; then a small dialog's list is compared with widths worked out
 * from its own font, so the results hold whatever font is in use. The same dialog also serves to
 * test changing an icon control's picture.
 */
#include "ui/tab_stops.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <vector>

#include "resources/dialog_template.h"
#include "ui/dialog.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::ui {
namespace {

TEST(TabStops, FollowThePlatformsThreeForms) {
  constexpr int kAverageCharWidth = 8;  // one dialog unit across is 2 pixels
  struct Case {
    const char* name;
    std::vector<int> dialogUnits;
    std::vector<std::pair<int, int>> nextAfter;  // x -> the stop after it
  };
  // In the last case 10 and 30 units are pixels 20 and 60, and the interval of 40 repeats: 100,
  // 140, 180, so 150 goes on to 180. A position exactly on a stop moves to the following one, as
  // 64 does to 128.
  const std::vector<Case> cases = {
      {"none: every 32 units", {}, {{0, 64}, {10, 64}, {64, 128}, {127, 128}}},
      {"one: every n", {16}, {{0, 32}, {32, 64}, {40, 64}}},
      {"several: those places, then the last interval", {10, 30}, {{0, 20}, {20, 60}, {59, 60}, {60, 100}, {150, 180}}},
  };
  for (const Case& c : cases) {
    const TabStops stops = TabStops::FromDialogUnits(c.dialogUnits, kAverageCharWidth);
    for (const auto& [x, next] : c.nextAfter) EXPECT_EQ(stops.Next(x), next) << c.name << " at " << x;
  }
}

class TabbedList : public testing::QtTest {};

constexpr resources::ControlTemplate kControls[] = {
    {resources::Kind::ListBox, 100, "", 5, 5, 150, 80, resources::kVScroll | resources::kHScroll},
    {resources::Kind::Icon, 101, "128", 160, 5, 20, 20},
};
constexpr resources::DialogTemplate kDialog{"uitest", 0,   "DLGTABS",         "Tabs",   "MS Sans Serif", 8,
                                            200,      100, resources::kModal, kControls};

TEST_F(TabbedList, EntriesMeasureWithTheirTabsAtTheStops) {
  CDialog dialog(kDialog);
  dialog.Create();
  DlgItem list = dialog.Item(100);
  const QFontMetrics metrics(list.widget()->font());
  const TabStops stops = TabStops::FromDialogUnits(std::vector<int>{60}, dialog.units().baseX());
  const int stop = stops.Next(0);
  // The text before the tab must end short of the first stop, or the tab would go on to the second
  // and the widths expected below would be wrong.
  ASSERT_GT(stop, metrics.horizontalAdvance("12"));

  list.SetTabStops(std::vector<int>{60});
  EXPECT_EQ(list.TabbedTextWidth("12\tW"), stop + metrics.horizontalAdvance("W"));
  EXPECT_EQ(list.TabbedTextWidth("no tab"), metrics.horizontalAdvance("no tab"));
  // Two tabs in a row pass two stops.
  EXPECT_EQ(list.TabbedTextWidth("\t\tW"), stops.Next(stop) + metrics.horizontalAdvance("W"));

  list.AddString("1\tA");
  list.AddString("22\tWWWW");
  list.FitHorizontalExtent();
  // Both second columns start at the same stop, so the entry with the longer text after its tab
  // sets the extent.
  EXPECT_EQ(list.HorizontalExtent(), stop + metrics.horizontalAdvance("WWWW"));
}

TEST_F(TabbedList, AnIconControlTakesANewPicture) {
  CDialog dialog(kDialog);
  dialog.Create();
  auto* label = qobject_cast<QLabel*>(dialog.Item(101).widget());
  ASSERT_NE(label, nullptr);
  const qint64 before = label->pixmap().cacheKey();
  QPixmap red(32, 32);
  red.fill(Qt::red);
  dialog.Item(101).SetIcon(QIcon(red));
  EXPECT_NE(label->pixmap().cacheKey(), before);
  // A changed cache key shows only that the picture is different; the colour shows it is the new
  // one.
  EXPECT_EQ(label->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
  // Another kind of control is left alone.
  dialog.Item(100).SetIcon(QIcon(red));
}

}  // namespace
}  // namespace corvane::ui
