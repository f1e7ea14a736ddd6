// A session-end signal ends a windowed program at any moment: with a box
// open over a window whose close is refused while busy, and before the main
// loop has started. It owns its QApplication's main loop, so it has a test
// program of its own.
#include "ui/termination_notice.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

#include "platform/message_box.h"
#include "ui/message_box_qt.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::ui {
namespace {

// No case may take longer than this before its main loop has ended.
constexpr int kBoundMs = 10000;

class TerminationNoticeTest : public testing::QtTest {
 protected:
  // Runs the main loop with a bound: false when it had to be ended by it.
  static bool RunMainLoopBounded() {
    bool timedOut = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
      timedOut = true;
      for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
      QCoreApplication::exit(1);
    });
    bound.start(kBoundMs);
    const int status = QApplication::exec();
    return !timedOut && status == 0;
  }

  // Calls `then` once a box is open, polling on the loop the box runs.
  static void WhenABoxIsOpen(std::function<void()> then) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, then] {
      if (!QApplication::activeModalWidget()) return;
      poll->stop();
      poll->deleteLater();
      then();
    });
    poll->start(5);
  }

  QtMessageSink boxes_;
  ScopedMessageSink useBoxes_{boxes_};
};

TEST_F(TerminationNoticeTest, ASignalWhileAQuestionIsOpenOverABusyProgramEndsIt) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    bool busy = true;  // as Lumetra's window refuses to close while a row expands
    int requests = 0;
    std::optional<int> answer;
    std::optional<int> later;
    TerminationNotice notice([&] {
      ++requests;
      if (busy) return;  // refused, as a busy window's close is
    });
    QTimer::singleShot(0, [&] {
      // The question of a fetch under way, and the work after it.
      answer = MessageBox("Perhaps you are disconnected from the Net.  Give up looking?", "DNS Problem",
                          MbIcon::Question, MbButtons::YesNo);
      later = MessageBox("Another question", "Lumetra", MbIcon::Question, MbButtons::YesNo);
      busy = false;
    });
    WhenABoxIsOpen([signalNumber] { ::raise(signalNumber); });
    EXPECT_TRUE(RunMainLoopBounded()) << "the program did not end";
    EXPECT_EQ(answer, std::optional<int>(IDNO)) << "the question gave way with its negative answer";
    EXPECT_EQ(later, std::optional<int>(IDNO)) << "a box after the signal does not wait for an answer";
    EXPECT_GE(requests, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST_F(TerminationNoticeTest, ASignalBeforeTheMainLoopStartsEndsItOnceItRuns) {
  int requests = 0;
  TerminationNotice notice([&] { ++requests; });
  ::raise(SIGTERM);
  // Start-up work dispatches events (a first tree being built) and hears it.
  QElapsedTimer waited;
  waited.start();
  while (requests == 0 && waited.elapsed() < kBoundMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_EQ(requests, 1);
  EXPECT_TRUE(RunMainLoopBounded()) << "the main loop, started after the signal, did not end";
}

}  // namespace
}  // namespace corvane::ui
