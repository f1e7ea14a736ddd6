// The log window ("FooBar"): the log's lines, oldest first when it opens,
// the newest after every change, scrolled by lines and by characters.
#pragma once

#include <QAbstractScrollArea>
#include <memory>
#include <string>
#include <vector>

#include "scheduler/log_view.h"
#include "scheduler/scheduler.h"

namespace corvane::horlo {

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
  void closeEvent(QCloseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  LogWindow(Scheduler& scheduler, std::shared_ptr<const std::vector<std::string>> lines, QWidget* owner);
  void Relayout();
  void SyncScrollBars();

  Scheduler& scheduler_;
  std::shared_ptr<const std::vector<std::string>> lines_;
  LogViewGeometry geometry_;
  int style_;
  bool syncing_ = false;
};

}  // namespace corvane::horlo
