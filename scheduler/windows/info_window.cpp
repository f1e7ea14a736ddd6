/*
 * Shows three centred lines that are worked out afresh for each painting. A timer asks for a
 * repaint at a fixed interval, and paintEvent then calls Lines, which reads the scheduler's clock
 * and task count and the replaceable uptime function. Nothing is cached, so the scheduler must
 * outlive the window.
 */
#include "scheduler/windows/info_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

#include "scheduler/system_info.h"

namespace corvane::scheduler {

namespace {
constexpr int kLineChars = 52;
// Must equal the number of strings Lines returns: paintEvent indexes them up to this count without
// a check.
constexpr int kLines = 3;
constexpr int kHorizontalMargin = 20;
constexpr int kVerticalMargin = 30;
constexpr int kCornerOffset = 10;  // near the top left corner of the screen
}  // namespace

InfoWindow::InfoWindow(Scheduler& scheduler, QWidget* owner)
    // A pop-up with a caption and a system menu: Close is its one button.
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      scheduler_(scheduler),
      timer_(new QTimer(this)) {
  uptime = MillisecondsSinceBoot;
  setObjectName(kClassName);
  // The window frees itself once closed, so whoever opened it should hold a QPointer rather than a
  // plain pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Horlo Info");
  // White in a light palette; the desktop's own background for content in a dark one.
  setBackgroundRole(QPalette::Base);
  setForegroundRole(QPalette::Text);
  setAutoFillBackground(true);
  QFontMetrics metrics = fontMetrics();
  resize(kLineChars * metrics.averageCharWidth() + kHorizontalMargin, kLines * metrics.height() + kVerticalMargin);
  move(kCornerOffset, kCornerOffset);
  timer_->setInterval(kRepaintMs);
  connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  timer_->start();
}

bool InfoWindow::timerRunning() const { return timer_->isActive(); }

std::vector<std::string> InfoWindow::Lines() const {
  return {FormatLogTime(scheduler_.clock().LocalNow()), FormatUptime(uptime()),
          FormatTaskCount(scheduler_.taskCount())};
}

void InfoWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  const int lineHeight = fontMetrics().height();
  // Splits the spare height evenly: 78 pixels with lines of 16 leave 30, so the text starts at 15.
  const int top = (height() - kLines * lineHeight) / 2;
  std::vector<std::string> lines = Lines();
  for (int i = 0; i < kLines; ++i)
    painter.drawText(QRect(0, top + i * lineHeight, width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(lines[static_cast<std::size_t>(i)]));
}

void InfoWindow::closeEvent(QCloseEvent* event) {
  // Deletion on close is deferred, so the timer is stopped here rather than left to the
  // destructor.
  timer_->stop();
  QWidget::closeEvent(event);
}

}  // namespace corvane::scheduler
