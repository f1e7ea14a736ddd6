/*
 * Runs a dialog that edits the item list of a what's-new page and writes the page out.
 * RunWindowedFace parses the command line and starts the application, then RunWizard connects to
 * the chosen registry, settles the page path and shows the dialog. An existing page is read in
 * when the dialog opens. Edits then change the list box and items_ together, and the file is
 * written only by BuildIt. Line n of the list box stands for item n of items_, so a change to one
 * must be matched in the other.
 */
#include "whatsnew/windows/whats_new_dialog.h"

#include <QFileDialog>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/command_line.h"
#include "platform/message_box.h"
#include "resources/kestrin_resources.h"
#include "sitemodel/server_config.h"
#include "ui/application.h"
#include "ui/termination_notice.h"
#include "whatsnew/href_folders.h"
#include "whatsnew/page_reader.h"
#include "whatsnew/page_writer.h"
#include "whatsnew/windows/choose_href_dialog.h"
#include "whatsnew/wizard_settings.h"

namespace corvane::whatsnew {

using namespace corvane::sitemodel;

namespace ids = resources::kestrin;

WhatsNewDialog::WhatsNewDialog(const reg::RegKey& root, std::string pagePath, QWidget* parent)
    : CDialog(ids::WizardDialogTemplate(), parent), root_(root), pagePath_(std::move(pagePath)) {}

// Three ways through: a new page starts with an empty list and today's date, a refused overwrite
// closes the dialog as cancelled, and an accepted one loads the old items for editing.
bool WhatsNewDialog::OnInitDialog() {
  if (!PageExists(pagePath_)) {
    Item(ids::kIdItemDate).SetText(TodayItemDate());
    return true;
  }
  if (MessageBox(kOverwriteMessage, kOverwriteCaption, MbIcon::Question, MbButtons::OkCancel) != IDOK) {
    EndDialog(IDCANCEL);
    return true;
  }
  // items_ is filled first and the list box built from it in the same order, which makes a line's
  // number usable as an item's index.
  items_.Assign(ReadWhatsNewPage(pagePath_).items);
  ui::DlgItem list = Item(ids::kIdItemList);
  for (const WhatsNewItem& item : items_.Items()) list.InsertString(-1, item.text);
  list.FitHorizontalExtent();
  // The first line is selected and its fields shown: a selected line with
  // empty fields would let Change blank the item.
  list.SetCurSel(0);
  ShowSelectedItem();
  return true;
}

// Ids are matched together with the notification code, so one of these ids with another code falls
// through to the base class like an unknown id.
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
  // The values are matched by position: date, text, description, href. As the limits are applied
  // here, Add and Change put the same limited text in the list box and in items_.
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
  // The check for no selection comes before the cast to an unsigned index. In either case the
  // fields keep what they show.
  if (selected == ui::kLbErr || static_cast<std::size_t>(selected) >= items_.Size()) return;
  ShowFields(items_.At(static_cast<std::size_t>(selected)));
}

// Only the fields are reset; the list, its selection and items_ stay as they are until Add or
// Change.
void WhatsNewDialog::NewItem() {
  Item(ids::kIdItemText).SetText("");
  Item(ids::kIdItemDescription).SetText("");
  Item(ids::kIdItemHref).SetText("");
  Item(ids::kIdItemDate).SetText(TodayItemDate());
}

void WhatsNewDialog::AddItem() {
  WhatsNewItem item = ReadFields();
  ui::DlgItem list = Item(ids::kIdItemList);
  // Index -1 puts the line at the end, where Append puts the item, so both get the same number.
  // The text is used here before the item is moved away below.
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
  // Uses the index taken before the line was deleted, so the item removed is the one that line
  // stood for.
  items_.Remove(static_cast<std::size_t>(selected));
  list.FitHorizontalExtent();
  // The line before it; the new first line when the first went.
  list.SetCurSel(selected > 0 ? selected - 1 : 0);
}

void WhatsNewDialog::Browse() {
  ChooseHrefDialog chooser(root_, this);
  // Cancelling keeps the old href. A chosen one reaches items_ only through Add or Change.
  if (chooser.DoModal() == IDOK) Item(ids::kIdItemHref).SetText(chooser.Href());
}

void WhatsNewDialog::BuildIt() {
  // The footer address is looked up on the local machine first, even when root_ belongs to another
  // one; root_ serves for the server name.
  if (WriteWhatsNewPage(pagePath_, items_.Items(), WebmasterAddress(reg::LocalMachine(), root_))) {
    EndDialog(IDOK);
    return;
  }
  // The dialog stays open: its items are not lost, and the user may fix the
  // folder and build again, or cancel.
  MessageBox(kCannotCreateMessage, pagePath_.empty() ? ids::WizardDialogTemplate().caption : pagePath_, MbIcon::Stop,
             MbButtons::Ok);
}

std::optional<std::string> ChoosePageFile(const std::string& folder) {
  QFileDialog chooser(nullptr, QStringLiteral("What's New Page"), QString::fromStdString(folder));
  // A page that does not exist yet may be named as well as an existing one.
  chooser.setFileMode(QFileDialog::AnyFile);
  // Open mode brings no overwrite question from Qt; OnInitDialog asks it once the page is known.
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setNameFilters({QStringLiteral("HTML pages (*.html *.htm)"), QStringLiteral("All files (*)")});
  chooser.setDefaultSuffix(QStringLiteral("html"));
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
  return chooser.selectedFiles().front().toStdString();
}

std::string PageChooserFolder(const reg::RegKey& root) {
  for (const DocMapEntry& entry : ReadDocMapEntries(root)) {
    std::error_code ec;
    // The error_code overload makes an unreadable or missing path count as no directory instead of
    // throwing, and the search goes on to the next entry.
    if (entry.urlPrefix == "/" && std::filesystem::is_directory(entry.fullPath, ec)) return entry.fullPath;
  }
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? home : "/";
}

int RunWizard(const WizardCommandLine& line, const PageChooser& choose) {
  if (line.machineMissing) {
    MessageBox(kNoRemoteMessage, kFatalErrorCaption, MbIcon::Stop, MbButtons::Ok);
    return kFatalExitStatus;
  }
  reg::RegKey root;
  if (!ConnectChosenMachine(line.machine, root)) return kFatalExitStatus;
  std::string page = line.pagePath;
  if (page.empty()) {
    std::optional<std::string> chosen = choose(PageChooserFolder(root));
    // An empty choice ends the run like a cancelled one, so the dialog is not started without a
    // path.
    if (!chosen || chosen->empty()) return 0;
    page = std::move(*chosen);
  }
  // The dialog keeps a reference to root, which is declared earlier in this function and so is
  // destroyed after it.
  WhatsNewDialog dialog(root, page);
  dialog.DoModal();
  return 0;
}

int RunWindowedFace(int argc, char** argv) {
  // Read before Qt takes the options it knows out of argv.
  const WizardCommandLine line = ParseWizardCommandLine(JoinArgv(argc, argv));
  // Must exist before RunWizard, which can open message boxes, the file chooser and the dialog.
  ui::Application app(argc, argv, "Kestrin");
  resources::kestrin::RegisterResources();
  // The end of the session closes the wizard (and any box over it) as Cancel would.
  ui::TerminationNotice notice(nullptr);
  return RunWizard(line);
}

}  // namespace corvane::whatsnew
