// The two wizard dialogs: New Document (156), shown when Open meets a
// document that does not exist, and Select Wizard (157), for the Wizards
// command. Both list the wizards registered for a document type, sorted, and
// show the selected one's description; both hold the two registry keys open
// while they are shown.
#pragma once

#include <string>

#include "browser/document_actions.h"
#include "browser/wizard_catalog.h"
#include "ui/dialog.h"

namespace corvane::browser {

class CWizardListDlg : public ui::CDialog {
 public:
  // True when the dialog closed itself at once: no wizards for the type.
  bool noWizards() const { return noWizards_; }
  // The chosen wizard's command line, as read when it was selected.
  const std::string& commandLine() const { return catalog_.commandLine(); }

 protected:
  CWizardListDlg(const resources::DialogTemplate& dialog, const reg::RegKey& toolKey, std::string documentType,
                 QWidget* parent);
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void ReadSelected();

  const reg::RegKey& toolKey_;
  std::string documentType_;
  WizardCatalog catalog_;
  bool noWizards_ = false;
};

class CNewDocumentDlg : public CWizardListDlg {
 public:
  CNewDocumentDlg(const reg::RegKey& toolKey, std::string documentType, QWidget* parent = nullptr);
  // After the dialog ended: what OpenRow does next.
  NewDocumentAnswer Answer() const;

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;

 private:
  void EnableWizardChoice(bool enable);
};

class CSelectWizardDlg : public CWizardListDlg {
 public:
  CSelectWizardDlg(const reg::RegKey& toolKey, std::string documentType, QWidget* parent = nullptr);
  WizardAnswer Answer() const;
};

// The dialogs as OpenRow and the Wizards command ask for them, modal over `parent`.
class WindowDocumentDialogs : public DocumentDialogs {
 public:
  WindowDocumentDialogs(const reg::RegKey& toolKey, QWidget* parent) : toolKey_(toolKey), parent_(parent) {}
  NewDocumentAnswer ChooseNewDocument(std::string_view documentType) override;
  WizardAnswer ChooseWizard(std::string_view documentType) override;

 private:
  const reg::RegKey& toolKey_;
  QWidget* parent_;
};

}  // namespace corvane::browser
