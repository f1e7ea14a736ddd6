// What the tree windows hand to other programs: opening a node's document
// (or creating a missing one through its editor or a wizard), the image map
// editor, the browser preview, the tools and the wizards. The windows supply
// the two wizard dialogs; everything else is here and shows its failures
// through MessageBox.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "browser/tool_commands.h"
#include "platform/registry.h"

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::browser {

// Texts of the boxes.
inline constexpr std::string_view kOpenDocumentCaption = "Open Document";
inline constexpr std::string_view kNotAccessibleText = "This document is not accessible by Corvane Lumetra";
inline constexpr std::string_view kExternalCopyText = "It is only possible to open a copy of an external document";
inline constexpr std::string_view kNoIndexDocText = "Server configuration must specify an index document to open";
inline constexpr std::string_view kCannotCreateText = "Lumetra cannot invoke an association to create this file";
inline constexpr std::string_view kCannotOpenText = "Lumetra cannot invoke an association for this file";
inline constexpr std::string_view kWizardsCaption = "Wizards";
inline constexpr std::string_view kNoWizardsFormat = "There are no wizards associated with the document type %s";

// What the New Document dialog (156) answered.
struct NewDocumentAnswer {
  enum Outcome { Cancelled, NoWizards, AskEditor, UseWizard } outcome = Cancelled;
  std::string commandLine;  // the chosen wizard's, for UseWizard
};
// What the Select Wizard dialog (157) answered.
struct WizardAnswer {
  enum Outcome { Cancelled, NoWizards, Chosen } outcome = Cancelled;
  std::string commandLine;
};

class DocumentDialogs {
 public:
  virtual ~DocumentDialogs() = default;
  virtual NewDocumentAnswer ChooseNewDocument(std::string_view documentType) = 0;
  virtual WizardAnswer ChooseWizard(std::string_view documentType) = 0;
};

enum class Tool { ServerAdmin, Sorvik, MapEditor };

class DocumentActions {
 public:
  // The server key (of the chosen machine) and Lumetra's key are read afresh
  // at every action; `machine` is the one after "-r" ("" for this one).
  DocumentActions(const reg::RegKey& serverKey, const reg::RegKey& toolKey, std::string machine,
                  DocumentDialogs& dialogs);

  // Open, Enter and a double click on a row.
  void OpenRow(const sitemodel::CNode& node);
  // Tools menu: ends the tool's previous instance, then starts it again.
  void LaunchTool(Tool tool);
  // The browser on the node's URL (nothing without a node). When the browser
  // setting's program cannot be started, the desktop's default browser.
  void BrowserPreview(const sitemodel::CNode* node);
  // The Wizards command: the wizard the user picks for the node's type.
  void RunWizardFor(const sitemodel::CNode& node);
  // Starts a wizard on `filePath`; false when it could not be started.
  bool LaunchWizard(std::string_view format, std::string_view filePath);

  // The settings the command lines are built from, read now.
  ToolSettings Settings() const;

 private:
  std::optional<std::string> ToolValue(std::string_view name) const;
  void CreateDocument(const sitemodel::CNode& node, const std::string& path);
  void AskEditor(const std::string& path);

  const reg::RegKey& serverKey_;
  const reg::RegKey& toolKey_;
  std::string machine_;
  DocumentDialogs& dialogs_;
};

}  // namespace corvane::browser
