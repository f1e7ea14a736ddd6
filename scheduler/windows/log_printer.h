// Printing the log: page after page of its lines, with a Cancel dialog that
// keeps the program answering while the pages go out.
#pragma once

#include <QPrinter>
#include <functional>
#include <memory>
#include <string>

#include "scheduler/scheduler.h"

class QWidget;

namespace corvane::scheduler {

class PrintCancelDialog;

class LogPrinter {
 public:
  explicit LogPrinter(Scheduler& scheduler) : scheduler_(scheduler) {}

  // Prints on `printer`; the owner is disabled while the Cancel dialog shows.
  void Print(QPrinter& printer, QWidget* owner);

  // The printer WIN.INI's device names; the driver "PDF" writes a PDF file at
  // the port's path instead of printing.
  static std::unique_ptr<QPrinter> PrinterFor(const std::string& name, const std::string& driver,
                                              const std::string& port);

  // Runs between lines while printing; tests press Cancel from here.
  std::function<void(PrintCancelDialog&)> onProgress;
  int pagesPrinted() const { return pages_; }

 private:
  Scheduler& scheduler_;
  int pages_ = 0;
};

}  // namespace corvane::scheduler
