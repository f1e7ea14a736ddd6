// The tree list and view offscreen: rows rendered into an image and checked
// pixel by pixel against the geometry, and the view's mouse, keys, menu,
// drag, refresh and accessibility.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/row_drawing.h"
#include "browser/tests/hand_built_tree.h"
#include "browser/tree_rows.h"
#include "browser/windows/arbor_doc.h"
#include "browser/windows/arbor_view.h"
#include "browser/windows/tests/demo_server_key.h"
#include "browser/windows/tree_list_box.h"
#include "platform/registry.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

using namespace row_geometry;
using testing::Kid;

// Makes a root marked as examined, because the tests hang its children on by hand instead of
// having index.html read. The caller takes the bare pointer over: one fixture puts it into a
// unique_ptr, the other passes it to the document.
CNode* NewRoot() {
  auto* root = new CNode();
  root->SetLabel("home");
  root->SetHyperlink("index.html", nullptr);
  root->SetKind(NodeKind::Html);
  root->SetExamined(true);
  return root;
}

// Fixed colours keep the pixel checks independent of the desktop's theme. Dark and White compare
// with pure black and white, and the selection test looks for this highlight blue.
QPalette PlainPalette() {
  QPalette p;
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::Highlight, QColor(0, 0, 128));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

// Whether the picture is drawn at `at`: every opaque pixel of it matches.
bool PictureAt(const QImage& shot, QPoint at, RowIcon icon) {
  // The format with an alpha channel lets the loop tell solid pixels from see-through ones.
  const QImage picture = RowIconPixmap(icon).toImage().convertToFormat(QImage::Format_ARGB32);
  // A picture that failed to load has no pixels, and the loops below would then report a match
  // without comparing anything.
  if (picture.isNull()) return false;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor want = picture.pixelColor(x, y);
      // A see-through pixel takes on the colour of the row behind it, so it cannot be compared
      // with the picture's own colour.
      if (want.alpha() < 255) continue;
      if (shot.pixelColor(at.x() + x, at.y() + y).rgb() != want.rgb()) return false;
    }
  }
  return true;
}

// An exact comparison: a grey from smoothed text or a blended edge is neither Dark nor White. The
// screenshots are converted to RGB32 first, so alpha plays no part.
bool Dark(const QImage& shot, int x, int y) { return shot.pixelColor(x, y).rgb() == QColor(Qt::black).rgb(); }
bool White(const QImage& shot, int x, int y) { return shot.pixelColor(x, y).rgb() == QColor(Qt::white).rgb(); }

// The list box by itself, without a document or a view, over a small tree: root holds a and b, a
// holds a1 and a2, and b holds b1. The flags are spread so that a has two states at once, a1 has
// five and b has none.
class TreeList : public ui::testing::QtTest {
 protected:
  void SetUp() override {
    root_.reset(NewRoot());
    root_->SetLabel("root");
    a_ = &Kid(*root_, "a", kFlagNotVerified | kFlagBroken);
    Kid(*a_, "a1", kFlagExternal | kFlagVirtual | kFlagMapped | kFlagBroken | kFlagInlined);
    Kid(*a_, "a2", 0, NodeKind::Postscript);
    b_ = &Kid(*root_, "b");
    Kid(*b_, "b1");
    list_ = std::make_unique<CTreeListBox>();
    list_->setPalette(PlainPalette());
    list_->resize(500, 200);
    list_->rows().SetViewMode(NodeField::Label);
    list_->rows().ShowRoot(session_, *root_);
    list_->show();
  }
  void TearDown() override {
    // Rows point at nodes of the tree, so the list goes before the nodes do.
    list_.reset();
    root_.reset();
  }
  // Lets waiting layout and paint events run, then takes the viewport and not the whole widget, so
  // that pixel positions agree with ItemRect.
  QImage Shot() {
    QApplication::processEvents();
    return list_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  QRect ItemRect(int item) { return list_->visualRect(list_->IndexOfRow(item)); }
  // Measures the row's text in the list's own font and puts it through the same geometry as the
  // painting. The top is passed as 0 because only the right edge is used.
  int TextRight(int item) {
    const TreeRow* row = list_->rows().at(item);
    const int width = QFontMetrics(list_->font()).horizontalAdvance(QString::fromUtf8(row->text()));
    return TextRect(ItemRect(item).left(), 0, row->level, width).right;
  }

  std::unique_ptr<CNode> root_;
  CNode* a_ = nullptr;
  CNode* b_ = nullptr;
  std::unique_ptr<CTreeListBox> list_;
  Session session_;
};

TEST_F(TreeList, RowsArePaintedWithTheGlyphConnectorsAndIconsWhereTheGeometrySays) {
  TreeRowList& rows = list_->rows();
  rows.ExpandRow(*rows.at(0));
  // Found by its node and not by a number, since expanding the row above has just changed the
  // list. The final order is root 0, a 1, a1 2, a2 3 and b 4, which the cases rely on.
  rows.ExpandRow(*rows.RowOf(*a_));  // root, a, a1, a2, b
  // A selected row is filled with the highlight colour, which would upset the checks for white and
  // black pixels.
  rows.Select(-1);
  list_->clearSelection();
  ASSERT_EQ(rows.size(), 5);
  const QImage shot = Shot();

  struct Case {
    const char* what;
    int item;
    bool expectGlyph;
    RowIcon glyph;
    RowIcon kind;
    std::vector<RowIcon> status;
    bool lineToBottom;  // its own vertical connector (level > 0)
  };
  // Together the cases cover a root, a middle child and a last child, rows with and without a
  // glyph, and none, one and five status icons. Row a also shows that two flags need not mean two
  // icons.
  const std::vector<Case> cases = {
      {"root, expanded", 0, true, RowIcon::Collapse, RowIcon::Html, {}, false},
      {"a: not verified and broken shows one icon", 1, true, RowIcon::Collapse, RowIcon::Html, {RowIcon::NotVer}, true},
      {"a1: five status icons",
       2,
       false,
       RowIcon::Expand,
       RowIcon::Html,
       {RowIcon::External, RowIcon::Virtual, RowIcon::IsMap, RowIcon::Broken, RowIcon::Inlined},
       true},
      {"a2: postscript shows the unknown icon, last child", 3, false, RowIcon::Expand, RowIcon::Unknown, {}, false},
      {"b: last child, collapsed", 4, true, RowIcon::Expand, RowIcon::Html, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect item = ItemRect(c.item);
    const int L = item.left(), T = item.top();
    const int n = rows.at(c.item)->level;
    // The horizontal positions of the glyph and the connectors are counted back from this point,
    // which depends on the row's left edge and its level.
    const int x0 = X0(L, n);
    const RowPoint kind = KindIconAt(L, T, n);
    EXPECT_TRUE(PictureAt(shot, {kind.x, kind.y}, c.kind));
    if (c.expectGlyph) {
      EXPECT_TRUE(PictureAt(shot, {x0 - 14, T + 6}, c.glyph));
    } else {
      // No glyph: the hit rectangle stays blank.
      for (int y = T + 6; y < T + 15; ++y) {
        for (int x = x0 - 14; x < x0 - 5; ++x) {
          // The glyph's place is 9 by 9 pixels, from x0 - 14 to x0 - 6 and from T + 6 to T + 14.
          // The two connectors cross in its middle, at x0 - 10 and T + 10, so that column and that
          // row are left out.
          if (x == x0 - 10 || y == T + 10) continue;  // the connectors run through it
          EXPECT_TRUE(White(shot, x, y)) << x << "," << y;
        }
      }
    }
    for (size_t i = 0; i < c.status.size(); ++i) {
      // Status icons follow the text in the order listed, 16 pixels apart: the first starts 2
      // pixels after the text, the second 18 and the fifth 66.
      EXPECT_TRUE(PictureAt(shot, {TextRight(c.item) + 2 + 16 * static_cast<int>(i), T + 1}, c.status[i])) << i;
    }
    // The horizontal connector: every other pixel from x0 - 10 up to x0
    // (its left part lies under the glyph when there is one).
    for (int x = x0 - 4; x < x0; ++x) EXPECT_EQ(Dark(shot, x, T + 10), (x - x0) % 2 == 0) << x;
    // The dots stop short of x0. Of the four pixels before it, x0 - 4 and x0 - 2 are dark and the
    // two between are not.
    EXPECT_TRUE(White(shot, x0, T + 10));
    if (!c.expectGlyph) {
      // Without a glyph on top, the left end of the horizontal connector can be seen, and it is a
      // dark dot.
      EXPECT_TRUE(Dark(shot, x0 - 10, T + 10));
    }
    if (n > 0) {
      // The vertical connector is dotted too, dark at even distances from the row's top: T is dark
      // and T + 1 is white. T + 16 is also even, so a white pixel there means that the line has
      // ended and not that a gap was hit.
      EXPECT_TRUE(Dark(shot, x0 - 10, T));
      EXPECT_TRUE(White(shot, x0 - 10, T + 1));
      // A last child's line stops at mid height; one with a sibling goes on.
      EXPECT_EQ(Dark(shot, x0 - 10, T + 16), c.lineToBottom);
    }
  }
  // a1 and a2 sit under a, which has a following sibling: a full line at level 1.
  for (int item : {2, 3}) {
    // Looks in the column of level 1, not in the rows' own column at level 2, again at an even
    // distance from the top where a dot would be.
    const QRect r = ItemRect(item);
    EXPECT_TRUE(Dark(shot, ConnectorX(r.left(), 1), r.top() + 16)) << item;
  }
  // b is the last child: nothing at level 1 below it.
  EXPECT_TRUE(White(shot, ConnectorX(0, 1), ItemRect(4).top() + 16));
}

TEST_F(TreeList, TheSelectedRowIsHighlightedAndNothingIsDrawnWhileDrawingIsOff) {
  list_->rows().Select(0);
  list_->setFocus();
  QImage shot = Shot();
  const QRect item = ItemRect(0);
  // Inside the text rectangle, left of the text: the highlight colour.
  EXPECT_EQ(shot.pixelColor(TextLeft(item.left(), 0) + 1, item.top() + 10).rgb(), QColor(0, 0, 128).rgb());

  list_->rows().SetDrawing(false);
  // Asks for a repaint, so that the next picture is of a list painted with drawing off and not of
  // what was there before.
  list_->viewport()->update();
  shot = Shot();
  EXPECT_FALSE(PictureAt(shot, {22, item.top() + 1}, RowIcon::Html));
  list_->rows().SetDrawing(true);
}

TEST_F(TreeList, AHundredThousandRowsScrollWithUniformHeights) {
  for (int i = 0; i < 100000; ++i) Kid(*root_, "n" + std::to_string(i));
  list_->rows().ExpandRow(*list_->rows().at(0));
  // The 100000 new children, a and b, and the root itself. Expanding the root alone puts them all
  // in.
  ASSERT_EQ(list_->model().rowCount(), 100000 + 3);
  list_->scrollToBottom();
  const QImage shot = Shot();
  const int last = list_->model().rowCount() - 1;
  const QRect item = ItemRect(last);
  EXPECT_EQ(item.height(), kRowHeight);
  // Checks that the row found at the very end was really painted there, since its position comes
  // from the row height times the rows above it.
  EXPECT_TRUE(PictureAt(shot, {KindIconAt(item.left(), item.top(), 1).x, item.top() + 1}, RowIcon::Html));
}

TEST_F(TreeList, AWideRowWidensTheHorizontalExtent) {
  Kid(*root_, std::string(400, 'w'));
  list_->rows().ExpandRow(*list_->rows().at(0));
  // The wide child was added last, so the list has to be scrolled to its end for that row to be
  // painted by the Shot() that follows.
  list_->scrollToBottom();
  Shot();
  // More rounds of events give work queued during the painting a chance to run before the extent
  // and the scroll bar are read.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_GT(list_->horizontalExtent(), 2000);  // 400 wide letters
  // The scroll bar's maximum is how far the left edge can move, so adding the viewport's width
  // gives the furthest pixel that can be reached. One pixel of slack is allowed.
  EXPECT_GE(list_->horizontalScrollBar()->maximum() + list_->viewport()->width(), list_->horizontalExtent() - 1);
}

// --- mouse, keys, menu and drag -------------------------------------------------

class TreeWindow : public ui::testing::QtTest {
 protected:
  void SetUp() override {
    CNode* root = NewRoot();
    CNode& a = Kid(*root, "a");
    // The address is already escaped while the local file below has a plain space, so the drag
    // test can tell whether each is escaped exactly once.
    a.SetHyperlink("http://localhost/a%20b.html", nullptr);
    a.SetLocalFile("/srv/site/a b.html");
    a.AddFlags(kFlagNotVerified);  // checked as it is: never located again here
    Kid(a, "a1");
    Kid(*root, "b");
    doc_ = std::make_unique<CArborDoc>(session_, root, true);
    view_ = std::make_unique<CArborView>(*doc_);
    view_->resize(400, 300);
    ASSERT_TRUE(view_->BuildTree());
    view_->list()->setPalette(PlainPalette());
    view_->SetViewMode(NodeField::Label);
    view_->show();
    QApplication::processEvents();
    // Records the label of the node to open in place of opening anything, so tests can check which
    // row was meant and how often.
    doc_->actions().open = [this](CArborView&, CNode& node) { opened_.emplace_back(node.label()); };
  }
  void TearDown() override {
    // The view was built on the document and goes before it.
    view_.reset();
    doc_.reset();
  }
  CTreeListBox& list() { return *view_->list(); }
  TreeRowList& rows() { return list().rows(); }
  QPoint GlyphCentre(int item) { return list().GlyphRectOf(item).center(); }
  // A point 4 pixels into the row's text, in viewport coordinates. It lies to the right of the
  // glyph, so a click there selects or opens and does not toggle.
  QPoint TextPoint(int item) {
    const QRect r = list().visualRect(list().IndexOfRow(item));
    return {TextLeft(r.left(), rows().at(item)->level) + 4, r.center().y()};
  }

  std::unique_ptr<CArborDoc> doc_;
  std::unique_ptr<CArborView> view_;
  std::vector<std::string> opened_;
  Session session_;
};

TEST_F(TreeWindow, AGlyphClickTogglesOnceAndNeverOpens) {
  // The tree starts with the root row alone; expanding it adds a and b, which makes three rows.
  QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, GlyphCentre(0));
  EXPECT_TRUE(rows().at(0)->expanded);
  EXPECT_EQ(rows().size(), 3);
  // The second click of a double click on the glyph does nothing more.
  QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, GlyphCentre(0));
  // Lets anything the double click may have queued run, so that a late second toggle would show in
  // the counts below.
  QApplication::processEvents();
  EXPECT_EQ(rows().size(), 3) << "toggled twice";
  EXPECT_TRUE(rows().at(0)->expanded);
  // A separate click later on does toggle again, so the double click has not left the glyph dead.
  QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, GlyphCentre(0));
  EXPECT_EQ(rows().size(), 1);
  EXPECT_TRUE(opened_.empty());
  // Drawing must be on again after the toggles, or the list would stay blank.
  EXPECT_TRUE(rows().drawing());
}

TEST_F(TreeWindow, EnterAndADoubleClickOpenTheSelectedRow) {
  // The rows are now home, a and b, so row 1 is a and row 2 is b.
  rows().ExpandRow(*rows().at(0));
  rows().Select(1);
  QTest::keyClick(&list(), Qt::Key_Return);
  EXPECT_EQ(opened_, (std::vector<std::string>{"a"}));
  // Row 1 is still selected from before, and b opens: the double click moves the selection to the
  // row under the pointer first.
  QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, TextPoint(2));
  EXPECT_EQ(opened_, (std::vector<std::string>{"a", "b"}));
  // Without anyone to open documents, Open is greyed and Enter does nothing.
  doc_->actions().open = nullptr;
  EXPECT_FALSE(view_->Commands().Query(57601).enabled);
  // The count stays at 2, so the key was passed over and the missing action was not called.
  QTest::keyClick(&list(), Qt::Key_Return);
  EXPECT_EQ(opened_.size(), 2u);
}

TEST_F(TreeWindow, PlusAndMinusExpandAndCollapseAndEscapeRequestsAStop) {
  rows().Select(0);
  QTest::keyClick(&list(), '+');
  EXPECT_EQ(rows().size(), 3);
  QTest::keyClick(&list(), '-');
  EXPECT_EQ(rows().size(), 1);
  // The stop request is not kept in the list, so one left over from earlier would satisfy the
  // check below without the key doing anything.
  ClearStopRequest();
  QTest::keyClick(&list(), Qt::Key_Escape);
  EXPECT_TRUE(PollStopRequest());
}

TEST_F(TreeWindow, ARightClickSelectsTheRowWithoutTogglingAndTheMenuHasItsEntries) {
  rows().ExpandRow(*rows().at(0));
  rows().Select(0);
  QPoint menuAt;
  // Takes the place of the real popup and records where it would have opened.
  list().onContextMenu = [&](const QPoint& global) { menuAt = global; };
  // Aimed at the glyph on purpose, where a left click would toggle the row.
  QTest::mouseClick(list().viewport(), Qt::RightButton, {}, GlyphCentre(1));
  EXPECT_EQ(rows().SelectedIndex(), 1);
  EXPECT_FALSE(rows().at(1)->expanded);
  // menuAt began as the point 0, 0, so any other value shows that the hook was called with a
  // position.
  EXPECT_NE(menuAt, QPoint());

  std::unique_ptr<QMenu> menu = view_->MakeRowMenu();
  std::vector<std::string> entries;
  for (QAction* action : menu->actions()) {
    // The grey state goes into the text and entries of a submenu are indented by two spaces, so
    // one comparison covers the order, nesting and state of the whole menu.
    entries.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (grey)"));
    if (action->menu()) {
      for (QAction* sub : action->menu()->actions())
        entries.push_back("  " + sub->text().toStdString() + (sub->isEnabled() ? "" : " (grey)"));
    }
  }
  // Open has its action here; the sheet and the tools are later work, greyed.
  EXPECT_EQ(entries,
            (std::vector<std::string>{"Open...", "Properties", "  General... (grey)", "  Diagnostics... (grey)",
                                      "  Access Control... (grey)", "  Activity... (grey)", "Browser Preview... (grey)",
                                      "Wizards... (grey)"}));
}

TEST_F(TreeWindow, ADragStartsOnTheFirstMoveAndCarriesTheFileOrWithShiftTheUrl) {
  rows().ExpandRow(*rows().at(0));
  std::vector<bool> drags;
  // Takes the place of a real drag, which would run an event loop of its own until the drop. It
  // keeps whether Shift was held.
  list().startDrag = [&](bool shifted) { drags.push_back(shifted); };
  // Pressed and released without moving: nothing.
  QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, TextPoint(1));
  EXPECT_TRUE(drags.empty());
  // One pixel of movement is enough.
  QTest::mousePress(list().viewport(), Qt::LeftButton, {}, TextPoint(1));
  // Built by hand because QTest::mouseMove cannot carry Shift. No button causes a move, so that
  // argument is NoButton, while the left button is listed as held down.
  QMouseEvent move(QEvent::MouseMove, TextPoint(1) + QPoint(1, 0),
                   list().viewport()->mapToGlobal(TextPoint(1) + QPoint(1, 0)), Qt::NoButton, Qt::LeftButton,
                   Qt::ShiftModifier);
  QApplication::sendEvent(list().viewport(), &move);
  QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, TextPoint(1));
  // Exactly one drag, and a shifted one: neither the plain click before nor the release after the
  // move added another.
  EXPECT_EQ(drags, (std::vector<bool>{true}));
  // A press on a glyph toggles, it never drags.
  QTest::mousePress(list().viewport(), Qt::LeftButton, {}, GlyphCentre(1));
  // Three pixels is more than the single pixel that started a drag from the text, so the place of
  // the press is what makes the difference.
  QTest::mouseMove(list().viewport(), GlyphCentre(1) + QPoint(3, 3));
  QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, GlyphCentre(1));
  EXPECT_EQ(drags.size(), 1u);

  // Row 1 is still a, since toggling it changes only the rows below.
  const CNode& a = *rows().at(1)->node;
  std::unique_ptr<QMimeData> file = MakeDropData(a, DropKind::File);
  ASSERT_NE(file, nullptr);
  // The list of addresses wants an escaped URL and ends its line with CR LF. The plain text is the
  // path as it is, with its space and no line end.
  EXPECT_EQ(file->data("text/uri-list").toStdString(), "file:///srv/site/a%20b.html\r\n");
  EXPECT_EQ(file->data("text/plain").toStdString(), "/srv/site/a b.html");
  std::unique_ptr<QMimeData> url = MakeDropData(a, DropKind::Url);
  ASSERT_NE(url, nullptr);
  // The hyperlink was escaped to begin with, and %20 must not turn into %2520.
  EXPECT_EQ(url->data("text/uri-list").toStdString(), "http://localhost/a%20b.html\r\n");
  // A node without a local file gives nothing to drop.
  EXPECT_EQ(MakeDropData(*rows().at(2)->node, DropKind::File), nullptr);
}

TEST_F(TreeWindow, ViewModesCarryTheirCheckMarksAndShowNoneForMissingTexts) {
  // SetUp chose the label mode, so this command has the mark at first. Choosing another mode has
  // to move the mark, not add a second one.
  EXPECT_TRUE(view_->Commands().Query(32780).checked);
  view_->Commands().Execute(32779);  // Title
  EXPECT_TRUE(view_->Commands().Query(32779).checked);
  EXPECT_FALSE(view_->Commands().Query(32780).checked);
  // NewRoot sets no title, so the row shows the placeholder. The row's text and the model's
  // display text are both checked, because views and tools read the model.
  EXPECT_STREQ(rows().at(0)->text(), "[none]");
  EXPECT_EQ(list().model().data(list().IndexOfRow(0), Qt::DisplayRole).toString(), "[none]");
}

TEST_F(TreeWindow, TreeChangingCommandsWaitWhileAWalkRunsAndAPendingRefreshRunsAfter) {
  rows().Select(0);
  int refreshes = 0;
  // The idle text is put up when a refresh is done, so counting it counts finished refreshes. The
  // old sink is kept to be put back.
  StatusSink previous =
      std::exchange(session_.statusSink, [&](std::string_view t) { refreshes += t == kIdleStatusText ? 1 : 0; });
  {
    // Work on the tree counts as running for as long as this object lives, that is, up to the
    // closing brace.
    TreeWorkScope walk;
    EXPECT_FALSE(view_->Commands().Query(32782).enabled);
    EXPECT_FALSE(view_->Commands().Execute(32782));
    EXPECT_FALSE(view_->Commands().Execute(32793));
    // The same rule holds for the mouse: during the walk a glyph click leaves the list at one row.
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, GlyphCentre(0));
    EXPECT_EQ(rows().size(), 1);
    view_->ScheduleRefresh();
    // Several rounds, so that a refresh wrongly let through would have had its chance to run. It
    // must still be waiting afterwards and not have been dropped.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(view_->refreshPending());
    EXPECT_EQ(refreshes, 0);
  }
  // Nothing schedules the refresh a second time: the request made during the walk runs once the
  // walk is over.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_FALSE(view_->refreshPending());
  EXPECT_EQ(refreshes, 1);
  // The command refused above now works and expands the selected root to three rows.
  EXPECT_TRUE(view_->Commands().Execute(32782));
  EXPECT_EQ(rows().size(), 3);
  // The counting sink refers to a local variable, and the session outlives this test's body, so
  // the old sink has to come back before the end.
  session_.statusSink = previous;
}

TEST_F(TreeWindow, BrowserPreviewIsAlwaysAvailableAndNeedsARowToDoAnything) {
  std::vector<std::string> previewed;
  doc_->actions().browserPreview = [&](CArborView&, CNode& node) { previewed.emplace_back(node.label()); };
  // With no row selected the command still counts as carried out, so Execute returns true, but the
  // action is not called.
  rows().Select(-1);
  EXPECT_TRUE(view_->Commands().Query(32767).enabled);
  EXPECT_TRUE(view_->Commands().Execute(32767));
  EXPECT_TRUE(previewed.empty());
  rows().Select(0);
  EXPECT_TRUE(view_->Commands().Execute(32767));
  EXPECT_EQ(previewed, std::vector<std::string>{"home"});
}

TEST_F(TreeWindow, ASecondWindowOnTheTreeHasATreeOfItsOwn) {
  // A local view on the fixture's document: it is destroyed at the end of the test, before
  // TearDown lets the document go.
  CArborView second(*doc_);
  ASSERT_TRUE(second.BuildTree());
  EXPECT_NE(second.root(), view_->root());
  EXPECT_EQ(second.root()->firstChild(), nullptr);  // a copy without children, examined afresh
  // What its own examination would find.
  Kid(*second.root(), "x");
  Kid(*second.root(), "y");
  // The root's row was made while the copy had no children. It has to be brought up to date with
  // the node before it can be expanded to show x and y.
  second.list()->rows().UpdateRow(*second.list()->rows().at(0), 0, SiblingMark::Root, 0, *second.root());
  second.list()->rows().ExpandRow(*second.list()->rows().at(0));
  EXPECT_EQ(second.list()->rows().size(), 3);
  EXPECT_EQ(rows().size(), 1);  // the first window is unchanged
  EXPECT_EQ(doc_->views().size(), 2u);
}

TEST_F(TreeWindow, EveryRowIsAnAccessibleItemWithItsTextAndState) {
  rows().ExpandRow(*rows().at(0));
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&list());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->role(), QAccessible::Tree);
  // The accessible tree is flat: each row of the list is a direct child of it, whatever its level.
  // That is why the parent of a is the tree and not the root's item.
  ASSERT_EQ(tree->childCount(), 3);
  QAccessibleInterface* root = tree->child(0);
  QAccessibleInterface* a = tree->child(1);
  QAccessibleInterface* b = tree->child(2);
  EXPECT_EQ(root->text(QAccessible::Name), "home");
  EXPECT_EQ(a->text(QAccessible::Name), "a");
  EXPECT_EQ(root->role(), QAccessible::TreeItem);
  EXPECT_TRUE(root->state().expanded);
  // a has the child a1 but is collapsed, so it is expandable and not expanded. b has no children
  // and is neither.
  EXPECT_TRUE(a->state().expandable);
  EXPECT_FALSE(a->state().expanded);
  EXPECT_FALSE(b->state().expandable);
  EXPECT_EQ(tree->indexOfChild(b), 2);
  EXPECT_EQ(a->parent(), tree);
  rows().Select(1);
  // The interface fetched before the selection changed reports the new state, so it reads the row
  // when asked and keeps no copy.
  EXPECT_TRUE(a->state().selected);
  EXPECT_EQ(tree->focusChild(), a);
  // A robot toggles a row as a glyph click would.
  QAccessibleActionInterface* actions = a->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
  // A row without children has nothing to toggle and so offers no action.
  EXPECT_TRUE(b->actionInterface()->actionNames().isEmpty());
  actions->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(a->state().expanded);
  // The toggle through the action brought in a1, so the three rows became four, and as with a
  // glyph click nothing was opened.
  EXPECT_EQ(tree->childCount(), 4);
  EXPECT_TRUE(opened_.empty());
  // Rows that leave the list leave the accessible tree too.
  rows().CollapseRow(*rows().at(0));
  EXPECT_EQ(tree->childCount(), 1);
}

// With every row of a long list known to an assistive tool, a change of all
// the rows' texts (the view mode's) tells it of the rows on screen, not of
// every row: the others are read when the tool next asks for them.
TEST_F(TreeWindow, AChangeOfEveryRowTellsAssistiveToolsOfTheRowsOnScreenOnly) {
  // The second child of the root is b, which gets the 2000 rows. With the root, a and b the list
  // comes to 2003 rows once both are expanded.
  for (int i = 0; i < 2000; ++i) Kid(*doc_->root()->firstChild()->nextSibling(), "row " + std::to_string(i));
  rows().ExpandRow(*rows().at(0));
  rows().ExpandRow(*rows().at(2));
  ASSERT_GT(rows().size(), 2000);
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&list());
  for (int i = 0; i < tree->childCount(); ++i) ASSERT_NE(tree->child(i), nullptr);  // as a tool reading them all
  // The whole rows that fit, and one more for a row cut off at the edge. It is an upper limit for
  // the number of rows told of.
  const int onScreen = list().viewport()->height() / row_geometry::kRowHeight + 1;
  std::map<QAccessible::Event, std::vector<int>> heard;
  // Receives the events in place of the platform and sorts them by type. Each is turned back into
  // a row number through the tree, so the rows can be checked and not just counted.
  list().announce = [&](QAccessibleEvent& event) {
    heard[event.type()].push_back(tree->indexOfChild(event.accessibleInterface()));
  };
  list().AnnounceChangedRows(0, rows().size() - 1);
  ASSERT_FALSE(heard[QAccessible::NameChanged].empty());
  EXPECT_LE(heard[QAccessible::NameChanged].size(), static_cast<size_t>(onScreen));
  // The list has not been scrolled yet, so the first row told of is row 0. Each row sends a name
  // change and a state change, in the same order.
  EXPECT_EQ(heard[QAccessible::NameChanged].front(), 0);
  EXPECT_EQ(heard[QAccessible::StateChanged], heard[QAccessible::NameChanged]);
  // Scrolled to the end, the rows there.
  list().scrollToBottom();
  heard.clear();
  list().AnnounceChangedRows(0, rows().size() - 1);
  ASSERT_FALSE(heard[QAccessible::NameChanged].empty());
  EXPECT_LE(heard[QAccessible::NameChanged].size(), static_cast<size_t>(onScreen));
  // After scrolling, the same range of all rows leads to other events, ending with the last row:
  // what counts is where the list stands at the time of the call.
  EXPECT_EQ(heard[QAccessible::NameChanged].back(), rows().size() - 1);
  // One row changed on screen: that row.
  heard.clear();
  list().AnnounceChangedRows(rows().size() - 2, rows().size() - 2);
  // A range of one row gives one event, so the rest of the rows on screen are not told of as well.
  EXPECT_EQ(heard[QAccessible::NameChanged], std::vector<int>{rows().size() - 2});
}

}  // namespace
}  // namespace corvane::browser

namespace corvane::browser {
namespace {

namespace fs = std::filesystem;

// The demo site of examples/ as a user first sees it.
class DemoSiteView : public ui::testing::QtTest {
 protected:
  void SetUp() override {
    // An ASSERT that fails inside a helper only leaves the helper. This wrapper stops SetUp too,
    // before a root is made without its site.
    ASSERT_NO_FATAL_FAILURE(testing::SetUpExampleSiteServer(site_));
    // Keeps the session from checking links to other servers, so the states do not depend on a
    // network.
    session_.remoteChecking = false;
    // Starts with an empty dispatcher and keeps the old one for TearDown. A test may set its own
    // in between.
    previous_ = SetEventDispatcher({});
    // The root is made after the server is set up, since it is found through that setup. The
    // document takes the pointer over.
    doc_ = std::make_unique<CArborDoc>(session_, CreateRoot(session_, std::nullopt).release(), true);
  }
  void TearDown() override {
    // The document goes first, while the server registry it was made with is still there. The
    // registry and the dispatcher are shared by all tests in the program and are put back for the
    // next one.
    doc_.reset();
    App().registry = ServerRegistry{};
    SetEventDispatcher(previous_);
  }

  corvane::testing::PrivateStore store_;
  corvane::testing::TempDir dir_;
  // Members are initialised in the order they are declared, so dir_ has to stand above this line.
  const fs::path site_ = dir_ / "site";
  EventDispatcher previous_;
  std::unique_ptr<CArborDoc> doc_;
  Session session_;
};

TEST_F(DemoSiteView, TheHomePageOpensWithItsLinksAndTheirStates) {
  CArborView view(*doc_);
  view.resize(520, 420);
  ASSERT_TRUE(view.BuildTree());
  view.list()->setPalette(PlainPalette());
  TreeRowList& rows = view.list()->rows();
  ASSERT_TRUE(rows.ExpandRow(*rows.at(0)));
  int missing = -1;
  // The size is read anew on each pass because expanding a row puts its children right after it,
  // and the loop then visits those as well.
  for (int i = 0; i < rows.size(); ++i) {
    const std::string text = rows.at(i)->text();
    if (text == "docs/" || text == "about.html") rows.ExpandRow(*rows.at(i));
    if (text == "missing.html") missing = i;
  }
  // Searches once more now that no row will be added, so the index is right for the final list.
  for (int i = 0; i < rows.size(); ++i) {
    if (std::string(rows.at(i)->text()) == "missing.html") missing = i;
  }
  ASSERT_GE(missing, 0);
  rows.Select(missing);
  view.show();
  view.list()->setFocus();
  QApplication::processEvents();
  const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The page that was never written carries the broken mark after its text.
  const QRect item = view.list()->visualRect(view.list()->IndexOfRow(missing));
  const int width = QFontMetrics(view.list()->font()).horizontalAdvance("missing.html");
  // The text is placed as on level 1, a direct child of the home page. With that the right edge is
  // known, and the first status icon begins 2 pixels after it.
  const RowRect text = TextRect(item.left(), item.top(), 1, width);
  // The row's rectangle is in viewport coordinates but the picture is of the whole view, so the
  // point has to be moved over before the pixels are compared.
  const QPoint inView = view.list()->viewport()->mapTo(&view, QPoint(text.right + 2, item.top() + 1));
  EXPECT_TRUE(PictureAt(shot, inView, RowIcon::Broken));
  // Its tip, over the row and its broken mark, says why; a sound row's is its text.
  const QString tip = view.list()->model().data(view.list()->IndexOfRow(missing), Qt::ToolTipRole).toString();
  // The tip has the row's text on its first line and the reason on the second, with the full path
  // of the file that was looked for.
  EXPECT_EQ(tip.toStdString(), "missing.html\nReason: no file " + (site_ / "missing.html").string());
  EXPECT_EQ(view.list()->model().data(view.list()->IndexOfRow(0), Qt::ToolTipRole).toString(),
            QString::fromUtf8(rows.at(0)->text()));

  // A picture to look at: build/ui-screenshots/lumetra_tree.png
  const fs::path folder = corvane::testing::BuildDir() / "ui-screenshots";
  fs::create_directories(folder);
  EXPECT_TRUE(shot.save(QString::fromStdString((folder / "lumetra_tree.png").string())));
}

}  // namespace
}  // namespace corvane::browser

namespace corvane::browser {
namespace {

// A change the watchers report while a refresh examines the tree (and so
// dispatches events) is not lost when that refresh ends: another follows.
TEST_F(DemoSiteView, AChangeReportedDuringARefreshIsRefreshedAfterIt) {
  CArborView view(*doc_);
  view.resize(520, 420);
  ASSERT_TRUE(view.BuildTree());
  TreeRowList& rows = view.list()->rows();
  // With the home page expanded, about.html is part of the tree that the refresh goes through.
  ASSERT_TRUE(rows.ExpandRow(*rows.at(0)));
  view.show();
  QApplication::processEvents();
  // Starts from a quiet state, so a refresh left over from showing the view cannot be counted as
  // one of the two expected below.
  ASSERT_FALSE(view.refreshPending());
  // about.html changed: the refresh examines it again.
  fs::last_write_time(site_ / "about.html", fs::file_time_type::clock::now() + std::chrono::minutes(1));
  int refreshes = 0;
  bool reported = false;
  StatusSink previous =
      std::exchange(session_.statusSink, [&](std::string_view text) { refreshes += text == kIdleStatusText; });
  // Called whenever the walk lets events through. It reports a change once, and only while the
  // tree is being worked on. Without the flag each refresh would ask for another and the count
  // would not stop at two.
  SetEventDispatcher([&] {
    if (reported || !TreeWorkScope::Running()) return;
    reported = true;
    view.ScheduleRefresh();  // as a watcher's notice handled meanwhile
  });
  view.ScheduleRefresh();
  // The first refresh is the one asked for here, and the second follows from the report made
  // during it. Waiting for nothing pending as well shows that the chain has ended; the wait gives
  // up after three seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes == 2 && !view.refreshPending(); }, 3000))
      << refreshes << " refreshes, pending " << view.refreshPending();
  // Tells a lost report from one that was never made: if no events were dispatched during the
  // refresh, the case was not tried at all.
  EXPECT_TRUE(reported) << "the refresh dispatched no events";
  session_.statusSink = previous;
}

}  // namespace
}  // namespace corvane::browser
