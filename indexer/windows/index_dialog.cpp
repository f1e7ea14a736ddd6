#include "indexer/windows/index_dialog.h"

#include <algorithm>

#include "indexer/index_builder.h"
#include "indexer/sorvik_cli.h"
#include "platform/command_line.h"
#include "platform/message_box.h"
#include "resources/sorvik_resources.h"
#include "sitemodel/server_config.h"
#include "ui/application.h"
#include "ui/help.h"
#include "ui/termination_notice.h"

namespace corvane::indexer {

using namespace corvane::sitemodel;

namespace ids = resources::sorvik;

namespace {
constexpr std::string_view kHelpKeyword = "Contents";
}  // namespace

IndexDialog::IndexDialog(const reg::RegKey& root, QWidget* parent)
    : CDialog(ids::IndexDialogTemplate(), parent), root_(root), saved_(root) {}

std::vector<std::string> IndexDialog::Entries(int listId) {
  ui::DlgItem list = Item(listId);
  std::vector<std::string> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(list.GetText(i));
  return entries;
}

bool IndexDialog::OnInitDialog() {
  std::vector<std::string> excluded = ListUrlDirectories(root_);
  std::stable_sort(excluded.begin(), excluded.end(),
                   [](const std::string& a, const std::string& b) { return UrlListLess(a, b); });
  std::vector<std::string> included;
  RestoreChoice(saved_.Names(), excluded, included);
  for (const std::string& path : excluded) Item(ids::kIdExcluded).InsertString(-1, path);
  for (const std::string& path : included) Item(ids::kIdIncluded).InsertString(-1, path);
  FitExtents();
  return true;
}

void IndexDialog::OnCommand(int id, ui::Notify code) {
  const bool doubleClick = code == ui::Notify::DoubleClicked;
  if (id == ids::kIdMoveRight || (id == ids::kIdExcluded && doubleClick)) Move(ids::kIdExcluded, ids::kIdIncluded);
  else if (id == ids::kIdMoveLeft || (id == ids::kIdIncluded && doubleClick)) Move(ids::kIdIncluded, ids::kIdExcluded);
  else if (id == ids::kIdAllRight && code == ui::Notify::Clicked) MoveAll(ids::kIdExcluded, ids::kIdIncluded);
  else if (id == ids::kIdAllLeft && code == ui::Notify::Clicked) MoveAll(ids::kIdIncluded, ids::kIdExcluded);
  else if (id == ids::kIdMakeIndex && code == ui::Notify::Clicked) MakeIndex();
  else if (id == ids::kIdHelp && code == ui::Notify::Clicked) ShowHelp();
  else CDialog::OnCommand(id, code);
}

void IndexDialog::OnCancel() {
  saved_.Close();
  EndDialog(IDCANCEL);
}

void IndexDialog::InsertSorted(int listId, const std::string& text) {
  ui::DlgItem list = Item(listId);
  // After the last entry that does not sort after the new one.
  int low = 0, high = list.Count();
  while (low < high) {
    const int mid = (low + high) / 2;
    if (UrlListLess(text, list.GetText(mid))) high = mid;
    else low = mid + 1;
  }
  list.InsertString(low, text);
}

void IndexDialog::Move(int fromId, int toId, bool fitExtents) {
  ui::DlgItem from = Item(fromId);
  const int selected = from.CurSel();
  if (selected == ui::kLbErr) return;
  const std::string text = from.GetText(selected);
  from.DeleteString(selected);
  InsertSorted(toId, text);
  if (fitExtents) FitExtents();
}

void IndexDialog::MoveAll(int fromId, int toId) {
  // One entry at a time from the top, as the buttons always did; the
  // extents come out the same when measured once at the end.
  ui::DlgItem from = Item(fromId);
  while (from.Count() > 0) {
    from.SetCurSel(0);
    Move(fromId, toId, false);
  }
  FitExtents();
}

void IndexDialog::FitExtents() {
  Item(ids::kIdExcluded).FitHorizontalExtent();
  Item(ids::kIdIncluded).FitHorizontalExtent();
}

void IndexDialog::MakeIndex() {
  const std::vector<std::string> included = Entries(ids::kIdIncluded);
  const IndexStatus status = BuildIndex(root_, included);
  if (!status.ok()) {
    // The run ends here: the choice is not saved.
    MessageBox(status.message(), kIndexErrorCaption, MbIcon::Stop, MbButtons::Ok);
    saved_.Close();
    EndDialog(kIndexFailed);
    return;
  }
  // The index was written; what it had to leave out is told before the end.
  if (!status.leftOut().empty())
    MessageBox(LeftOutNotice(status.leftOut()), kIndexErrorCaption, MbIcon::Stop, MbButtons::Ok);
  saved_.Save(included);
  saved_.Close();
  EndDialog(IDOK);
}

void IndexDialog::ShowHelp() {
  // The text begins with "The help file could not be opened." and names the page.
  ui::ShowHelp(ids::kProgram, kHelpKeyword,
               [](const std::string& text) { MessageBox(text, "Sorvik", MbIcon::Exclamation, MbButtons::Ok); });
}

int RunWindowedFace(int argc, char** argv) {
  // Read before Qt takes the options it knows out of argv.
  const WindowedCommandLine line = ParseWindowedCommandLine(SplitCommandLine(JoinArgv(argc, argv)));
  ui::Application app(argc, argv, "Sorvik");
  resources::sorvik::RegisterResources();
  // The end of the session closes the dialog (and any box over it) as Cancel would.
  ui::TerminationNotice notice(nullptr);
  if (line.machineMissing) {
    MessageBox(kNoRemoteMessage, kFatalErrorCaption, MbIcon::Stop, MbButtons::Ok);
    return kFatalExitStatus;
  }
  reg::RegKey root;
  if (!ConnectChosenMachine(line.machine, root)) return kFatalExitStatus;
  IndexDialog dialog(root);
  return dialog.DoModal() == kIndexFailed ? kIndexFailureExitStatus : 0;
}

}  // namespace corvane::indexer
