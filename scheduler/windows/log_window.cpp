/*
 * Shows the log's lines in a scrolling window painted by hand, and saves its place and show style
 * when it closes. Resizes, scrolls and reloads all go into geometry_, which paintEvent then asks
 * which lines to draw and where. The scroll bars are set from geometry_ and, when the user moves
 * them, read back into it; syncing_ keeps the two directions apart. The lines are shared with the
 * scheduler: taken in Open, given back in the destructor, and swapped during painting when the log
 * has changed.
 */
#include "scheduler/windows/log_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include "resources/horlo_resources.h"
#include "scheduler/print_plan.h"
#include "scheduler/windows/tabbed_text.h"
#include "ui/icons.h"

namespace corvane::scheduler {

namespace {
// How long to wait for the window manager's frame: no frame by then, none to come.
constexpr int kFramePollMs = 50;
// With the interval above this gives 40 * 50 ms, so the wait ends after about two seconds.
constexpr int kFramePolls = 40;

// At least 1, because SyncScrollBars divides by it.
int AverageCharWidth(const QFontMetrics& metrics) { return std::max(1, metrics.averageCharWidth()); }

std::vector<WindowRect> ScreenRects() {
  std::vector<WindowRect> rects;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect r = screen->availableGeometry();
    // Right and bottom are one past the last pixel: a screen at 0 that is 1920 wide gives 1920,
    // where QRect::right() would say 1919.
    rects.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  }
  return rects;
}
}  // namespace

LogWindow* LogWindow::Open(Scheduler& scheduler, QWidget* owner) {
  auto lines = scheduler.LoadLogLines();
  if (!lines) return nullptr;
  return new LogWindow(scheduler, std::move(lines), owner);
}

LogWindow::LogWindow(Scheduler& scheduler, std::shared_ptr<const std::vector<std::string>> lines, QWidget* owner)
    : QAbstractScrollArea(owner),
      scheduler_(scheduler),
      lines_(std::move(lines)),
      geometry_(AverageCharWidth(fontMetrics()), fontMetrics().height()),
      style_(scheduler.options().logWindowStyle) {
  setObjectName(kClassName);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  // Closing deletes the window, so a pointer got from Open is dead after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(HorloTitleWith(scheduler.options().logFileName)));
  setWindowIcon(ui::LoadIcon(resources::horlo::kProgram, resources::horlo::kLogIcon));
  // With both bars always shown, the viewport's size does not depend on the ranges, so setting
  // them in SyncScrollBars cannot cause another resize.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The lines on the desktop's background for content (white in a light palette).
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  meant_ = scheduler.options().windowPos;
  // The real frame is not known yet, so this first placement uses placedIn_ as it was initialized;
  // PlaceOnceFramed corrects it later.
  Place(placedIn_);
  framePoll_.setInterval(kFramePollMs);
  connect(&framePoll_, &QTimer::timeout, this, [this] { PollFrame(); });
  Relayout();
  if (style_ == kShowMaximized) setWindowState(Qt::WindowMaximized);
  else if (style_ == kShowMinNoActive) setWindowState(Qt::WindowMinimized);
}

LogWindow::~LogWindow() {
  // After a failed reload lines_ is null and there is no share to give back.
  if (lines_) scheduler_.ReleaseLogLines();
}

void LogWindow::Relayout() {
  geometry_.Layout(lineCount(), viewport()->width(), viewport()->height());
  SyncScrollBars();
}

void LogWindow::SyncScrollBars() {
  // Changing a range or value can call scrollContentsBy at once. Without the flag it would read
  // the horizontal bar while only the vertical one is up to date, and put that old value into
  // geometry_.
  syncing_ = true;
  verticalScrollBar()->setRange(0, geometry_.verticalMax());
  // A page is the number of whole text lines that fit: 300 pixels with 15 pixel lines give 20.
  verticalScrollBar()->setPageStep(std::max(1, viewport()->height() / std::max(1, fontMetrics().height())));
  verticalScrollBar()->setValue(geometry_.verticalPos());
  horizontalScrollBar()->setRange(0, geometry_.horizontalMax());
  horizontalScrollBar()->setPageStep(std::max(1, viewport()->width() / AverageCharWidth(fontMetrics())));
  horizontalScrollBar()->setValue(geometry_.horizontalPos());
  syncing_ = false;
}

void LogWindow::Place(const FrameMargins& frame) {
  // Before the window is framed the top margin can be 0; an assumed height then stands in for the
  // title bar that has to stay reachable.
  const int titleHeight = frame.top > 0 ? frame.top : kAssumedTitleBarHeight;
  // The corrected rectangle replaces meant_, so a second placement starts from it and not from the
  // saved one.
  meant_ = KeepTitleBarOnScreen(meant_, ScreenRects(), titleHeight);
  const WindowRect client = ClientRect(meant_, frame);
  setGeometry(client.left, client.top, std::max(1, client.right - client.left),
              std::max(1, client.bottom - client.top));
  placedIn_ = frame;
}

FrameMargins LogWindow::CurrentFrame() const {
  // QRect's right and bottom are the last pixel inside, but the same holds for both rectangles, so
  // the difference is exact: outer right 503 and inner right 499 give a margin of 4. All four are
  // 0 while there is no frame.
  const QRect outer = frameGeometry();
  const QRect inner = QWidget::geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

// The window manager frames the window after it is shown; only then is the
// frame's size known, and the client area is placed again for it, once, so
// that the rectangle written on closing is the one read on opening.
void LogWindow::PlaceOnceFramed() {
  // A maximized or minimized window does not stand in the rectangle meant, so only the normal
  // style is placed again.
  if (framed_ || !isVisible() || style_ != kShowNormal) return;
  const FrameMargins frame = CurrentFrame();
  // An unchanged frame leaves framed_ false, so polling goes on until the frame differs or the
  // polls run out.
  if (frame == placedIn_) return;
  framed_ = true;
  Place(frame);
}

void LogWindow::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  PlaceOnceFramed();
  // Where the frame comes a moment after the window shows, no event tells of it.
  if (!framed_ && !framePoll_.isActive()) {
    framePolls_ = 0;
    framePoll_.start();
  }
}

void LogWindow::PollFrame() {
  PlaceOnceFramed();
  if (framed_ || ++framePolls_ >= kFramePolls) framePoll_.stop();
}

void LogWindow::RefreshIfChanged() {
  // If someone else still holds the lines, the changed flag stays set and a later paint can try
  // again.
  if (!scheduler_.logChanged() || scheduler_.logLineUsers() != 1) return;
  scheduler_.ReleaseLogLines();
  // If this fails lines_ is null, lineCount() is 0 and paintEvent draws nothing.
  lines_ = scheduler_.LoadLogLines();
  scheduler_.ClearLogChanged();
  // Relayout is not used here because ShowNewest has to come between the layout, which it needs,
  // and the bars, which must show its result.
  geometry_.Layout(lineCount(), viewport()->width(), viewport()->height());
  geometry_.ShowNewest();
  SyncScrollBars();
}

void LogWindow::paintEvent(QPaintEvent* event) {
  // Must come before lines_ and geometry_ are read, since it can replace the lines and move the
  // view.
  RefreshIfChanged();
  if (!lines_) return;
  QPainter painter(viewport());
  painter.setPen(viewport()->palette().color(QPalette::Text));
  const QRect area = event->rect();
  int first = geometry_.FirstLineIn(area.top());
  // The minimum keeps k a valid index into the lines even when the painted area reaches below the
  // last one.
  int last = std::min(lineCount() - 1, geometry_.LastLineIn(area.bottom() + 1));
  for (int k = first; k <= last; ++k)
    DrawTabbedLine(painter, geometry_.LineX(), geometry_.LineY(k), (*lines_)[static_cast<std::size_t>(k)],
                   AverageCharWidth(fontMetrics()));
}

void LogWindow::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Relayout();
}

void LogWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // The states are flags and can be set together; a window minimized while maximized counts as
    // minimized.
    if (windowState() & Qt::WindowMinimized) style_ = kShowMinNoActive;
    else if (windowState() & Qt::WindowMaximized) style_ = kShowMaximized;
    else style_ = kShowNormal;
  }
  QAbstractScrollArea::changeEvent(event);
}

void LogWindow::scrollContentsBy(int, int) {
  if (syncing_) return;
  // The distances passed in are ignored: the bars count lines and characters, not pixels, so their
  // values are taken over and the whole viewport is redrawn.
  geometry_.ScrollVertical(ScrollAction::Thumb, verticalScrollBar()->value());
  geometry_.ScrollHorizontal(ScrollAction::Thumb, horizontalScrollBar()->value());
  viewport()->update();
}

void LogWindow::closeEvent(QCloseEvent* event) {
  Options& o = scheduler_.options();
  // A maximized or minimized window leaves the saved rectangle alone, so the last normal place is
  // kept; the style is written in every case.
  if (style_ == kShowNormal) {
    const QRect client = QWidget::geometry();
    // Closed before its frame came, it still stands where it was placed for.
    o.windowPos =
        WindowRectAround({client.left(), client.top(), client.left() + client.width(), client.top() + client.height()},
                         framed_ ? CurrentFrame() : placedIn_);
    scheduler_.CheckSaved(Options::WriteWindowPos(scheduler_.horloIni(), o.windowPos), "WindowPos");
  }
  o.logWindowStyle = style_;
  scheduler_.CheckSaved(Options::WriteNumber(scheduler_.horloIni(), "LogWindowStyle", style_), "LogWindowStyle");
  QAbstractScrollArea::closeEvent(event);
}

}  // namespace corvane::scheduler
