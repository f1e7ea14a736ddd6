// The dialog base class: a QDialog built from a resources/ template, driven by
// control ids the way the dialogs were written.
//
//   class IndexDialog : public ui::CDialog {
//    public:
//     explicit IndexDialog(QWidget* parent = nullptr)
//         : CDialog(*resources::FindDialog("sorvik", 102), parent) {}
//    protected:
//     bool OnInitDialog() override { Item(1000).AddString("/"); return true; }
//     void OnCommand(int id, ui::Notify code) override {
//       if (id == 1003 || (id == 1000 && code == ui::Notify::DoubleClicked)) MoveRight();
//       else CDialog::OnCommand(id, code);  // IDOK -> OnOK, IDCANCEL -> OnCancel
//     }
//   };
//   int result = IndexDialog().DoModal();  // the value given to EndDialog
//
// Without showing it (tests, or logic run before the window appears):
//   IndexDialog d; d.Create();            // controls built, OnInitDialog run once
//   d.Item(1003).Click();                 // goes through OnCommand
//   d.IsEnded(), d.Result()
//
// Modeless: d.Create(); d.show(); and EndDialog hides it.
//
// The keyboard works as on the platform: Enter goes to a focused push button,
// else the default push button, else sends IDOK; Esc and closing the window
// send IDCANCEL (nothing happens while the dialog's IDCANCEL button is
// disabled). Messages from MessageBox are owned by the active dialog. Timers
// by id call OnTimer. Classes derived from CDialog need no Q_OBJECT.
#pragma once

#include <QDialog>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/message_box.h"
#include "resources/dialog_template.h"
#include "ui/control_set.h"
#include "ui/dialog_units.h"
#include "ui/dlg_item.h"

class QTimer;

namespace corvane::ui {

class CDialog : public QDialog {
 public:
  explicit CDialog(const resources::DialogTemplate& dialog, QWidget* parent = nullptr);
  ~CDialog() override;

  // Builds the controls and runs OnInitDialog, once; later calls do nothing.
  void Create();
  // Create(), centre (kCentered), run modally; answers the EndDialog value.
  // A dialog ended during OnInitDialog answers at once without showing.
  int DoModal();
  void EndDialog(int result);
  bool IsEnded() const { return ended_; }
  int Result() const { return result_; }

  DlgItem Item(int id) const;
  // Sends a command as a control would (menus, tests): runs OnCommand.
  void SendCommand(int id, Notify code = Notify::Clicked);

  // Checks `id` and clears the other radio buttons from `first` to `last`.
  void CheckRadioButton(int first, int last, int id);
  // The checked radio button's id among first..last, or 0.
  int CheckedRadioButton(int first, int last) const;
  // Focus to a control, selecting an edit's text.
  void GotoDlgCtrl(int id);
  void CenterWindow();

  void SetTimer(int timerId, int milliseconds);
  void KillTimer(int timerId);
  bool HasTimer(int timerId) const;

  const resources::DialogTemplate& dialogTemplate() const { return tmpl_; }
  const DialogUnits& units() const { return units_; }

 protected:
  // Answer true to put the focus on the first tab stop, false when it set the focus itself.
  virtual bool OnInitDialog() { return true; }
  // Default: IDOK (Clicked) -> OnOK, IDCANCEL (Clicked) -> OnCancel.
  virtual void OnCommand(int id, Notify code);
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  virtual void OnTimer(int /*timerId*/) {}

  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  const resources::DialogTemplate& tmpl_;
  DialogUnits units_;
  detail::ControlSet controls_;
  std::map<int, QTimer*> timers_;
  bool created_ = false;
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace corvane::ui
