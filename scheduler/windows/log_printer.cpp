/*
 * Loads the log's lines, draws them page by page through one QPainter and releases them at the
 * end. The Cancel dialog is shown without blocking, and the loop handles waiting events after each
 * line, so a press of Cancel can set the flag that the loop tests. A failure to begin, to start a
 * page or to finish goes into one flag and is reported once.
 */
#include "scheduler/windows/log_printer.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "platform/ascii_case.h"
#include "scheduler/print_plan.h"
#include "scheduler/profile.h"
#include "scheduler/windows/print_cancel_dialog.h"
#include "scheduler/windows/tabbed_text.h"

namespace corvane::scheduler {

std::unique_ptr<QPrinter> LogPrinter::PrinterFor(const std::string& name, const std::string& driver,
                                                 const std::string& port) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (EqualsNoCase(driver, "PDF")) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(port));
  } else {
    printer->setPrinterName(QString::fromStdString(name));
  }
  return printer;
}

void LogPrinter::Print(QPrinter& printer, QWidget* owner) {
  pages_ = 0;
  auto lines = scheduler_.LoadLogLines();
  // Must come before the owner is disabled: this return has nothing to release or enable again.
  if (!lines) return;

  const std::string path = scheduler_.LogFilePath();
  printer.setDocName(QString::fromStdString(HorloTitleWith(scheduler_.options().logFileName)));
  if (owner) owner->setEnabled(false);
  PrintCancelDialog cancel(path, owner);
  cancel.Create();
  cancel.show();

  bool error = false;
  QPainter painter;
  // Both generations of the old printing calls come down to one painter here.
  if (!painter.begin(&printer)) {
    error = true;
  } else {
    QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = metrics.height() + metrics.leading();
    const int perPage = LinesPerPage(printer.pageLayout().paintRectPixels(printer.resolution()).height(), lineHeight);
    std::size_t next = 0;
    while (next < lines->size() && !cancel.cancelled() && !error) {
      // The painter begins on the first page already, so newPage is called from the second on;
      // otherwise a blank page would come first.
      if (pages_ > 0 && !printer.newPage()) {
        error = true;
        break;
      }
      // next runs on across the pages while i starts again at the top: at 60 lines a page, 130
      // lines make pages of 60, 60 and 10.
      for (int i = 0; i < perPage && next < lines->size() && !cancel.cancelled(); ++i, ++next) {
        DrawTabbedLine(painter, 0, PrintedLineTop(i, lineHeight), (*lines)[next], metrics.averageCharWidth());
        // The abort procedure: waiting messages go to their windows.
        QApplication::processEvents();
        if (onProgress) onProgress(cancel);
      }
      ++pages_;
    }
    if (!painter.end()) error = true;
  }
  // Cancel has already enabled the owner and ended the dialog, so this is left for a printing that
  // finished or failed.
  if (!cancel.cancelled()) {
    if (owner) owner->setEnabled(true);
    cancel.EndDialog(IDOK);
  }
  cancel.hide();
  if (error) scheduler_.ReportProblem("Error printing log file.", ProblemKind::Warning);
  // Gives up this printing's use of the lines; an open log window reloads only while it is their
  // one user.
  scheduler_.ReleaseLogLines();
  scheduler_.Log("Log file `" + path + "' printed.");
}

}  // namespace corvane::scheduler
