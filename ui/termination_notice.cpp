#include "ui/termination_notice.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <array>

#include "platform/ending_signals.h"

namespace corvane::ui {

namespace {
// The end of the session, and Ctrl+C in the terminal that started the program.
constexpr std::array<int, 3> kSessionEndSignals = {SIGTERM, SIGHUP, SIGINT};
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  char byte = 1;
  // Only async-signal-safe work here: one byte to the main loop.
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}
}  // namespace

void EndModalLoopsAndMainLoop() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
  // Every loop of the thread returns, and one that starts later returns at
  // once, until the main loop has.
  QCoreApplication::exit(0);
}

TerminationNotice::TerminationNotice(std::function<void()> onTerminate) : onTerminate_(std::move(onTerminate)) {
  repeat_.setInterval(kRepeatMs);
  connect(&repeat_, &QTimer::timeout, this, &TerminationNotice::EndNow);
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) return;
  notifier_ = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    EndNow();
    // The main loop resets the end when it starts: a signal heard during
    // start-up, or by a loop of a box, is repeated until it has ended.
    repeat_.start();
  });
  CatchSignals(kSessionEndSignals, OnSignal, SA_RESTART);
}

void TerminationNotice::EndNow() {
  // The program's own way first (a walk stops, the window closes as the
  // user's close would); whatever still holds the program (a question, a
  // close refused while busy) gives way after it.
  if (onTerminate_) onTerminate_();
  EndModalLoopsAndMainLoop();
}

TerminationNotice::~TerminationNotice() {
  DefaultSignals(kSessionEndSignals);
  delete notifier_;
  for (int& fd : g_signalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace corvane::ui
