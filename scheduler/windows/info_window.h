// The info window ("FooBarII"): the time, the machine's uptime and the
// number of loaded tasks, repainted every ten seconds.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "scheduler/scheduler.h"

class QTimer;

namespace corvane::scheduler {

class InfoWindow : public QWidget {
 public:
  static constexpr char kClassName[] = "FooBarII";
  static constexpr int kRepaintTimer = 4;
  static constexpr int kRepaintMs = 10000;

  explicit InfoWindow(Scheduler& scheduler, QWidget* owner = nullptr);

  std::vector<std::string> Lines() const;
  bool timerRunning() const;

  // Milliseconds since the machine started; tests give their own.
  std::function<uint64_t()> uptime;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Scheduler& scheduler_;
  QTimer* timer_;
};

}  // namespace corvane::scheduler
