// The node property sheet: `ShowProperties` builds `CNodeProperties` with the
// pages the node gets, runs it modally and, after OK with an access change,
// advances the server's revision counter.
#pragma once

#include <QFont>
#include <memory>
#include <string>
#include <vector>

#include "browser/node_properties.h"
#include "ui/property_sheet.h"

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::browser {

class CArborView;
struct ViewActions;  // browser/windows/view_actions.h

// The list pages' tab stops: `n` times the list font's widest character over
// the horizontal dialog base unit, in dialog units.
int MaxCharWidth(const QFont& font);
int ListTabStop(const ui::DlgItem& list, int n, const ui::DialogUnits& units);

inline constexpr std::string_view kPropertiesHelpKeyword = "Examining document properties";

class CNodePropGeneral : public ui::CPropertyPage {
 public:
  explicit CNodePropGeneral(sitemodel::CNode& node);
  GeneralTexts& texts() { return texts_; }

 protected:
  bool OnInitDialog() override;

 private:
  sitemodel::CNode& node_;
  GeneralTexts texts_;
};

class CNodePropDgnostics : public ui::CPropertyPage {
 public:
  explicit CNodePropDgnostics(sitemodel::CNode& node);

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;

 private:
  void FillList();
  sitemodel::CNode& node_;
};

class CNodeProperties : public ui::CPropertySheet {
 public:
  explicit CNodeProperties(std::string_view caption);
  // The Access page's mark: it wrote to the server configuration.
  void MarkAccessChanged() { accessChanged_ = true; }
  bool AccessChanged() const { return accessChanged_; }

 protected:
  void OnInitDialog() override;
  void OnHelp() override;

 private:
  bool accessChanged_ = false;
};

// Everything one run of the sheet needs, built but not yet shown (tests
// drive it without showing it).
struct PropertySheetRun {
  std::unique_ptr<CNodeProperties> sheet;
  std::vector<std::unique_ptr<ui::CPropertyPage>> pages;  // in the sheet's order
  std::vector<PropertyPage> kinds;                        // which page each is
};
// The Access page works on `serverKey` (the program's server key by default).
PropertySheetRun BuildPropertySheet(sitemodel::CNode& node, PropertyPage request);
PropertySheetRun BuildPropertySheet(sitemodel::CNode& node, PropertyPage request, const reg::RegKey& serverKey);
// After the sheet closed: the revision counter step. Answers whether it wrote.
bool FinishPropertySheet(const CNodeProperties& sheet, int result);

// The view operation: nothing without a node.
void ShowProperties(sitemodel::CNode* node, PropertyPage request);

// Registers the sheet's resources and fills the views' properties hook.
void InstallPropertySheet(ViewActions& actions);

}  // namespace corvane::browser
