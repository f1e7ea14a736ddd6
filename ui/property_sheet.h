// Property sheets: a modal dialog of tabbed pages, each page built from a
// resources/ template like a dialog, with OK, Cancel and Help below.
//
//   class GeneralPage : public ui::CPropertyPage {
//    public:
//     GeneralPage() : CPropertyPage(*resources::FindDialog("lumetra", 134)) {}
//    protected:
//     bool OnInitDialog() override { Item(1007).SetText(label); return true; }  // first time shown
//     bool OnSetActive() override { return true; }                              // every time shown
//   };
//   GeneralPage general; ActivityPage activity;
//   ui::CPropertySheet sheet("Properties for /index.html", parent);
//   sheet.AddPage(&general);        // the sheet never owns its pages
//   sheet.AddPage(&activity);
//   sheet.SetActivePage(1);         // the page shown first
//   sheet.Button(ui::kIdHelp).Enable();
//   int result = sheet.DoModal();   // IDOK or IDCANCEL
//
// A page is built, and its OnInitDialog runs, only when it is first shown,
// so pages never shown cost nothing. CancelToClose() marks changes that can
// no longer be undone: OK reads "Close", Cancel is disabled, and Esc or
// closing the window then closes as OK does. The caption of a page's tab is
// its template's caption. Without showing it: sheet.Create(), then drive the
// pages by id and the buttons with sheet.Button(IDOK).Click().
#pragma once

#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"
#include "resources/dialog_template.h"
#include "resources/standard_ids.h"
#include "ui/control_set.h"
#include "ui/dialog_units.h"
#include "ui/dlg_item.h"

class QPushButton;
class QTabWidget;

namespace corvane::ui {

// The sheet's Help button and command (the platform's ID_HELP).
inline constexpr int kIdHelp = resources::kIdHelp;

class CPropertySheet;

class CPropertyPage : public QWidget {
 public:
  explicit CPropertyPage(const resources::DialogTemplate& page);
  ~CPropertyPage() override;

  DlgItem Item(int id) const;
  void CheckRadioButton(int first, int last, int id);
  int CheckedRadioButton(int first, int last) const;
  bool IsCreated() const { return created_; }
  std::string Caption() const { return std::string(tmpl_.caption); }
  const resources::DialogTemplate& PageTemplate() const { return tmpl_; }
  CPropertySheet* Sheet() const { return sheet_; }
  // Shorthand for Sheet()->CancelToClose().
  void CancelToClose();
  const DialogUnits& units() const { return units_; }

  // Builds the controls and runs OnInitDialog, once (the sheet calls it on
  // first showing the page).
  void Create();

 protected:
  friend class CPropertySheet;
  virtual bool OnInitDialog() { return true; }
  virtual bool OnSetActive() { return true; }
  // Answer false to keep the page in front (its data is not acceptable).
  virtual bool OnKillActive() { return true; }
  virtual void OnOK() {}
  virtual void OnCancel() {}
  virtual void OnCommand(int /*id*/, Notify /*code*/) {}

 private:
  const resources::DialogTemplate& tmpl_;
  DialogUnits units_;
  detail::ControlSet controls_;
  CPropertySheet* sheet_ = nullptr;
  bool created_ = false;
};

class CPropertySheet : public QDialog {
 public:
  explicit CPropertySheet(std::string_view caption, QWidget* parent = nullptr);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  // Before Create: the page shown first; after: brings the page to the front.
  bool SetActivePage(int index);
  int GetActiveIndex() const;
  CPropertyPage* GetActivePage() const { return GetPage(GetActiveIndex()); }

  // Builds the tabs and buttons and shows the start page; once.
  void Create();
  int DoModal();
  void EndDialog(int result);
  bool IsEnded() const { return ended_; }
  int Result() const { return result_; }

  // IDOK, IDCANCEL or kIdHelp, as a handle that can be clicked, enabled, read.
  DlgItem Button(int id);
  void CancelToClose();
  bool IsCancelToClose() const { return cancelToClose_; }
  void SendCommand(int id);

 protected:
  virtual void OnInitDialog() {}
  // Default: IDOK -> every built page's OnOK, then EndDialog(IDOK); IDCANCEL
  // likewise with OnCancel; kIdHelp -> OnHelp.
  virtual void OnCommand(int id);
  virtual void OnHelp() {}

  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class CPropertyPage;
  void PageChanged(int index);
  void ForgetPage(CPropertyPage* page);

  std::vector<CPropertyPage*> pages_;
  QTabWidget* tabs_ = nullptr;
  DialogUnits units_;
  detail::ControlSet buttons_;
  int startPage_ = 0;
  int shownPage_ = -1;
  bool created_ = false;
  bool ended_ = false;
  bool cancelToClose_ = false;
  bool switching_ = false;
  int result_ = 0;
};

}  // namespace corvane::ui
