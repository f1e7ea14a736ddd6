// Dialog 130, "Choose Local HREF": pick a folder the server publishes and a
// file in it (or type a name) to make an HREF.
#pragma once

#include <string>

#include "platform/registry.h"
#include "ui/dialog.h"

namespace corvane::whatsnew {

class ChooseHrefDialog : public ui::CDialog {
 public:
  // `root`: HKEY_LOCAL_MACHINE of the chosen machine; it must outlive the dialog.
  explicit ChooseHrefDialog(const reg::RegKey& root, QWidget* parent = nullptr);

  // The chosen HREF, once the dialog ended with OK.
  const std::string& Href() const { return href_; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;
  void OnOK() override;

 private:
  void ShowFilesOfSelectedFolder();

  const reg::RegKey& root_;
  std::string href_;
};

}  // namespace corvane::whatsnew
