#include "ui/message_box_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace corvane::ui {

namespace {

QMessageBox::Icon IconOf(MbIcon icon) {
  switch (icon) {
    case MbIcon::Stop: return QMessageBox::Critical;
    case MbIcon::Question: return QMessageBox::Question;
    case MbIcon::Information: return QMessageBox::Information;
    case MbIcon::Exclamation: return QMessageBox::Warning;
    case MbIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ButtonOf(int answer) {
  switch (answer) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    case IDRETRY: return QMessageBox::Retry;
    case IDABORT: return QMessageBox::Abort;
    case IDIGNORE: return QMessageBox::Ignore;
  }
  return QMessageBox::NoButton;
}

}  // namespace

QMessageBox* BuildMessageBox(const MessageBoxRequest& request, QWidget* owner) {
  auto* box = new QMessageBox(IconOf(request.icon), QString::fromStdString(request.caption),
                              QString::fromStdString(request.text), QMessageBox::NoButton, owner);
  box->setTextFormat(Qt::PlainText);
  // A caption and a system menu with Close: a box of fixed size has nothing to
  // minimise or maximise.
  box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint);
  const std::vector<int> answers = AnswersOf(request.buttons);
  for (int answer : answers) box->addButton(ButtonOf(answer));
  // The first button is the default, as on the platform; Esc gives the
  // negative answer only where the box has Cancel (or is a lone OK).
  box->setDefaultButton(ButtonOf(answers.front()));
  const int negative = NegativeAnswer(request.buttons);
  if (negative == IDCANCEL || request.buttons == MbButtons::Ok) box->setEscapeButton(ButtonOf(negative));
  return box;
}

int QtMessageSink::Show(const MessageBoxRequest& request) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app)) return ConsoleMessageSink().Show(request);
  if (QThread::currentThread() != app->thread()) {
    // Windows live on the main thread: ask there and wait for the answer.
    int answer = NegativeAnswer(request.buttons);
    QMetaObject::invokeMethod(
        app, [this, &request, &answer] { answer = Show(request); }, Qt::BlockingQueuedConnection);
    return answer;
  }
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  QMessageBox* box = BuildMessageBox(request, owner);
  const auto clicked = static_cast<QMessageBox::StandardButton>(box->exec());
  delete box;
  for (int answer : AnswersOf(request.buttons))
    if (ButtonOf(answer) == clicked) return answer;
  return NegativeAnswer(request.buttons);
}

}  // namespace corvane::ui
