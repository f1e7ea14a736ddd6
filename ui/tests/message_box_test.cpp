/*
 * Checks the sinks that MessageBox passes its requests to: one that records them, one that prints
 * to stderr and one that runs a real Qt box. The first two are installed for a scope with
 * ScopedMessageSink, after which a plain MessageBox call reaches them and returns their answer.
 * The Qt box is first built and inspected without being run. Then the Qt sink's Show is called
 * directly from a worker thread while the main thread keeps dispatching events, which it must do
 * for the box to be shown and answered.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/testsupport/test_support.h"
#include "ui/message_box_qt.h"
#include "ui/tests/ui_test_app.h"

namespace corvane::ui {
namespace {

TEST(RecordingMessageSink, RecordsBoxesAndAnswersFromItsQueue) {
  RecordingMessageSink sink;
  ScopedMessageSink use(sink);
  sink.QueueAnswer(IDYES);
  EXPECT_EQ(MessageBox("Delete the task?", "Horlo", MbIcon::Question, MbButtons::YesNo), IDYES);
  // With the queue empty the box gets the answer that does nothing.
  EXPECT_EQ(MessageBox("Overwrite?", "Confirmation", MbIcon::Question, MbButtons::OkCancel), IDCANCEL);

  const std::vector<MessageBoxRequest> boxes = sink.Boxes();
  // Asserted, not just expected, because the indexing below would run past the end with fewer
  // boxes.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Horlo");
  EXPECT_EQ(boxes[0].text, "Delete the task?");
  EXPECT_EQ(boxes[0].icon, MbIcon::Question);
  EXPECT_EQ(boxes[0].buttons, MbButtons::YesNo);
  EXPECT_EQ(sink.Last().caption, "Confirmation");
}

// The queued answer is matched against the buttons of the box that takes it, so a caller never
// gets IDYES from a box with only OK and Cancel.
TEST(RecordingMessageSink, AnswerTheBoxCannotGiveBecomesItsNegativeAnswer) {
  RecordingMessageSink sink;
  ScopedMessageSink use(sink);
  sink.QueueAnswer(IDYES);  // an OK/Cancel box has no Yes
  EXPECT_EQ(MessageBox("t", "c", MbIcon::Question, MbButtons::OkCancel), IDCANCEL);
}

TEST(MessageSinks, ScopedSinkRestoresThePreviousOne) {
  MessageSink* before = CurrentMessageSink();
  {
    // The sink is declared before the scope object, so it is destroyed after it: the previous sink
    // is current again before this one goes away.
    RecordingMessageSink sink;
    ScopedMessageSink use(sink);
    EXPECT_EQ(CurrentMessageSink(), &sink);
  }
  EXPECT_EQ(CurrentMessageSink(), before);
}

TEST(ConsoleMessageSink, PrintsCaptionAndTextAndNeverConsentsUnlessTold) {
  struct Case {
    MbButtons buttons;
    // Handed to the sink's constructor; nullopt leaves the sink to pick the negative answer
    // itself.
    std::optional<int> fixed;
    int expected;
  };
  // Without a fixed answer, Cancel wins over No where a box has both: YesNo gives IDNO, but
  // YesNoCancel gives IDCANCEL. A box with OK alone can only give IDOK.
  const Case cases[] = {
      {MbButtons::Ok, std::nullopt, IDOK},
      {MbButtons::OkCancel, std::nullopt, IDCANCEL},
      {MbButtons::YesNo, std::nullopt, IDNO},
      {MbButtons::YesNoCancel, std::nullopt, IDCANCEL},
      {MbButtons::RetryCancel, std::nullopt, IDCANCEL},
      {MbButtons::YesNo, IDYES, IDYES},
      {MbButtons::OkCancel, IDYES, IDCANCEL},  // a fixed answer the box lacks
  };
  for (const Case& c : cases) {
    ConsoleMessageSink sink(c.fixed);
    ScopedMessageSink use(sink);
    ::testing::internal::CaptureStderr();
    const int answer =
        MessageBox("No remote server registry supplied for -r switch", "Fatal Error", MbIcon::Stop, c.buttons);
    // Ends this pass's capture; googletest allows one stderr capture at a time, so the next pass
    // could not start its own otherwise.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.expected) << static_cast<int>(c.buttons);
    EXPECT_EQ(printed, "Fatal Error: No remote server registry supplied for -r switch\n");
  }
}

// The Qt sink's boxes, built without running them.
using QtMessageBoxTest = ui::testing::QtTest;

TEST_F(QtMessageBoxTest, BoxHasTheIconButtonsAndTexts) {
  struct Case {
    MbIcon icon;
    MbButtons buttons;
    QMessageBox::Icon qtIcon;
    QMessageBox::StandardButtons qtButtons;
    // The first, affirmative button in each case below, unlike the negative answer the console
    // sink falls back to.
    QMessageBox::StandardButton defaultButton;
  };
  const Case cases[] = {
      {MbIcon::Stop, MbButtons::Ok, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
      {MbIcon::Question, MbButtons::YesNo, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},
      {MbIcon::Information, MbButtons::OkCancel, QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Ok},
      {MbIcon::Exclamation, MbButtons::RetryCancel, QMessageBox::Warning, QMessageBox::Retry | QMessageBox::Cancel,
       QMessageBox::Retry},
      {MbIcon::None, MbButtons::YesNoCancel, QMessageBox::NoIcon,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes},
  };
  for (const Case& c : cases) {
    // The request takes the text first and the caption second. With no parent widget to delete the
    // box, the unique_ptr owns it.
    std::unique_ptr<QMessageBox> box(ui::BuildMessageBox({"Bogus task.", "Horlo", c.icon, c.buttons}, nullptr));
    EXPECT_EQ(box->icon(), c.qtIcon);
    // Compares the whole set, so a button too many fails as well as a missing one.
    EXPECT_EQ(box->standardButtons(), c.qtButtons);
    EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
    EXPECT_EQ(box->windowTitle(), "Horlo");
    EXPECT_EQ(box->text(), "Bogus task.");
    // A caption and a system menu with Close; nothing to minimise or maximise.
    const Qt::WindowFlags flags = box->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  }
  // A picture to look at: build/ui-screenshots/message_box.png
  const std::filesystem::path folder = corvane::testing::BuildDir() / "ui-screenshots";
  // Saving does not create folders, so the folder has to exist first; one that is already there is
  // no error.
  std::filesystem::create_directories(folder);
  std::unique_ptr<QMessageBox> box(ui::BuildMessageBox(
      {"No remote server registry supplied for -r switch", "Fatal Error", MbIcon::Stop, MbButtons::Ok}, nullptr));
  // show() returns at once, where exec() would wait for somebody to press OK.
  box->show();
  EXPECT_TRUE(box->grab().save(QString::fromStdString((folder / "message_box.png").string())));
}

// The real box, run modally and answered by a "user" timer; asked from a
// worker thread, it is shown by the main thread.
TEST_F(QtMessageBoxTest, AnswersWithTheButtonClickedEvenFromAnotherThread) {
  ui::QtMessageSink sink;
  QTimer user;
  QString shownOnThread;
  QObject::connect(&user, &QTimer::timeout, [&] {
    // Null until the box is up, so the timer's early ticks do nothing and a later one finds the
    // box to click.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shownOnThread = QThread::currentThread() == qApp->thread() ? "main" : "other";
    box->button(QMessageBox::No)->click();
  });
  user.start(5);

  // Zero means no answer yet. It is atomic because the worker writes it while this thread polls
  // it.
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = sink.Show({"Delete the task?", "Horlo", MbIcon::Question, MbButtons::YesNo}); });
  // At most 400 waits of 5 ms, about two seconds. qWait dispatches this thread's events, which the
  // box and the user timer both need; joining the worker here instead would leave each thread
  // waiting for the other.
  for (int i = 0; i < 400 && answer == 0; ++i) QTest::qWait(5);
  if (answer == 0) {
    worker.detach();  // never answered: fail rather than hang
    FAIL() << "the box was not shown";
  }
  worker.join();
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(shownOnThread, "main");
}

}  // namespace
}  // namespace corvane::ui
