#include "whatsnew/windows/whats_new_dialog.h"

#include "platform/command_line.h"
#include "platform/message_box.h"
#include "resources/kestrin_resources.h"
#include "sitemodel/server_config.h"
#include "ui/application.h"
#include "whatsnew/page_reader.h"
#include "whatsnew/page_writer.h"
#include "whatsnew/windows/choose_href_dialog.h"
#include "whatsnew/wizard_settings.h"

namespace corvane::whatsnew {

using namespace corvane::sitemodel;

namespace ids = resources::kestrin;

WhatsNewDialog::WhatsNewDialog(const reg::RegKey& root, std::string pagePath, QWidget* parent)
    : CDialog(ids::WizardDialogTemplate(), parent), root_(root), pagePath_(std::move(pagePath)) {}

bool WhatsNewDialog::OnInitDialog() {
  if (!PageExists(pagePath_)) {
    Item(ids::kIdItemDate).SetText(TodayItemDate());
    return true;
  }
  if (MessageBox(kOverwriteMessage, kOverwriteCaption, MbIcon::Question, MbButtons::OkCancel) != IDOK) {
    EndDialog(IDCANCEL);
    return true;
  }
  items_.Assign(ReadWhatsNewPage(pagePath_).items);
  ui::DlgItem list = Item(ids::kIdItemList);
  for (const WhatsNewItem& item : items_.Items()) list.InsertString(-1, item.text);
  list.FitHorizontalExtent();
  // The fields stay empty until the user picks a line.
  list.SetCurSel(0);
  return true;
}

void WhatsNewDialog::OnCommand(int id, ui::Notify code) {
  const bool clicked = code == ui::Notify::Clicked;
  if (id == ids::kIdItemList && code == ui::Notify::SelChange) ShowSelectedItem();
  else if (id == ids::kIdNewItem && clicked) NewItem();
  else if (id == ids::kIdAdd && clicked) AddItem();
  else if (id == ids::kIdChange && clicked) ChangeItem();
  else if (id == ids::kIdDelete && clicked) DeleteItem();
  else if (id == ids::kIdBrowse && clicked) Browse();
  else if (id == ids::kIdBuildIt && clicked) BuildIt();
  else if (id == ids::kIdHelp && clicked) MessageBox(kHelpMessage, kHelpCaption, MbIcon::Information, MbButtons::Ok);
  else CDialog::OnCommand(id, code);
}

WhatsNewItem WhatsNewDialog::ReadFields() {
  return LimitFields({Item(ids::kIdItemDate).Text(), Item(ids::kIdItemText).Text(),
                      Item(ids::kIdItemDescription).Text(), Item(ids::kIdItemHref).Text()});
}

void WhatsNewDialog::ShowFields(const WhatsNewItem& item) {
  Item(ids::kIdItemText).SetText(item.text);
  Item(ids::kIdItemDescription).SetText(item.description);
  Item(ids::kIdItemDate).SetText(item.date);
  Item(ids::kIdItemHref).SetText(item.href);
}

void WhatsNewDialog::ClearFields() { ShowFields({}); }

void WhatsNewDialog::ShowSelectedItem() {
  const int selected = Item(ids::kIdItemList).CurSel();
  if (selected == ui::kLbErr || static_cast<std::size_t>(selected) >= items_.Size()) return;
  ShowFields(items_.At(static_cast<std::size_t>(selected)));
}

void WhatsNewDialog::NewItem() {
  Item(ids::kIdItemText).SetText("");
  Item(ids::kIdItemDescription).SetText("");
  Item(ids::kIdItemHref).SetText("");
  Item(ids::kIdItemDate).SetText(TodayItemDate());
}

void WhatsNewDialog::AddItem() {
  WhatsNewItem item = ReadFields();
  ui::DlgItem list = Item(ids::kIdItemList);
  const int line = list.InsertString(-1, item.text);
  items_.Append(std::move(item));
  list.FitHorizontalExtent();
  list.SetCurSel(line);
}

void WhatsNewDialog::ChangeItem() {
  WhatsNewItem item = ReadFields();
  ui::DlgItem list = Item(ids::kIdItemList);
  const int selected = list.CurSel();
  if (selected == ui::kLbErr) return;
  list.DeleteString(selected);
  list.InsertString(selected, item.text);
  items_.Replace(static_cast<std::size_t>(selected), std::move(item));
  list.FitHorizontalExtent();
  list.SetCurSel(selected);
}

void WhatsNewDialog::DeleteItem() {
  ui::DlgItem list = Item(ids::kIdItemList);
  const int selected = list.CurSel();
  if (selected == ui::kLbErr) return;
  list.DeleteString(selected);
  ClearFields();
  items_.Remove(static_cast<std::size_t>(selected));
  list.FitHorizontalExtent();
  // The line before it; the new first line when the first went.
  list.SetCurSel(selected > 0 ? selected - 1 : 0);
}

void WhatsNewDialog::Browse() {
  ChooseHrefDialog chooser(root_, this);
  if (chooser.DoModal() == IDOK) Item(ids::kIdItemHref).SetText(chooser.Href());
}

void WhatsNewDialog::BuildIt() {
  if (WriteWhatsNewPage(pagePath_, items_.Items(), WebmasterAddress(reg::LocalMachine(), root_))) {
    EndDialog(IDOK);
    return;
  }
  // The dialog stays open: its items are not lost, and the user may fix the
  // folder and build again, or cancel.
  MessageBox(kCannotCreateMessage, pagePath_.empty() ? ids::WizardDialogTemplate().caption : pagePath_, MbIcon::Stop,
             MbButtons::Ok);
}

int RunWizard(const WizardCommandLine& line) {
  if (line.machineMissing) {
    MessageBox(kNoRemoteMessage, kFatalErrorCaption, MbIcon::Stop, MbButtons::Ok);
    return kFatalExitStatus;
  }
  reg::RegKey root;
  if (!ConnectChosenMachine(line.machine, root)) return kFatalExitStatus;
  WhatsNewDialog dialog(root, line.pagePath);
  dialog.DoModal();
  return 0;
}

int RunWindowedFace(int argc, char** argv) {
  // Read before Qt takes the options it knows out of argv.
  const WizardCommandLine line = ParseWizardCommandLine(JoinArgv(argc, argv));
  ui::Application app(argc, argv, "Kestrin");
  resources::kestrin::RegisterResources();
  return RunWizard(line);
}

}  // namespace corvane::whatsnew
