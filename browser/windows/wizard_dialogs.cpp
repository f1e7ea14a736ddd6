/*
 * Runs the two modal wizard dialogs and turns the way each one ended into an answer for the
 * caller. The base dialog fills its list from the catalog when it initialises, reads a wizard
 * whenever the selection changes, and closes the catalog as it ends. The command line last read
 * stays in the catalog after that close, which is why Answer can be called once DoModal has
 * returned.
 */
#include "browser/windows/wizard_dialogs.h"

#include "resources/lumetra_resources.h"
#include "resources/lumetra_wizard_dialogs.h"
#include "ui/help.h"

namespace corvane::browser {

namespace lm = resources::lumetra;

namespace {

constexpr std::string_view kWizardHelpKeyword = "Wizards";

}  // namespace

// Keeps only a reference to the tool key, so the key must outlive the dialog. No wizard key is
// opened before OnInitDialog.
CWizardListDlg::CWizardListDlg(const resources::DialogTemplate& dialog, const reg::RegKey& toolKey,
                               std::string documentType, QWidget* parent)
    : CDialog(dialog, parent), toolKey_(toolKey), documentType_(std::move(documentType)) {}

bool CWizardListDlg::OnInitDialog() {
  if (!catalog_.Open(toolKey_, documentType_)) {
    // This flag tells the early end apart from the user's own cancel, which gives IDCANCEL as
    // well.
    noWizards_ = true;
    EndDialog(IDCANCEL);
    return true;
  }
  ui::DlgItem list = Item(lm::kIdWizardList);
  for (const std::string& name : catalog_.Names()) list.AddString(name);
  list.SetCurSel(0);
  // Reads the first wizard at once, so that OK pressed without touching the list still has a
  // command line to return.
  ReadSelected();
  return true;
}

void CWizardListDlg::ReadSelected() {
  ui::DlgItem list = Item(lm::kIdWizardList);
  if (list.CurSel() == ui::kLbErr) return;
  catalog_.Read(list.GetText(list.CurSel()));
  Item(lm::kIdDescriptionText).SetText(catalog_.description());
}

void CWizardListDlg::OnCommand(int id, ui::Notify code) {
  if (id == lm::kIdWizardList && code == ui::Notify::SelChange) {
    ReadSelected();
  } else if (id == lm::kIdWizardList && code == ui::Notify::DoubleClicked) {
    // The read has to come before OnOK, which closes the catalog; after that Read does nothing.
    ReadSelected();
    OnOK();
  } else if (id == resources::kIdHelp && code == ui::Notify::Clicked) {
    ui::ShowHelp(lm::kProgram, kWizardHelpKeyword, [](const std::string& text) {
      MessageBox(text, "Corvane Lumetra", MbIcon::Exclamation, MbButtons::Ok);
    });
  } else {
    CDialog::OnCommand(id, code);
  }
}

void CWizardListDlg::OnOK() {
  catalog_.Close();
  EndDialog(IDOK);
}

void CWizardListDlg::OnCancel() {
  catalog_.Close();
  EndDialog(IDCANCEL);
}

CNewDocumentDlg::CNewDocumentDlg(const reg::RegKey& toolKey, std::string documentType, QWidget* parent)
    : CWizardListDlg(lm::NewDocumentTemplate(), toolKey, std::move(documentType), parent) {}

bool CNewDocumentDlg::OnInitDialog() {
  // The base class fills the list while it is disabled, so a switch to the wizard choice finds the
  // first wizard already selected and described.
  CheckRadioButton(lm::kIdAskEditor, lm::kIdUseWizard, lm::kIdAskEditor);
  EnableWizardChoice(false);
  return CWizardListDlg::OnInitDialog();
}

void CNewDocumentDlg::EnableWizardChoice(bool enable) {
  for (int id : {lm::kIdWizardLabel, lm::kIdWizardList, lm::kIdDescriptionGroup, lm::kIdDescriptionText})
    Item(id).Enable(enable);
}

void CNewDocumentDlg::OnCommand(int id, ui::Notify code) {
  if ((id == lm::kIdAskEditor || id == lm::kIdUseWizard) && code == ui::Notify::Clicked) {
    EnableWizardChoice(id == lm::kIdUseWizard);
    return;
  }
  CWizardListDlg::OnCommand(id, code);
}

// The order of the tests matters: a dialog that found no wizards also ends with IDCANCEL and would
// otherwise be answered as Cancelled. The command line is handed over only for the wizard choice,
// although the first wizard is read even when the choice stays on the editor.
NewDocumentAnswer CNewDocumentDlg::Answer() const {
  if (noWizards()) return {NewDocumentAnswer::NoWizards, ""};
  if (Result() != IDOK) return {NewDocumentAnswer::Cancelled, ""};
  if (CheckedRadioButton(lm::kIdAskEditor, lm::kIdUseWizard) == lm::kIdUseWizard)
    return {NewDocumentAnswer::UseWizard, commandLine()};
  return {NewDocumentAnswer::AskEditor, ""};
}

CSelectWizardDlg::CSelectWizardDlg(const reg::RegKey& toolKey, std::string documentType, QWidget* parent)
    : CWizardListDlg(lm::SelectWizardTemplate(), toolKey, std::move(documentType), parent) {}

WizardAnswer CSelectWizardDlg::Answer() const {
  if (noWizards()) return {WizardAnswer::NoWizards, ""};
  if (Result() != IDOK) return {WizardAnswer::Cancelled, ""};
  return {WizardAnswer::Chosen, commandLine()};
}

NewDocumentAnswer WindowDocumentDialogs::ChooseNewDocument(std::string_view documentType) {
  CNewDocumentDlg dialog(toolKey_, std::string(documentType), parent_);
  dialog.DoModal();
  return dialog.Answer();
}

WizardAnswer WindowDocumentDialogs::ChooseWizard(std::string_view documentType) {
  CSelectWizardDlg dialog(toolKey_, std::string(documentType), parent_);
  dialog.DoModal();
  return dialog.Answer();
}

}  // namespace corvane::browser
