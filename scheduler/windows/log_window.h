// The log window ("FooBar"): the log's lines, oldest first when it opens,
// the newest after every change, scrolled by lines and by characters.
#pragma once

#include <QAbstractScrollArea>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "scheduler/log_view.h"
#include "scheduler/scheduler.h"
#include "scheduler/window_placement.h"

namespace corvane::scheduler {

class LogWindow : public QAbstractScrollArea {
 public:
  static constexpr char kClassName[] = "FooBar";

  // Loads the lines first: nullptr (after the failure's report) when they
  // cannot be had, and then no window is made.
  static LogWindow* Open(Scheduler& scheduler, QWidget* owner = nullptr);
  ~LogWindow() override;

  const LogViewGeometry& geometry() const { return geometry_; }
  int style() const { return style_; }
  int lineCount() const { return lines_ ? static_cast<int>(lines_->size()) : 0; }
  // Reloads when the log changed and nobody else holds the lines (painting does this).
  void RefreshIfChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  LogWindow(Scheduler& scheduler, std::shared_ptr<const std::vector<std::string>> lines, QWidget* owner);
  void Relayout();
  void SyncScrollBars();
  // The client area for the window rectangle meant, inside the frame the
  // window manager draws (known only once it has framed the window).
  void Place(const FrameMargins& frame);
  FrameMargins CurrentFrame() const;
  void PlaceOnceFramed();
  void PollFrame();

  Scheduler& scheduler_;
  std::shared_ptr<const std::vector<std::string>> lines_;
  LogViewGeometry geometry_;
  int style_;
  bool syncing_ = false;
  WindowRect meant_;       // the rectangle WindowPos gave, frame included
  FrameMargins placedIn_;  // the frame it was placed for
  bool framed_ = false;    // placed for the window manager's own frame
  QTimer framePoll_;
  int framePolls_ = 0;
};

}  // namespace corvane::scheduler
