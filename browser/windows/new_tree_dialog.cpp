#include "browser/windows/new_tree_dialog.h"

#include "resources/dialog_template.h"
#include "resources/lumetra_resources.h"

namespace corvane::browser {

namespace lm = resources::lumetra;

CNewTreeDlg::CNewTreeDlg(std::string& text, QWidget* parent)
    : CDialog(*resources::FindDialog(lm::kProgram, lm::kNewTreeDialogId), parent), text_(text) {}

bool CNewTreeDlg::OnInitDialog() {
  Item(lm::kIdNewTreeUrl).SetText(text_);
  // The whole text selected and in view, ready to be typed over.
  GotoDlgCtrl(lm::kIdNewTreeUrl);
  return false;
}

void CNewTreeDlg::OnOK() {
  std::string text = Item(lm::kIdNewTreeUrl).Text();
  if (text.size() > lm::kNewTreeTextChars) text.resize(lm::kNewTreeTextChars);
  text_ = std::move(text);
  EndDialog(IDOK);
}

}  // namespace corvane::browser
