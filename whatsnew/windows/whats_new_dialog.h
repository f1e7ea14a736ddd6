// Dialog 102, "What's New Wizard", the program's main window: the page's item
// list, the four fields of an item, and the buttons that edit the list and
// write the page.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "ui/dialog.h"
#include "whatsnew/whats_new_item.h"
#include "whatsnew/wizard_settings.h"

namespace corvane::whatsnew {

inline constexpr std::string_view kOverwriteMessage = "This will overwrite an existing file.";
inline constexpr std::string_view kOverwriteCaption = "Confirmation";
inline constexpr std::string_view kHelpMessage = "WinHelp Not Implemented!!!";
inline constexpr std::string_view kHelpCaption = "Not Implemented.";
inline constexpr std::string_view kNoRemoteMessage = "No remote server registry supplied for -r switch";
inline constexpr std::string_view kFatalErrorCaption = "Fatal Error";
inline constexpr int kFatalExitStatus = 1;

class WhatsNewDialog : public ui::CDialog {
 public:
  // `root`: HKEY_LOCAL_MACHINE of the chosen machine; it must outlive the dialog.
  WhatsNewDialog(const reg::RegKey& root, std::string pagePath, QWidget* parent = nullptr);

  const WhatsNewList& Items() const { return items_; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;

 private:
  WhatsNewItem ReadFields();
  void ShowFields(const WhatsNewItem& item);
  void ClearFields();
  void ShowSelectedItem();
  void NewItem();
  void AddItem();
  void ChangeItem();
  void DeleteItem();
  void Browse();
  void BuildIt();

  const reg::RegKey& root_;
  std::string pagePath_;
  WhatsNewList items_;
};

// Asks for the page to work on when the command line names none (as when the
// menu starts Kestrin): a new page or an existing one, starting in `folder`;
// nullopt when the user cancels.
using PageChooser = std::function<std::optional<std::string>(const std::string& folder)>;
// The file chooser of the desktop.
std::optional<std::string> ChoosePageFile(const std::string& folder);

// The folder the page chooser starts in: the server's document root ("/" in
// DocMap) on `root`, else the user's home folder.
std::string PageChooserFolder(const reg::RegKey& root);

// Connects to the command line's machine and runs the wizard on its page,
// asking `choose` for one first when it names none; answers the exit status
// (kFatalExitStatus when "-r" lacks its machine, with a box, or when the
// machine cannot be reached, without one; 0 when no page was chosen).
int RunWizard(const WizardCommandLine& line, const PageChooser& choose = ChoosePageFile);

// The windowed face: reads the command line, starts the application, RunWizard.
int RunWindowedFace(int argc, char** argv);

}  // namespace corvane::whatsnew
