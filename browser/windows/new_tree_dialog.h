// The New Tree dialog (147): the URL of the next tree's root, offered with
// the last accepted text.
#pragma once

#include <string>

#include "ui/dialog.h"

namespace corvane::browser {

class CNewTreeDlg : public ui::CDialog {
 public:
  // Edits `text` (the program's New Tree text): it changes only on OK.
  explicit CNewTreeDlg(std::string& text, QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string& text_;
};

}  // namespace corvane::browser
