/*
 * Builds dialogs from two constant templates, plus a small one for a model-backed list, and checks
 * that CDialog and its DlgItem handles behave like the platform's dialogs. Tests create the dialog
 * first, then reach controls by id through Item(), drive them by code, by synthetic mouse and
 * keyboard input or by accessibility actions, and read back state. SampleDialog is the shared
 * probe: what its controls report arrives in OnCommand and is kept in notes, so a test can tell
 * user actions, which notify, from changes made by code, which do not. Tests that depend on layout
 * or scroll bars let the event loop run before measuring.
 */
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "platform/testsupport/test_support.h"
#include "resources/dialog_template.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::ui {
namespace {

using resources::ControlTemplate;
using resources::DialogTemplate;
using resources::Kind;
using resources::kNoId;

// A two-list chooser laid out like the index builder's window.
constexpr ControlTemplate kChooserControls[] = {
    {Kind::DefPushButton, 1007, "&Make Index", 32, 154, 50, 14, resources::kTabStop},
    {Kind::PushButton, 2, "&Cancel", 114, 154, 50, 14, resources::kTabStop},
    {Kind::ListBox, 1000, "", 10, 30, 99, 111,
     resources::kTabStop | resources::kSort | resources::kNotify | resources::kVScroll | resources::kHScroll},
    {Kind::ListBox, 1001, "", 169, 30, 99, 111,
     resources::kTabStop | resources::kSort | resources::kNotify | resources::kVScroll | resources::kHScroll},
    {Kind::PushButton, 1003, ">>", 118, 41, 41, 16, resources::kTabStop},
    {Kind::PushButton, 1006, "<<", 118, 107, 41, 16, resources::kTabStop},
    {Kind::Text, 1008, "Excluded URL Directory Paths", 13, 13, 94, 8, resources::kCenter},
    {Kind::Text, 1009, "Included URL Directory Paths", 173, 13, 92, 8, resources::kCenter},
    {Kind::Icon, kNoId, "128", 131, 11, 18, 20},
    {Kind::PushButton, 1011, "&Help", 196, 154, 50, 14, resources::kTabStop},
};
// Identified by number, with an empty name, while kForm has number 0 and a name. The font named
// here is not the family the dialog ends up with; the layout test expects the system's general
// font at this point size.
constexpr DialogTemplate kChooser{"uitest",
                                  102,
                                  "",
                                  "Sorvik",
                                  "MS Sans Serif",
                                  8,
                                  280,
                                  179,
                                  resources::kModal | resources::kSysMenu | resources::kCentered,
                                  kChooserControls};

// A form with every other kind: edits, combos, radio groups, check box, no default button.
constexpr ControlTemplate kFormControls[] = {
    {Kind::Text, kNoId, "&Task title:", 8, 6, 100, 8},
    {Kind::Edit, 401, "", 6, 16, 102, 12, resources::kTabStop, 10},
    {Kind::Text, kNoId, "Meta tasks", 112, 6, 86, 8},
    {Kind::ComboBox, 432, "", 112, 16, 84, 58, resources::kTabStop | resources::kSort},
    {Kind::RadioButton, 428, "Minimi&zed", 6, 32, 48, 10, resources::kTabStop | resources::kGroup},
    {Kind::RadioButton, 427, "De&fault", 56, 32, 40, 10},
    {Kind::RadioButton, 429, "Ma&ximized", 98, 32, 50, 10},
    {Kind::CheckBox, 440, "One-s&hot task", 6, 46, 70, 10, resources::kTabStop},
    {Kind::GroupBox, 430, "&Period", 104, 44, 92, 46},
    {Kind::RadioButton, 206, "As &shown", 110, 54, 60, 10, resources::kTabStop | resources::kGroup},
    {Kind::RadioButton, 207, "&Hourly", 110, 64, 60, 10},
    {Kind::RadioButton, 208, "Dai&ly", 110, 74, 60, 10},
    {Kind::Edit, 1009, "", 6, 60, 94, 30, resources::kTabStop | resources::kMultiLine | resources::kVScroll},
    {Kind::ComboBox, 1001, "", 6, 94, 94, 50, resources::kTabStop | resources::kSimple | resources::kSort},
    {Kind::EtchedLine, kNoId, "", 104, 96, 92, 4},
    {Kind::PushButton, 1, "&Ok", 104, 130, 40, 14, resources::kTabStop},
    {Kind::PushButton, 2, "&Cancel", 156, 130, 40, 14, resources::kTabStop},
};
// Without a DefPushButton, Enter has no default button to press and falls to IDOK, which the
// keyboard test relies on. The first radio group lists 428 before 427 and 429, so template order
// and number order differ there.
constexpr DialogTemplate kForm{
    "uitest", 0, "DLGFORM", "Add task", "Helv", 8, 203, 150, resources::kModal | resources::kSysMenu, kFormControls};

// Records what the controls tell it; ">>" asks before it moves the selected
// entry to the other list, as a chooser would.
class SampleDialog : public CDialog {
 public:
  // Uses the chooser unless told otherwise; the template is passed by reference, and the ones used
  // here are constants that outlive the dialogs.
  explicit SampleDialog(const DialogTemplate& t = kChooser) : CDialog(t) {}

  // Every id and code in order of arrival. Tests clear it just before the action they examine,
  // because showing a dialog or moving the focus can add entries of its own.
  std::vector<std::pair<int, Notify>> notes;
  int initCalls = 0;
  // Has to be set before the dialog is created, since OnInitDialog reads it during creation.
  bool endInInit = false;
  int moved = 0;

 private:
  // Without a selection nothing moves and the counter stays as it is. With "/docs" selected in the
  // left list, that entry ends up in the right one, placed by that list's own sorting.
  void MoveRight() {
    DlgItem from = Item(1000), to = Item(1001);
    const int selected = from.CurSel();
    if (selected == kLbErr) return;
    // The text has to be read before the delete: afterwards the same index means the following
    // entry, or none at all.
    const std::string text = from.GetText(selected);
    from.DeleteString(selected);
    to.AddString(text);
    ++moved;
  }

 protected:
  // Ending here lets a test check that DoModal returns the given value without the dialog ever
  // being shown.
  bool OnInitDialog() override {
    ++initCalls;
    if (endInInit) EndDialog(IDCANCEL);
    return true;
  }
  // The note is stored before any handling, so it is there even when the handler asks a question
  // or ends the dialog. The question is answered within this call, which is why tests queue their
  // answer before the click.
  void OnCommand(int id, Notify code) override {
    notes.emplace_back(id, code);
    if (id == 1003 && MessageBox("Move it?", "Sorvik", MbIcon::Question, MbButtons::YesNo) == IDYES) MoveRight();
    if (id == 1007) EndDialog(1007);
    // The base class gets every command too. This class does nothing itself for IDOK and IDCANCEL,
    // so the results the keyboard test expects for them come from there.
    CDialog::OnCommand(id, code);
  }
};

class DialogTest : public testing::QtTest {};

// Lets views lay out their rows and show or hide their scroll bars, which
// they do from the event loop.
void SettleLayout() {
  // Several short turns instead of one, because a layout pass can post further events, such as a
  // resize after a scroll bar appears, that only the next turn handles.
  for (int i = 0; i < 5; ++i) QTest::qWait(1);
}

// Base units measured here the long way: the pixel width of the 52 letters,
// halved per letter pair and rounded as the platform does.
std::pair<int, int> MeasuredBaseUnits(const QFont& font) {
  // Integer arithmetic throughout: a width of 312 pixels gives 312 / 26 = 12, then (12 + 1) / 2 =
  // 6, and a width of 338 gives 13, then 14 / 2 = 7. The height is taken from the font metrics
  // unchanged.
  const QFontMetrics m(font);
  const int width = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(width / 26 + 1) / 2, m.height()};
}

// Divisor 4 is for horizontal units and 8 for vertical ones. Halves go up: 99 units at base 6 are
// 148.5 and become 149. For negative values this differs from DialogUnits, as -4.5 would give -4
// and not -5, so it is used here with the templates' non-negative numbers only.
int Scaled(int units, int base, int divisor) {
  return static_cast<int>(std::floor(static_cast<double>(units) * base / divisor + 0.5));
}

TEST_F(DialogTest, DialogUnitsRoundLikeThePlatform) {
  // The classic 8-point dialog font: 6 pixels wide, 13 high.
  const DialogUnits du(6, 13);
  struct Case {
    int units, x, y;
  };
  // The halves are the telling cases. X(99) is 99 * 6 / 4 = 148.5 and gives 149, Y(4) is 4 * 13 /
  // 8 = 6.5 and gives 7, and X(-3) is -4.5 and gives -5, so halves round away from zero.
  const Case cases[] = {{0, 0, 0},    {4, 6, 7},      {10, 15, 16},    {14, 21, 23},
                        {30, 45, 49}, {99, 149, 161}, {280, 420, 455}, {-3, -5, -5}};
  for (const Case& c : cases) {
    EXPECT_EQ(du.X(c.units), c.x) << c.units;
    EXPECT_EQ(du.Y(c.units), c.y) << c.units;
  }
  // Position and size are each converted on their own: 10 gives 15, 30 gives 48.75 and so 49, 99
  // gives 149, and 111 gives 180.375 and so 180.
  EXPECT_EQ(du.ToPixels(10, 30, 99, 111), QRect(15, 49, 149, 180));
}

// The expected pixels are computed from the font the dialog really uses, so the test holds
// whatever font the machine has.
TEST_F(DialogTest, ControlsSitWhereTheTemplateSaysInTheDialogFont) {
  SampleDialog d;
  d.Create();
  const QFont font = d.font();
  EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  EXPECT_EQ(font.pointSize(), 8);
  const auto [bx, by] = MeasuredBaseUnits(font);
  // A base of zero would make every expected width zero and the comparisons below meaningless, so
  // the test stops here.
  ASSERT_GT(bx, 0);
  EXPECT_EQ(d.units().baseX(), bx);
  EXPECT_EQ(d.units().baseY(), by);
  EXPECT_EQ(d.size(), QSize(Scaled(280, bx, 4), Scaled(179, by, 8)));
  EXPECT_EQ(d.windowTitle(), "Sorvik");

  for (const ControlTemplate& c : kChooserControls) {
    // The icon has no id, and Item() looks controls up by id, so there is no handle to compare.
    if (c.id == kNoId) continue;
    const QRect expected(Scaled(c.x, bx, 4), Scaled(c.y, by, 8), Scaled(c.cx, bx, 4), Scaled(c.cy, by, 8));
    EXPECT_EQ(d.Item(c.id).widget()->geometry(), expected) << "control " << c.id;
  }
  // Mnemonics become the buttons' shortcuts; the default button is Qt's default.
  auto* make = qobject_cast<QPushButton*>(d.Item(1007).widget());
  ASSERT_NE(make, nullptr);
  EXPECT_TRUE(make->isDefault());
  EXPECT_EQ(make->shortcut(), QKeySequence(Qt::ALT | Qt::Key_M));
  EXPECT_EQ(d.Item(1008).Text(), "Excluded URL Directory Paths");
  // The mask drops the vertical flags, which the centring style says nothing about.
  EXPECT_EQ(qobject_cast<QLabel*>(d.Item(1008).widget())->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST_F(DialogTest, CreateRunsOnInitDialogOnceAndFocusesTheFirstTabStop) {
  SampleDialog d;
  d.Create();
  // The second call must change nothing: initialisation code that fills lists would otherwise run
  // twice and double their entries.
  d.Create();
  EXPECT_EQ(d.initCalls, 1);
  EXPECT_TRUE(d.Item(1007).HasFocus());
  EXPECT_FALSE(d.isVisible());
  // An unknown id yields a handle that can still be used: reading gives empty text and adding
  // gives kLbErr, so callers may chain calls without checking first.
  EXPECT_FALSE(d.Item(4242).IsValid());
  EXPECT_EQ(d.Item(4242).Text(), "");
  EXPECT_EQ(d.Item(4242).AddString("x"), kLbErr);
}

TEST_F(DialogTest, ListBoxKeepsSortedOrderWithoutCaseAndFindsPrefixes) {
  SampleDialog d;
  d.Create();
  DlgItem list = d.Item(1000);
  // Given out of order on purpose. After sorting, "/" is 0, "/apple" 1, "/Docs" 2, "/docs/old" 3
  // and "/images" 4; the searches below count on these positions.
  for (const char* path : {"/images", "/", "/Docs", "/docs/old", "/apple"}) list.AddString(path);
  std::vector<std::string> order;
  for (int i = 0; i < list.Count(); ++i) order.push_back(list.GetText(i));
  EXPECT_EQ(order, (std::vector<std::string>{"/", "/apple", "/Docs", "/docs/old", "/images"}));

  // A start index of -1 searches from the first entry. FindString accepts a prefix, so "/DOC"
  // matches both 2 and 3, while FindStringExact wants the whole text; both ignore case.
  EXPECT_EQ(list.FindString(-1, "/DOC"), 2);
  EXPECT_EQ(list.FindString(2, "/doc"), 3);  // the search starts after the index
  EXPECT_EQ(list.FindString(3, "/doc"), 2);  // and wraps around
  EXPECT_EQ(list.FindString(-1, "/zzz"), kLbErr);
  EXPECT_EQ(list.FindStringExact(-1, "/DOCS"), 2);

  // Unsorted insertion, deletion and the selection they leave.
  EXPECT_EQ(list.InsertString(0, "zeta"), 0);
  EXPECT_EQ(list.GetText(0), "zeta");
  EXPECT_TRUE(list.SetCurSel(0));
  EXPECT_EQ(list.Text(), "zeta");
  // The return value is the number of entries left: six with "zeta", five without it.
  EXPECT_EQ(list.DeleteString(0), 5);
  EXPECT_EQ(list.CurSel(), kLbErr);  // taking the selected entry out leaves none
  EXPECT_EQ(list.DeleteString(9), kLbErr);
  // An index out of range is refused, and the list is left with no selection.
  EXPECT_FALSE(list.SetCurSel(9));
  EXPECT_EQ(list.CurSel(), kLbErr);
  // The item string is kept beside the entry and apart from its visible text, so a list can show a
  // short name and hold a full path.
  EXPECT_TRUE(list.SetItemString(1, "/srv/www/apple"));
  EXPECT_EQ(list.ItemString(1), "/srv/www/apple");
  list.ResetContent();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetText(0), "");
  // Code that fills and selects sends no notifications.
  EXPECT_TRUE(d.notes.empty());
}

TEST_F(DialogTest, UserSelectionAndDoubleClickReachOnCommand) {
  SampleDialog d;
  d.Create();
  d.show();
  DlgItem list = d.Item(1000);
  list.AddString("/b");
  list.AddString("/a");
  QListWidget* view = list.listWidget();
  ASSERT_NE(view, nullptr);
  // The list sorts, so row 1 holds "/b" although it was added first.
  const QPoint second = view->visualItemRect(view->item(1)).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(list.CurSel(), 1);
  EXPECT_EQ(list.Text(), "/b");
  // Stops the test on an empty vector, since calling back() on one is undefined. Only the last
  // note is compared, so others may come before it.
  ASSERT_FALSE(d.notes.empty());
  EXPECT_EQ(d.notes.back(), std::make_pair(1000, Notify::SelChange));
  // A click on the line already selected tells of the selection once more, as the platform does.
  d.notes.clear();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(d.notes, (std::vector<std::pair<int, Notify>>{{1000, Notify::SelChange}}));

  d.notes.clear();
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
  ASSERT_FALSE(d.notes.empty());
  // The double click has to be reported last, after whatever selection notes its presses cause.
  EXPECT_EQ(d.notes.back(), std::make_pair(1000, Notify::DoubleClicked));
  d.hide();
}

TEST_F(DialogTest, HorizontalExtentIsTheWidestEntryAndScrollsTheList) {
  SampleDialog d;
  d.Create();
  d.show();
  DlgItem list = d.Item(1001);
  const std::string wide = "/a/very/long/url/directory/path/that/does/not/fit/in/the/list";
  list.AddString("/");
  list.AddString(wide);
  list.FitHorizontalExtent();
  // Measured with the list's own font, since that is the one its entries are drawn in.
  const int widest = QFontMetrics(list.widget()->font()).horizontalAdvance(QString::fromStdString(wide));
  EXPECT_EQ(list.HorizontalExtent(), widest);
  SettleLayout();
  QScrollBar* bar = list.listWidget()->horizontalScrollBar();
  // The scroll range is the part of the extent that does not fit: an extent of 400 pixels in a
  // viewport 140 wide scrolls by 260.
  EXPECT_EQ(bar->maximum(), widest - list.listWidget()->viewport()->width());
  EXPECT_TRUE(bar->isVisible());

  list.DeleteString(list.FindStringExact(-1, wide));
  // The extent is fitted again after the delete, so that it follows the widest entry that remains.
  list.FitHorizontalExtent();
  SettleLayout();
  EXPECT_EQ(bar->maximum(), 0);  // fits again: nothing to scroll
  EXPECT_FALSE(bar->isVisible());
  d.hide();
}

// A list without data shows a model's rows: read, selected and measured
// like any list, while the rows stay the model's own.
constexpr ControlTemplate kNoDataControls[] = {
    {Kind::ListBox, 1037, "", 11, 34, 60, 40,
     resources::kTabStop | resources::kVScroll | resources::kHScroll | resources::kNoData},
};
constexpr DialogTemplate kNoDataPage{"uitest", 139, "", "Activity", "MS Sans Serif", 8, 100, 90, 0, kNoDataControls};

TEST_F(DialogTest, ANoDataListShowsItsModelsRows) {
  SampleDialog d(kNoDataPage);
  d.Create();
  d.show();
  DlgItem list = d.Item(1037);
  // Before a model is set the list is empty.
  EXPECT_EQ(list.Count(), 0);
  QStringList rows;
  // Each row ends in its own index, so the text alone proves which row was read: row 5 ends in
  // ".5" and the last one in ".99999".
  for (int i = 0; i < 100000; ++i) rows << QString("200\t05/Jan/2027:01:00:00\t10.0.0.%1").arg(i);
  QStringListModel model(rows);
  list.SetModel(&model);
  EXPECT_EQ(list.Count(), 100000);
  EXPECT_EQ(list.GetText(99999), "200\t05/Jan/2027:01:00:00\t10.0.0.99999");
  // The rows belong to the model, so adding, inserting and deleting through the list all answer
  // kLbErr and leave the count as it was.
  EXPECT_EQ(list.AddString("x"), kLbErr);
  EXPECT_EQ(list.InsertString(0, "x"), kLbErr);
  EXPECT_EQ(list.DeleteString(0), kLbErr);
  EXPECT_EQ(list.Count(), 100000);
  EXPECT_TRUE(list.SetCurSel(5));
  EXPECT_EQ(list.CurSel(), 5);
  EXPECT_EQ(list.Text(), "200\t05/Jan/2027:01:00:00\t10.0.0.5");

  const int stops[] = {20, 76};
  list.SetTabStops(stops);
  // The tabs push the columns out to the stops, so the row must measure wider than the same words
  // with single spaces between them.
  const int wide = list.TabbedTextWidth(list.GetText(99999));
  EXPECT_GT(wide, list.TextWidth("200 05/Jan/2027:01:00:00 10.0.0.99999"));
  list.SetHorizontalExtent(wide);
  SettleLayout();
  // Reached through the general view class and not through listWidget(), because a QListWidget
  // does not accept a model from outside.
  auto* view = qobject_cast<QAbstractItemView*>(list.widget());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), wide - view->viewport()->width());
  EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
  d.hide();
}

// Sorted lists put the short "/" first; the long entry must still be drawn
// whole, so scrolling shows its end and not blank space.
TEST_F(DialogTest, ScrollingSidewaysShowsTheWholeOfALongEntry) {
  SampleDialog d;
  d.Create();
  DlgItem list = d.Item(1000);
  const std::string wide = "/a/folder/named/far/longer/than/the/list/is/wide/WWWWWWWW";
  list.AddString("/");
  // Fitted and shown with only the short entry at first, so the rows have already been laid out
  // narrow when the long one arrives. The later fit has to widen them again.
  list.FitHorizontalExtent();
  d.show();
  SettleLayout();
  list.AddString("/b");
  list.AddString(wide);
  list.FitHorizontalExtent();
  SettleLayout();
  QListWidget* view = list.listWidget();
  const int row = list.FindStringExact(-1, wide);
  ASSERT_NE(row, kLbErr);
  // The row's rectangle must cover the whole extent: a view paints an entry inside its rectangle,
  // so a narrower one would cut off the text however far the list is scrolled.
  EXPECT_GE(view->visualItemRect(view->item(row)).width(), list.HorizontalExtent());

  QScrollBar* bar = view->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  SettleLayout();
  // The end of the long entry ("WWWWWWWW") now stands at the list's right edge: dark pixels there.
  const QImage shown = view->viewport()->grab().toImage();
  // Taken after scrolling, and clipped to the viewport because the full row now starts left of the
  // visible area.
  const QRect rowRect = view->visualItemRect(view->item(row)).intersected(view->viewport()->rect());
  ASSERT_FALSE(rowRect.isEmpty());
  int dark = 0;
  // Looks at the 30 columns before the row's right edge. The grabbed image may have more pixels
  // than the viewport has units, so coordinates are scaled: with an image twice as wide, x = 100
  // reads pixel 200. Grey below 128 counts as text.
  for (int x = rowRect.right() - 30; x < rowRect.right(); ++x)
    for (int y = rowRect.top(); y <= rowRect.bottom(); ++y)
      if (qGray(shown.pixel(x * shown.width() / view->viewport()->width(),
                            y * shown.height() / view->viewport()->height())) < 128)
        ++dark;
  EXPECT_GT(dark, 0);
  d.hide();
}

TEST_F(DialogTest, ButtonsGoThroughOnCommandAndCanAskQuestions) {
  RecordingMessageSink boxes;
  // While this object lives, message boxes go to the recorder, which answers from its queue, so no
  // real box blocks the test.
  ScopedMessageSink use(boxes);
  SampleDialog d;
  d.Create();
  d.show();
  DlgItem excluded = d.Item(1000), included = d.Item(1001);
  for (const char* path : {"/images", "/docs", "/cgi"}) excluded.AddString(path);
  included.AddString("/about");
  QListWidget* view = excluded.listWidget();
  // Sorted, the left list is "/cgi", "/docs", "/images", so row 1 is "/docs". The assertion after
  // the click makes sure the moves below concern that entry.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(1)).center());
  ASSERT_EQ(excluded.Text(), "/docs");

  // The answer is queued first because the click runs OnCommand and its question to the end before
  // it returns.
  boxes.QueueAnswer(IDNO);
  d.Item(1003).Click();
  EXPECT_EQ(excluded.Count(), 3);  // the answer No leaves it
  boxes.QueueAnswer(IDYES);
  d.Item(1003).Click();
  EXPECT_EQ(d.moved, 1);
  EXPECT_EQ(excluded.FindStringExact(-1, "/docs"), kLbErr);
  EXPECT_EQ(excluded.CurSel(), kLbErr);
  EXPECT_EQ(included.GetText(0), "/about");
  EXPECT_EQ(included.GetText(1), "/docs");
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Last().caption, "Sorvik");
  EXPECT_EQ(boxes.Last().text, "Move it?");
  EXPECT_EQ(boxes.Last().icon, MbIcon::Question);
  EXPECT_EQ(boxes.Last().buttons, MbButtons::YesNo);

  // The unchanged count of two boxes shows that the click never reached OnCommand, which would
  // have asked a third time.
  d.Item(1003).Disable();
  d.Item(1003).Click();  // a disabled button does nothing
  EXPECT_EQ(boxes.Count(), 2u);

  // EndDialog both stores the result and hides the dialog, without any modal loop running.
  d.Item(1007).Click();
  EXPECT_TRUE(d.IsEnded());
  EXPECT_EQ(d.Result(), 1007);
  EXPECT_FALSE(d.isVisible());
}

TEST_F(DialogTest, CentredOnTheScreenOrOnItsOwner) {
  SampleDialog alone;
  alone.Create();
  alone.CenterWindow();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // One pixel of slack covers halves lost when sizes are odd. The distance adds both axes, so only
  // one of them may be off, and by one.
  EXPECT_LE((alone.frameGeometry().center() - screen.center()).manhattanLength(), 1);

  QWidget owner;
  owner.setGeometry(40, 30, 600, 500);
  owner.show();
  class OwnedDialog : public CDialog {
   public:
    // A class of its own is needed because SampleDialog has no way to pass an owner on.
    explicit OwnedDialog(QWidget* parent) : CDialog(kForm, parent) {}
  } owned(&owner);
  owned.Create();
  owned.CenterWindow();
  EXPECT_LE((owned.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 1);
}

TEST_F(DialogTest, KeyboardFollowsThePlatform) {
  struct Case {
    const char* what;
    const DialogTemplate* dialog;
    int key;
    int focusId;  // control holding the focus, 0: the dialog
    bool disableCancel;
    bool ended;
    int result;
  };
  // The chooser has a default button, so Enter gives 1007 even with the focus in a list; the form
  // has none, so Enter gives IDOK, from the multi-line edit as well. With Cancel disabled, Esc
  // leaves the dialog open and the result column is not looked at.
  const Case cases[] = {
      {"Esc is Cancel", &kChooser, Qt::Key_Escape, 0, false, true, IDCANCEL},
      {"Esc with Cancel disabled", &kChooser, Qt::Key_Escape, 0, true, false, 0},
      {"Enter presses the default button", &kChooser, Qt::Key_Return, 1000, false, true, 1007},
      {"Enter in an edit without a default button is OK", &kForm, Qt::Key_Return, 401, false, true, IDOK},
      {"Enter in a multi-line edit is OK too", &kForm, Qt::Key_Return, 1009, false, true, IDOK},
  };
  for (const Case& c : cases) {
    SampleDialog d(*c.dialog);
    d.Create();
    d.show();
    if (c.disableCancel) d.Item(IDCANCEL).Disable();
    // Keys go straight to the chosen widget, so the test need not wait for the window to become
    // active.
    QWidget* target = c.focusId ? d.Item(c.focusId).widget() : &d;
    QTest::keyClick(target, static_cast<Qt::Key>(c.key));
    EXPECT_EQ(d.IsEnded(), c.ended) << c.what;
    if (c.ended) {
      EXPECT_EQ(d.Result(), c.result) << c.what;
    }
    d.hide();
  }
}

TEST_F(DialogTest, TabIntoARadioGroupLandsOnItsCheckedButton) {
  SampleDialog d(kForm);
  d.Create();
  d.show();
  d.activateWindow();
  // QApplication::focusWidget() gives nothing while no window of the program is active, and the
  // lambda below sends its keys to that widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  // Sends the key to whatever has the focus now and returns whatever has it afterwards.
  auto tab = [](Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
    return QApplication::focusWidget();
  };
  // Nothing checked: the group's first button, as the template says.
  d.Item(432).SetFocus();
  EXPECT_EQ(tab(Qt::Key_Tab), d.Item(428).widget());

  struct Case {
    int checked;
    Qt::Key key;
    int from, to;
  } cases[] = {
      {429, Qt::Key_Tab, 432, 429},      // forward into the group
      {429, Qt::Key_Tab, 429, 440},      // and on out of it
      {429, Qt::Key_Backtab, 440, 429},  // back into it
      {429, Qt::Key_Backtab, 429, 432},  // and back out, not stuck on its first button
      {427, Qt::Key_Tab, 432, 427},      // the check moved, so did the stop
  };
  for (const Case& c : cases) {
    // The group is named by its lowest and highest id, not by template order. With 429 checked,
    // Tab from 432 must pass over 428 and 427 and land on 429, and the next Tab must leave for
    // 440.
    d.CheckRadioButton(427, 429, c.checked);
    d.Item(c.from).SetFocus();
    EXPECT_EQ(tab(c.key), d.Item(c.to).widget()) << c.from << " -> " << c.to;
  }
  // Space on the button the focus landed on keeps the setting.
  d.CheckRadioButton(427, 429, 429);
  d.Item(432).SetFocus();
  tab(Qt::Key_Tab);
  // Had the focus landed on an unchecked button, Space would have checked that one and changed the
  // setting.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(d.CheckedRadioButton(427, 429), 429);
  d.hide();
}

TEST_F(DialogTest, EditsTypedIntoNotifyAndKeepTheirLimit) {
  SampleDialog d(kForm);
  d.Create();
  d.show();
  DlgItem title = d.Item(401);
  // The first ten characters, "Backup the", are kept and the remaining keystrokes are dropped.
  QTest::keyClicks(title.widget(), "Backup the site");  // the table limits it to 10
  EXPECT_EQ(title.Text(), "Backup the");
  EXPECT_NE(std::find(d.notes.begin(), d.notes.end(), std::make_pair(401, Notify::EditChange)), d.notes.end());

  // The new limit replaces the template's. The edit is emptied first so that all three places are
  // free for the typing.
  title.LimitText(3);
  title.SetText("");
  QTest::keyClicks(title.widget(), "12345");
  EXPECT_EQ(title.Text(), "123");
  EXPECT_EQ(title.Int(), 123);
  // Spaces around the number are ignored, but any other stray character makes the whole text no
  // number: "7x" gives nullopt, not 7.
  title.SetText(" 7 ");
  EXPECT_EQ(title.Int(), 7);
  title.SetText("7x");
  EXPECT_EQ(title.Int(), std::nullopt);

  DlgItem description = d.Item(1009);
  description.SetText("line one\nline two");
  EXPECT_EQ(description.Text(), "line one\nline two");
  // The label's mnemonic moves the focus to the edit after it.
  auto* label = d.findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  // The label comes directly before edit 401 in the template, and that order is what pairs them.
  EXPECT_EQ(label->buddy(), title.widget());
  d.hide();
}

TEST_F(DialogTest, CheckBoxesAndRadioGroups) {
  SampleDialog d(kForm);
  d.Create();
  DlgItem oneShot = d.Item(440);
  // Click() acts as the user would: it toggles the box and notifies. Check() further down only
  // sets the state.
  oneShot.Click();
  EXPECT_TRUE(oneShot.IsChecked());
  EXPECT_EQ(d.notes.back(), std::make_pair(440, Notify::Clicked));
  oneShot.Click();
  EXPECT_FALSE(oneShot.IsChecked());
  d.notes.clear();
  oneShot.Check();
  EXPECT_TRUE(oneShot.IsChecked());
  EXPECT_TRUE(d.notes.empty());  // checking from code notifies nobody

  // Two groups in one dialog: each keeps its own radio button.
  d.CheckRadioButton(427, 429, 427);
  d.CheckRadioButton(206, 208, 208);
  d.Item(428).Click();
  EXPECT_EQ(d.CheckedRadioButton(427, 429), 428);
  EXPECT_FALSE(d.Item(427).IsChecked());
  EXPECT_EQ(d.CheckedRadioButton(206, 208), 208);
  d.Item(207).Click();
  EXPECT_EQ(d.CheckedRadioButton(206, 208), 207);
  EXPECT_EQ(d.CheckedRadioButton(427, 429), 428);
  // Code may leave a group with none checked.
  d.Item(428).Uncheck();
  EXPECT_EQ(d.CheckedRadioButton(427, 429), 0);
}

TEST_F(DialogTest, CombosDropDownAndSimple) {
  SampleDialog d(kForm);
  d.Create();
  d.show();
  DlgItem meta = d.Item(432);
  // Sorted on adding: "Exit" is 0, "Purge log" 1 and "Restart" 2.
  for (const char* name : {"Restart", "Exit", "Purge log"}) meta.AddString(name);
  EXPECT_EQ(meta.GetText(0), "Exit");
  EXPECT_EQ(meta.CurSel(), kLbErr);  // nothing chosen until someone chooses
  auto* box = qobject_cast<QComboBox*>(meta.widget());
  ASSERT_NE(box, nullptr);
  // The template's height of 58 units includes the opened list, so the closed box must come out
  // lower than that.
  EXPECT_LT(box->height(), d.units().Y(58));  // the closed box, not the dropped list
  d.notes.clear();                            // showing it moved the focus, which edits report
  EXPECT_TRUE(meta.SetCurSel(1));
  EXPECT_EQ(meta.Text(), "Purge log");
  EXPECT_TRUE(d.notes.empty());
  // Emitting the signal stands for the user's choice without opening the popup.
  emit box->activated(2);  // what the box sends when the user picks
  EXPECT_EQ(d.notes.back(), std::make_pair(432, Notify::SelChange));

  DlgItem files = d.Item(1001);
  files.AddString("index.html");
  files.AddString("about.html");
  QListWidget* view = files.listWidget();
  ASSERT_NE(view, nullptr);
  // Sorted, "about.html" is row 0 and "index.html" row 1.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(1)).center());
  EXPECT_EQ(files.CurSel(), 1);
  EXPECT_EQ(files.Text(), "index.html");  // the chosen name lands in the edit
  EXPECT_EQ(d.notes.back(), std::make_pair(1001, Notify::SelChange));
  // A simple combo's edit takes any text, including a name that is not in its list.
  files.SetText("typed.html");
  EXPECT_EQ(files.Text(), "typed.html");
  d.hide();
}

TEST_F(DialogTest, DoModalReturnsTheEndDialogValue) {
  SampleDialog d;
  // Queued before DoModal, the zero timer fires only once the modal loop runs, when the controls
  // exist and can be clicked.
  QTimer::singleShot(0, &d, [&d] { d.Item(1007).Click(); });
  EXPECT_EQ(d.DoModal(), 1007);
  EXPECT_FALSE(d.isVisible());

  // Ended while initialising: answers at once, never shown.
  SampleDialog ended;
  ended.endInInit = true;
  EXPECT_EQ(ended.DoModal(), IDCANCEL);
  EXPECT_EQ(ended.initCalls, 1);
}

TEST_F(DialogTest, TimersCallOnTimerUntilKilled) {
  class TimerDialog : public CDialog {
   public:
    TimerDialog() : CDialog(kForm) {}
    int ticks = 0;

   protected:
    void OnTimer(int id) override {
      // The timer is stopped from inside its own callback on the second tick, the case in which a
      // late extra tick would show as a count of 3.
      if (id == 3 && ++ticks == 2) KillTimer(3);
    }
  } d;
  d.Create();
  d.SetTimer(3, 1);
  EXPECT_TRUE(d.HasTimer(3));
  // Leaves as soon as the timer is gone, and gives up after 200 waits of 5 ms, about a second, so
  // a timer that never stops fails the test and does not hang it.
  for (int i = 0; i < 200 && d.HasTimer(3); ++i) QTest::qWait(5);
  EXPECT_FALSE(d.HasTimer(3));
  EXPECT_EQ(d.ticks, 2);
}

TEST_F(DialogTest, SampleDialogsScreenshot) {
  // Pictures to look at: build/ui-screenshots/*.png
  const std::filesystem::path folder = corvane::testing::BuildDir() / "ui-screenshots";
  // Does nothing if the folder is already there; pictures of the same name are written over.
  std::filesystem::create_directories(folder);
  SampleDialog chooser;
  chooser.Create();
  for (const char* path : {"/", "/images", "/images/icons", "/docs", "/a/rather/long/directory/path/here"})
    chooser.Item(1000).AddString(path);
  chooser.Item(1000).FitHorizontalExtent();
  chooser.Item(1001).AddString("/cgi-bin");
  chooser.Item(1001).SetCurSel(0);
  chooser.show();
  SampleDialog form(kForm);
  form.Create();
  form.Item(401).SetText("Nightly");
  form.Item(432).AddString("Exit Windows");
  form.Item(440).Check();
  form.CheckRadioButton(427, 429, 427);
  form.CheckRadioButton(206, 208, 207);
  form.Item(1009).SetText("Runs the backup\nevery night");
  form.Item(1001).AddString("backup.sh");
  form.show();
  SettleLayout();
  for (auto [dialog, name] : {std::pair<CDialog*, const char*>{&chooser, "chooser.png"}, {&form, "form.png"}}) {
    const QPixmap shot = dialog->grab();
    // grab() counts in device pixels, so the sizes agree at a device pixel ratio of 1.
    EXPECT_EQ(shot.size(), dialog->size());
    EXPECT_TRUE(shot.save(QString::fromStdString((folder / name).string())));
  }
}

}  // namespace
}  // namespace corvane::ui

namespace corvane::ui {
namespace {

// Qt keeps the interface in its own cache and ends it with the widget, so callers neither delete
// it nor keep it beyond the dialog.
QAccessibleInterface* AccessibleOf(const DlgItem& item) { return QAccessible::queryAccessibleInterface(item.widget()); }

// A screen reader's press or toggle of a button is a click: the dialog hears
// it and the group changes as under the mouse; the button says what it is.
TEST_F(DialogTest, AButtonsAccessibleActionIsAClick) {
  SampleDialog d(kForm);
  d.Create();
  d.show();
  struct Case {
    int id;
    QAccessible::Role role;
    bool checkedAfter;
    int uncheckedAfter;  // the group's button that lost its check, or 0
  };
  // Gives 428 a button to take the check from. The cases then run in order on one dialog: 440 is
  // switched on and then off again, and 207 joins a group where nothing was checked.
  d.CheckRadioButton(427, 429, 427);
  for (const Case& c : {Case{428, QAccessible::RadioButton, true, 427}, Case{440, QAccessible::CheckBox, true, 0},
                        Case{440, QAccessible::CheckBox, false, 0}, Case{207, QAccessible::RadioButton, true, 0}}) {
    QAccessibleInterface* button = AccessibleOf(d.Item(c.id));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), c.role) << c.id;
    QAccessibleActionInterface* actions = button->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    d.notes.clear();
    actions->doAction(actions->actionNames().front());
    // The whole vector is compared, so the action must yield exactly one click and nothing else,
    // not even a note from the button that lost its check.
    EXPECT_EQ(d.notes, (std::vector<std::pair<int, Notify>>{{c.id, Notify::Clicked}})) << c.id;
    EXPECT_EQ(d.Item(c.id).IsChecked(), c.checkedAfter) << c.id;
    EXPECT_EQ(button->state().checked, c.checkedAfter) << c.id;
    if (c.uncheckedAfter != 0) {
      EXPECT_FALSE(d.Item(c.uncheckedAfter).IsChecked());
    }
  }
  QAccessibleInterface* ok = AccessibleOf(d.Item(IDOK));
  EXPECT_EQ(ok->role(), QAccessible::Button);
  EXPECT_EQ(ok->text(QAccessible::Name), "Ok");
}

// Under a modal window a button refuses the screen reader's press, as it
// refuses the mouse; once the modal window is gone it takes it again.
TEST_F(DialogTest, AWindowWithAModalChildRefusesItsButtons) {
  SampleDialog d(kForm);
  d.Create();
  d.show();
  // Declared after its parent so that it is destroyed first; otherwise the parent would try to
  // delete an object on the stack.
  QDialog child(&d);
  child.setWindowModality(Qt::ApplicationModal);
  // Shown with show() and not exec(), so the test goes on while the window is modal.
  child.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &child);
  auto clicks = [&d] {
    int count = 0;
    // Only clicks are counted, since opening and closing the child can move the focus and add
    // other notes.
    for (const auto& [id, code] : d.notes) count += code == Notify::Clicked;
    return count;
  };
  QAccessibleActionInterface* check = AccessibleOf(d.Item(440))->actionInterface();
  check->doAction(check->actionNames().front());
  EXPECT_EQ(clicks(), 0);
  EXPECT_FALSE(d.Item(440).IsChecked());
  child.hide();
  // The same interface is used again: the refusal depended on the modal window being open and is
  // not remembered.
  check->doAction(check->actionNames().front());
  EXPECT_EQ(clicks(), 1);
  EXPECT_TRUE(d.Item(440).IsChecked());
}

}  // namespace
}  // namespace corvane::ui
