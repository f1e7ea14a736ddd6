/*
 * Carries out the tree windows' commands on a node by building a command line or finding an
 * association, then starting the program. OpenRow sorts a row by its flags and kind and ends in a
 * message, the image map editor, the associated program or CreateDocument, which asks the dialogs
 * whether a wizard or the file type's editor takes over. Registry values are read again for each
 * command, so changed settings apply to the next one. The process records are shared through
 * ToolProcesses(), not kept per object.
 */
#include "browser/document_actions.h"

#include <algorithm>

#include "browser/desktop_association.h"
#include "browser/process_launch.h"
#include "platform/message_box.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// Turns backslashes in the name, but not in the folder, into slashes: "/srv/www" and
// "docs\index.html" give "/srv/www/docs/index.html".
std::string InFolder(std::string folder, std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + name;
}

// Built by appending rather than std::string::replace, which GCC 12 warns
// about (-Wrestrict) where it cannot see the sizes.
std::string FillType(std::string_view format, std::string_view type) {
  // Only the first %s is filled, and the type goes in as plain text, so a percent sign inside it
  // has no effect.
  const std::size_t at = format.find("%s");
  if (at == std::string_view::npos) return std::string(format);
  std::string text;
  text.reserve(format.size() - 2 + type.size());
  text.append(format.substr(0, at)).append(type).append(format.substr(at + 2));
  return text;
}

}  // namespace

// Both keys and the dialogs are kept by reference and must outlive this object; only the machine
// name is its own.
DocumentActions::DocumentActions(const reg::RegKey& serverKey, const reg::RegKey& toolKey, std::string machine,
                                 DocumentDialogs& dialogs)
    : serverKey_(serverKey), toolKey_(toolKey), machine_(std::move(machine)), dialogs_(dialogs) {}

ToolSettings DocumentActions::Settings() const {
  ToolSettings settings;
  settings.machine = machine_;
  std::string root;
  if (reg::QueryString(serverKey_, "ServerRoot", root, kRegTextChars) == reg::kSuccess) settings.serverRoot = root;
  return settings;
}

// An absent value gives nullopt, which stays distinct from a value that is present but empty.
std::optional<std::string> DocumentActions::ToolValue(std::string_view name) const {
  std::string value;
  if (reg::QueryString(toolKey_, name, value, kRegTextChars) != reg::kSuccess) return std::nullopt;
  return value;
}

void DocumentActions::OpenRow(const CNode& node) {
  std::string path = Text(node.localFile());
  const uint32_t flags = node.flags();
  if ((flags & kFlagNotVerified) != 0) {
    MessageBox(kNotAccessibleText, kOpenDocumentCaption, MbIcon::Stop);
    return;
  }
  // Tested before the broken and external flags, so an image map goes to its editor whatever those
  // two say.
  if (node.kind() == NodeKind::ImageMap) {
    // The map's name is how the server's ImageMaps key knows it; a failure
    // to start the editor is not reported.
    StartProcess(ImageMapCommand(ToolValue("QuadrelCommand"), Settings(), Text(node.file())));
    return;
  }
  bool missing = (flags & kFlagBroken) != 0;
  // An external row that is also broken shows the notice and then still goes on to CreateDocument.
  // The DirIndex lookup is skipped for external rows, folders included.
  if ((flags & kFlagExternal) != 0) {
    MessageBox(kExternalCopyText, kOpenDocumentCaption, MbIcon::Information);
    // Without a copy here (never fetched) the notice says all there is: a
    // second box about opening no file at all, captioned with that empty
    // path, would only confuse.
    if (path.empty() && !missing) return;
  } else if (node.kind() == NodeKind::HtmlDir) {
    reg::RegKey dirIndex;
    if (reg::RegOpenKey(serverKey_, "DirIndex", reg::Access::Read, dirIndex) != reg::kSuccess) {
      MessageBox(kNoIndexDocText, kOpenDocumentCaption, MbIcon::Stop);
      return;
    }
    std::string indexDoc;
    // If IndexDoc cannot be read, path stays the node's own local file and the broken flag alone
    // decides what follows.
    if (reg::QueryString(dirIndex, "IndexDoc", indexDoc, kRegTextChars) == reg::kSuccess) {
      path = InFolder(path, indexDoc);
      missing = true;
    }
  }
  if (missing) {
    CreateDocument(node, path);
    return;
  }
  if (!OpenWithAssociation(path)) MessageBox(kCannotOpenText, path, MbIcon::Stop);
}

void DocumentActions::CreateDocument(const CNode& node, const std::string& path) {
  const NewDocumentAnswer answer = dialogs_.ChooseNewDocument(Text(node.mimeType()));
  switch (answer.outcome) {
    case NewDocumentAnswer::Cancelled: return;
    case NewDocumentAnswer::UseWizard: LaunchWizard(answer.commandLine, path); return;
    case NewDocumentAnswer::NoWizards:
    case NewDocumentAnswer::AskEditor: AskEditor(path); return;
  }
}

// FindAssociation has removed its empty file by the time it returns, so for a missing document the
// editor is started on a path where no file exists and has to create it itself. A missing parent
// folder yields no association and so ends in the message.
void DocumentActions::AskEditor(const std::string& path) {
  const std::optional<Association> editor = FindAssociation(path);
  if (!editor || !LaunchAssociation(*editor, path)) MessageBox(kCannotCreateText, path, MbIcon::Stop);
}

void DocumentActions::LaunchTool(Tool tool) {
  struct ToolEntry {
    ProcessRecord& record;
    std::string_view value;
    std::string_view defaultProgram;
  };
  ToolProcessRecords& records = ToolProcesses();
  const ToolEntry entry =
      tool == Tool::ServerAdmin ? ToolEntry{records.serverAdmin, "AdminCommand", kDefaultAdminCommand}
      : tool == Tool::Sorvik    ? ToolEntry{records.sorvik, "IndexCommand", kDefaultIndexCommand}
                                : ToolEntry{records.mapEditor, "QuadrelCommand", kDefaultQuadrelCommand};
  // End() has to come first: StartProcess is given the same record, which would otherwise no
  // longer stand for the previous instance.
  entry.record.End();
  StartProcess(ToolCommand(ToolValue(entry.value), entry.defaultProgram, Settings()), &entry.record);
}

void DocumentActions::BrowserPreview(const CNode* node) {
  if (node == nullptr) return;
  const std::string url = Text(node->url());
  ProcessRecord& browser = ToolProcesses().browser;
  browser.End();
  if (StartProcess(BrowserCommand(ToolValue("BrowserCommand"), Settings(), url), &browser)) return;
  // The fallback is started through GIO without the browser record, so the End() of a later
  // preview does not apply to it.
  if (const std::optional<Association> fallback = DefaultBrowser()) LaunchAssociationOnUri(*fallback, url);
}

void DocumentActions::RunWizardFor(const CNode& node) {
  const std::string type = Text(node.mimeType());
  const WizardAnswer answer = dialogs_.ChooseWizard(type);
  // A cancelled dialog matches neither branch and ends the command without a message.
  if (answer.outcome == WizardAnswer::Chosen) {
    LaunchWizard(answer.commandLine, Text(node.localFile()));
  } else if (answer.outcome == WizardAnswer::NoWizards) {
    MessageBox(FillType(kNoWizardsFormat, type), kWizardsCaption, MbIcon::None, MbButtons::Ok);
  }
}

bool DocumentActions::LaunchWizard(std::string_view format, std::string_view filePath) {
  // Each wizard runs on; the record only remembers the last one.
  return StartProcess(WizardCommand(format, filePath, Settings()), &ToolProcesses().wizard);
}

}  // namespace corvane::browser
