/*
 * Connects Lumetra's document actions to its windows. InstallDocumentActions sets the program-wide
 * exit watch, fills three callbacks for the tree views and adds the tool and help entries to the
 * frame's command table. The callbacks and tool entries run through WithActions, which builds a
 * DocumentActions from the current registry values for that one command, so nothing of it is kept
 * between commands. RemoveDocumentActions undoes only the exit watch; the callbacks and table
 * entries stay.
 */
#include "browser/windows/document_actions_ui.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "browser/document_actions.h"
#include "browser/process_launch.h"
#include "browser/windows/arbor_view.h"
#include "browser/windows/main_frame.h"
#include "browser/windows/view_actions.h"
#include "browser/windows/wizard_dialogs.h"
#include "platform/message_box.h"
#include "resources/lumetra_resources.h"
#include "sitemodel/app_state.h"
#include "sitemodel/node.h"
#include "ui/help.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace lm = resources::lumetra;

namespace {

// Runs one action with the dialogs owned by `parent` (the view, or the frame
// for the tools).
template <typename Action>
void WithActions(QWidget* parent, Action action) {
  AppState& app = App();
  // Declared before `actions`, which is given it, so it is destroyed after it.
  WindowDocumentDialogs dialogs(app.registry.toolKey, parent);
  DocumentActions actions(app.registry.serverKey, app.registry.toolKey, app.machineName, dialogs);
  action(actions);
}

struct HelpCommand {
  int id;
  const char* text;
  const char* keyword;
};

// The tree window's help commands (menu 129); Help Contents is the frame's.
constexpr HelpCommand kTreeHelp[] = {
    {resources::kIdHelpIndex, "&Index", "contents"},
    {lm::kIdHelpMenus, "&Menus", "Menus"},
    {lm::kIdHelpIcons, "I&cons", "Icons"},
    {lm::kIdHelpKeys, "&Keys", "Index"},
    {lm::kIdHelpCommandLine, "Command &Line", "Command line"},
    {lm::kIdHelpGlossary, "&Glossary", "Glossary"},
};

}  // namespace

void ShowLumetraHelp(std::string_view keyword) {
  ui::ShowHelp(lm::kProgram, keyword, [](const std::string& text) {
    MessageBox(text, "Corvane Lumetra", MbIcon::Exclamation, MbButtons::Ok);
  });
}

void InstallDocumentActions(CMainFrame& frame, ViewActions& actions) {
  // A program that ends is collected at once, not at the next start.
  SetExitWatch([](int fd) {
    // The application object owns the notifier, so it must exist when the watch is called; a child
    // still running at exit leaves no notifier behind.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd] {
      // Watching stops before the descriptor is closed, as its number may be reused at once. The
      // notifier is still emitting its signal here, hence deleteLater and not delete.
      notifier->setEnabled(false);
      notifier->deleteLater();
      ::close(fd);
      ReapEndedChildren();
    });
  });
  actions.open = [](CArborView& view, CNode& node) {
    WithActions(&view, [&node](DocumentActions& actions) { actions.OpenRow(node); });
  };
  actions.browserPreview = [](CArborView& view, CNode& node) {
    WithActions(&view, [&node](DocumentActions& actions) { actions.BrowserPreview(&node); });
  };
  actions.wizards = [](CArborView& view, CNode* node) {
    if (node == nullptr) return;
    WithActions(&view, [node](DocumentActions& actions) { actions.RunWizardFor(*node); });
  };

  ui::CommandTable& commands = frame.Commands();
  // Builds the handler for one tool: `which` is copied because it is gone when the command runs,
  // while the frame is held by reference.
  auto tool = [&frame](Tool which) {
    return [&frame, which] { WithActions(&frame, [which](DocumentActions& actions) { actions.LaunchTool(which); }); };
  };
  commands.Add({lm::kIdServerAdmin, "&Server Admin ...", "", tool(Tool::ServerAdmin), {}});
  commands.Add({lm::kIdSorvik, "Sorvik", "", tool(Tool::Sorvik), {}});
  commands.Add({lm::kIdMapEditor, "&Map Editor ...", "", tool(Tool::MapEditor), {}});
  commands.Add({lm::kIdHelpContents, "&Contents", "", [] { ShowLumetraHelp("contents"); }, {}});
  for (const HelpCommand& help : kTreeHelp) {
    // The view points at a literal of the constant table, so it stays valid for as long as the
    // command exists.
    const std::string_view keyword = help.keyword;
    commands.Add({help.id, help.text, "", [keyword] { ShowLumetraHelp(keyword); },
                  [&frame](ui::CmdUI& ui) { ui.Enable(frame.ActiveView() != nullptr); }});
  }
}

void RemoveDocumentActions() { SetExitWatch(nullptr); }

}  // namespace corvane::browser
