#include "scheduler/windows/icon_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "resources/horlo_resources.h"
#include "ui/icons.h"

namespace corvane::scheduler {

namespace {
constexpr int kIconPixels = 32;
constexpr int kWindowWidth = 72;
constexpr int kWindowHeight = 60;
constexpr int kIconTop = 6;
// The title bar holds the window's icon and up to three buttons beside the
// caption, each about a line of the font high and square.
constexpr int kTitleBarSquares = 4;
constexpr int kTitleSquarePadding = 8;
constexpr int kCaptionMargin = 40;

// Wide enough for the caption beside the title bar's icon and buttons: in the
// old icon's 72 pixels a window manager that draws every button whatever the
// hints say left the caption no room at all.
int WindowWidth(const QFontMetrics& metrics) {
  const int square = metrics.height() + kTitleSquarePadding;
  return std::max(kWindowWidth, metrics.horizontalAdvance("Horlo") + kTitleBarSquares * square + kCaptionMargin);
}
}  // namespace

IconWindow::IconWindow(QMenu* systemMenu, bool acceptDrops)
    // No maximise button: the icon cannot be opened, and a title bar that
    // narrow has room for its caption only beside the buttons that work.
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      menu_(systemMenu),
      icon_(ui::LoadIcon(resources::horlo::kProgram, resources::horlo::kAppIcon)) {
  setObjectName(kClassName);
  setWindowTitle("Horlo");
  setFixedSize(WindowWidth(fontMetrics()), kWindowHeight);
  setAcceptDrops(acceptDrops);
  // The class's white background is the desktop's background for content:
  // white in a light palette, and dark in a dark one.
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
}

void IconWindow::SetFlashed(bool flashed) {
  if (flashed_ == flashed) return;
  flashed_ = flashed;
  update();
}

void IconWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect iconRect((width() - kIconPixels) / 2, kIconTop, kIconPixels, kIconPixels);
  // A flashing icon shows its caption inverted, as a flashed window did.
  QRect caption(0, iconRect.bottom() + 2, width(), height() - iconRect.bottom() - 2);
  painter.fillRect(caption, palette().color(flashed_ ? QPalette::Highlight : QPalette::Base));
  icon_.paint(&painter, iconRect);
  painter.setPen(palette().color(flashed_ ? QPalette::HighlightedText : QPalette::Text));
  painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, "Horlo");
}

void IconWindow::mousePressEvent(QMouseEvent* event) {
  if (onActivated) onActivated();
  menu_->popup(mapToGlobal(QPoint(0, height())));
  event->accept();
}

void IconWindow::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void IconWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void IconWindow::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    event->acceptProposedAction();
    // The first file only, as the drop gave them.
    if (onFileDropped) onFileDropped(url.toLocalFile().toStdString());
    return;
  }
}

void IconWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && onActivated) onActivated();
  QWidget::changeEvent(event);
}

void IconWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (onClose) onClose();
}

}  // namespace corvane::scheduler
