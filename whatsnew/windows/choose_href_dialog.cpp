/*
 * Lists the published folders, shows the files of the selected one and joins both choices into an
 * HREF. Each folder line carries its directory as item string, which the file listing reads back,
 * while the HREF is made from the line's visible text. The result is set in OnOK, before the
 * dialog ends.
 */
#include "whatsnew/windows/choose_href_dialog.h"

#include "resources/kestrin_resources.h"
#include "whatsnew/href_folders.h"

namespace corvane::whatsnew {

namespace ids = resources::kestrin;

ChooseHrefDialog::ChooseHrefDialog(const reg::RegKey& root, QWidget* parent)
    : CDialog(ids::ChooseHrefDialogTemplate(), parent), root_(root) {}

bool ChooseHrefDialog::OnInitDialog() {
  ui::DlgItem folders = Item(ids::kIdFolderList);
  for (const FolderLine& line : ListFolderLines(ReadDocMapEntries(root_))) {
    const int index = folders.AddString(line.text);
    folders.SetItemString(index, line.folder);
  }
  folders.FitHorizontalExtent();
  return true;
}

void ChooseHrefDialog::OnCommand(int id, ui::Notify code) {
  if (id == ids::kIdFolderList && (code == ui::Notify::SelChange || code == ui::Notify::DoubleClicked))
    ShowFilesOfSelectedFolder();
  else if (id == ids::kIdFileName && code == ui::Notify::DoubleClicked) OnOK();
  else CDialog::OnCommand(id, code);
}

void ChooseHrefDialog::ShowFilesOfSelectedFolder() {
  ui::DlgItem folders = Item(ids::kIdFolderList);
  ui::DlgItem files = Item(ids::kIdFileName);
  // Cleared before the selection check, so without a selection no earlier folder's files remain.
  files.ResetContent();
  const int selected = folders.CurSel();
  if (selected == ui::kLbErr) return;
  for (const std::string& name : ListFileNames(folders.ItemString(selected))) files.AddString(name);
}

void ChooseHrefDialog::OnOK() {
  ui::DlgItem folders = Item(ids::kIdFolderList);
  const int selected = folders.CurSel();
  // No selected folder is allowed: typed.html alone becomes /typed.html.
  const std::string folderText = selected == ui::kLbErr ? std::string() : folders.GetText(selected);
  href_ = ComposeHref(folderText, Item(ids::kIdFileName).Text());
  EndDialog(IDOK);
}

}  // namespace corvane::whatsnew
