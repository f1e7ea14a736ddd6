// Dialogs on a screen of 1.5 device pixels to the pixel (144 dpi), where a
// frame one pixel wide falls between device pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "resources/dialog_template.h"
#include "ui/dialog.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::ui {
namespace {

using resources::ControlTemplate;
using resources::DialogTemplate;
using resources::Kind;

// Kestrin's item list beside the fields, in the place its wizard gives it.
constexpr ControlTemplate kListControls[] = {
    {Kind::Edit, 1003, "", 8, 42, 180, 12, resources::kTabStop, 255},
    {Kind::ListBox, 1000, "", 198, 32, 124, 138,
     resources::kTabStop | resources::kNotify | resources::kVScroll | resources::kHScroll},
    // A list whose rows come from a model.
    {Kind::ListBox, 1001, "", 8, 70, 180, 101, resources::kTabStop | resources::kNoData | resources::kVScroll},
};
constexpr DialogTemplate kListDialog{
    "uitest", 0, "", "Lists", "MS Sans Serif", 8, 330, 200, resources::kModal | resources::kSysMenu, kListControls};

class ScaledFrameTest : public testing::QtTest {};

// Whether some pixel of the band just inside each edge of `rect` (device
// pixels) is dark enough to be a frame line on the light dialog and list.
bool FramedOnEverySide(const QImage& image, QRect rect) {
  auto darkIn = [&image](QRect band) {
    band = band.intersected(image.rect());
    for (int y = band.top(); y <= band.bottom(); ++y)
      for (int x = band.left(); x <= band.right(); ++x)
        if (image.pixelColor(x, y).lightness() < 0xc0) return true;
    return false;
  };
  const int midX = rect.center().x(), midY = rect.center().y();
  return darkIn({rect.left() - 1, midY, 4, 1}) && darkIn({rect.right() - 2, midY, 4, 1}) &&
         darkIn({midX, rect.top() - 1, 1, 4}) && darkIn({midX, rect.bottom() - 2, 1, 4});
}

TEST_F(ScaledFrameTest, ListBoxesKeepTheirFrameOnEverySide) {
  CDialog dialog(kListDialog);
  dialog.Create();
  dialog.show();
  const QPixmap shot = dialog.grab();
  const qreal ratio = shot.devicePixelRatio();
  ASSERT_EQ(ratio, 1.5) << "the test program runs at 144 dpi";
  for (int id : {1000, 1001}) {
    QWidget* list = dialog.Item(id).widget();
    ASSERT_NE(list, nullptr) << id;
    const QRect logical = list->geometry();
    const QRect device(qRound(logical.x() * ratio), qRound(logical.y() * ratio), qRound(logical.width() * ratio),
                       qRound(logical.height() * ratio));
    EXPECT_TRUE(FramedOnEverySide(shot.toImage(), device)) << id;
  }
}

}  // namespace
}  // namespace corvane::ui
