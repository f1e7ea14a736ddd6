/*
 * Runs a template-built dialog on top of QDialog: construction sets up only the window itself, and
 * Create() later builds the controls and runs OnInitDialog. Control notifications, Enter, Esc and
 * closing the window arrive at OnCommand, whose defaults lead through OnOK or OnCancel to
 * EndDialog. EndDialog records the outcome in ended_ and result_, which DoModal reads back once
 * exec() returns.
 */
#include "ui/dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "ui/controls_internal.h"

namespace corvane::ui {

// Keeps a reference to `dialog`, so the template must outlive the window. The controls wait for
// Create(), because a virtual OnInitDialog called from here would not reach the derived class.
CDialog::CDialog(const resources::DialogTemplate& dialog, QWidget* parent)
    : QDialog(parent),
      tmpl_(dialog),
      units_(DialogFont(dialog.fontName, dialog.pointSize)),
      controls_(this, dialog.program, units_) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (tmpl_.style & resources::kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (tmpl_.style & resources::kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  setWindowFlags(flags);
  setFont(DialogFont(dialog.fontName, dialog.pointSize));
  setWindowTitle(detail::ToQString(dialog.caption));
  setFixedSize(units_.ToPixels(dialog.cx, dialog.cy));
  setModal((tmpl_.style & resources::kModal) != 0);
}

CDialog::~CDialog() {
  // The derived dialog is gone already: focus changes while the window goes
  // away must reach no handler, and no control may outlive its record.
  controls_.Destroy();
}

void CDialog::Create() {
  if (created_) return;
  // Set before Build and OnInitDialog, so a nested Create() returns at once.
  created_ = true;
  controls_.Build(tmpl_.controls, [this](int id, Notify code) { OnCommand(id, code); });
  const bool defaultFocus = OnInitDialog();
  if (defaultFocus && !ended_) controls_.FocusFirstTabStop();
}

int CDialog::DoModal() {
  Create();
  if (ended_) return result_;
  if (tmpl_.style & resources::kCentered) CenterWindow();
  const int answer = exec();
  return ended_ ? result_ : answer;
}

void CDialog::EndDialog(int result) {
  // Recorded before done(), which ends exec(). Neither field is reset, so a later DoModal answers
  // this result without showing the window.
  ended_ = true;
  result_ = result;
  done(result);
}

DlgItem CDialog::Item(int id) const { return controls_.Item(id); }

void CDialog::SendCommand(int id, Notify code) { OnCommand(id, code); }

void CDialog::OnCommand(int id, Notify code) {
  if (code != Notify::Clicked) return;
  if (id == IDOK) OnOK();
  else if (id == IDCANCEL) OnCancel();
}

void CDialog::CheckRadioButton(int first, int last, int id) { controls_.CheckRadioButton(first, last, id); }

int CDialog::CheckedRadioButton(int first, int last) const { return controls_.CheckedRadioButton(first, last); }

void CDialog::GotoDlgCtrl(int id) { Item(id).SetFocus(); }

void CDialog::CenterWindow() {
  QRect area;
  if (QWidget* owner = parentWidget(); owner && owner->isVisible()) {
    area = owner->window()->frameGeometry();
  } else {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    area = screen->availableGeometry();
  }
  QRect frame = frameGeometry();
  frame.moveCenter(area.center());
  move(frame.topLeft());
}

void CDialog::SetTimer(int timerId, int milliseconds) {
  // A new id starts here as a null pointer; a known id keeps its timer and connection and only
  // restarts with the new interval.
  QTimer*& timer = timers_[timerId];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timerId] { OnTimer(timerId); });
  }
  timer->start(milliseconds);
}

void CDialog::KillTimer(int timerId) {
  auto it = timers_.find(timerId);
  if (it == timers_.end()) return;
  it->second->stop();
  // OnTimer may kill its own timer, so the object has to outlive the signal it is emitting.
  it->second->deleteLater();
  timers_.erase(it);
}

bool CDialog::HasTimer(int timerId) const { return timers_.count(timerId) != 0; }

void CDialog::reject() {
  // Closing or Esc is the Cancel button's command; a disabled Cancel refuses it.
  if (DlgItem cancel = Item(IDCANCEL); cancel.IsValid() && !cancel.IsEnabled()) {
    QApplication::beep();
    return;
  }
  SendCommand(IDCANCEL);
}

void CDialog::keyPressEvent(QKeyEvent* event) {
  // Enter is routed first, since QDialog would act on it itself; Esc goes on to QDialog, which
  // calls reject().
  if (detail::RouteEnterKey(
          this, event, [this](int id) { SendCommand(id); }, Item(IDOK)))
    return;
  QDialog::keyPressEvent(event);
}

}  // namespace corvane::ui
