/*
 * Assembles the property sheet of one node, runs it and steps the server's revision number after
 * an accepted access change. BuildPropertySheet creates the pages in a fixed order and returns
 * them together with the sheet, which is given only plain pointers to them. ShowProperties keeps
 * that result alive while the sheet is open and hands the outcome to FinishPropertySheet.
 * InstallPropertySheet connects the whole to the views' properties command.
 */
#include "browser/windows/node_properties_sheet.h"

#include <QFontMetrics>
#include <QListWidget>
#include <array>

#include "browser/row_drawing.h"
#include "browser/windows/access_page.h"
#include "browser/windows/activity_page.h"
#include "browser/windows/arbor_view.h"
#include "browser/windows/view_actions.h"
#include "resources/lumetra_properties.h"
#include "resources/string_table.h"
#include "sitemodel/app_state.h"
#include "sitemodel/node.h"
#include "ui/help.h"
#include "ui/icons.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

constexpr std::string_view kProgram = "lumetra";
using namespace general_ids;

const resources::DialogTemplate& Page(int id) {
  // This runs while a page's base class is being constructed, so the template has to be registered
  // here: the result of FindDialog is dereferenced without a test.
  resources::lumetra::RegisterPropertyResources();
  return *resources::FindDialog(kProgram, id);
}

}  // namespace

int MaxCharWidth(const QFont& font) {
  // The texts are 8-bit: the widest of those characters, not of every glyph
  // the font happens to hold (which is far wider and pushes columns away).
  QFontMetrics metrics(font);
  int widest = 0;
  for (int c = 0x20; c <= 0xff; ++c)
    if (c < 0x7f || c >= 0xa0) widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
  return widest;
}

int ListTabStop(const ui::DlgItem& list, int n, const ui::DialogUnits& units) {
  int widest = MaxCharWidth(list.widget()->font());
  // With a widest character of 14 pixels and a base unit of 7, n = 12 gives 12 * 14 / 7 = 24.
  // Multiplying first keeps the rounding loss below one unit. Without a base unit, 12 gives 48.
  return units.baseX() > 0 ? n * widest / units.baseX() : n * 4;
}

CNodePropGeneral::CNodePropGeneral(CNode& node)
    : CPropertyPage(Page(resources::lumetra::kGeneralPageId)), node_(node) {}

bool CNodePropGeneral::OnInitDialog() {
  // The texts must have been put in through texts() before the page is initialised;
  // BuildPropertySheet does so right after making the page.
  Item(kLabel).SetText(texts_.label);
  Item(kHyperlink).SetText(texts_.hyperlink);
  Item(kUrl).SetText(texts_.url);
  Item(kTitle).SetText(texts_.title);
  Item(kFileName).SetText(texts_.fileName);
  Item(kType).SetText(texts_.mimeType);
  Item(kSize).SetText(texts_.size);
  // The ctime text ends in a newline, which a one-line text does not show.
  std::string modified = texts_.modified;
  if (!modified.empty() && modified.back() == '\n') modified.pop_back();
  Item(kModified).SetText(modified);
  Item(kReasonText).SetText(texts_.reason);

  GeneralState state = MakeGeneralState(node_);
  Item(kTitleLabel).Enable(state.titleEnabled);
  Item(kTitle).Enable(state.titleEnabled);
  for (int id : {kSizeLabel, kFileNameLabel, kModifiedLabel, kTypeLabel, kDocumentGroup, kKBytesLabel})
    Item(id).Enable(state.documentEnabled);
  Item(kKindIcon).SetIcon(ui::LoadIcon(kProgram, RowIconName(KindIcon(node_.kind()))));
  Item(kKindName).SetText(NodeKindName(node_.kind()));
  for (int id : state.shown) Item(id).Show();
  return true;
}

CNodePropDgnostics::CNodePropDgnostics(CNode& node)
    : CPropertyPage(Page(resources::lumetra::kDiagnosticsPageId)), node_(node) {}

bool CNodePropDgnostics::OnInitDialog() {
  ui::DlgItem filter = Item(resources::lumetra::kIdDiagnosticsFilter);
  // The position of an entry is the filter value itself, since FillList stores CurSel() unchanged.
  // Reordering the entries would change what each one selects.
  for (const char* entry : {"Errors, Warnings, Information", "Errors, Warnings", "Errors"}) filter.AddString(entry);
  // The filter is kept outside the page, so a choice made here also holds for a page opened later.
  // It must be selected before FillList, which reads it back from the control.
  filter.SetCurSel(DiagnosticsFilter());
  FillList();
  return true;
}

void CNodePropDgnostics::OnCommand(int id, ui::Notify code) {
  if (id == resources::lumetra::kIdDiagnosticsFilter && code == ui::Notify::SelChange) FillList();
}

void CNodePropDgnostics::FillList() {
  DiagnosticsFilter() = Item(resources::lumetra::kIdDiagnosticsFilter).CurSel();
  ui::DlgItem list = Item(resources::lumetra::kIdDiagnosticsList);
  const std::array<int, 2> stops = {ListTabStop(list, 12, units()), ListTabStop(list, 20, units())};
  // The stops come before the rows, because TabbedTextWidth measures each row with them in place.
  list.SetTabStops(stops);
  list.ResetContent();
  int widest = 0;
  for (const std::string& row : DiagnosticRows(node_.errorList(), DiagnosticsFilter())) {
    list.AddString(row);
    widest = std::max(widest, list.TabbedTextWidth(row));
  }
  // Lets the list scroll sideways as far as its widest row; an empty list gets 0.
  list.SetHorizontalExtent(widest);
}

CNodeProperties::CNodeProperties(std::string_view caption) : CPropertySheet(caption, nullptr) {}

void CNodeProperties::OnInitDialog() { Button(ui::kIdHelp).Enable(); }

void CNodeProperties::OnHelp() { ui::OpenHelp(kProgram, kPropertiesHelpKeyword); }

PropertySheetRun BuildPropertySheet(CNode& node, PropertyPage request) {
  return BuildPropertySheet(node, request, App().registry.serverKey);
}

PropertySheetRun BuildPropertySheet(CNode& node, PropertyPage request, const reg::RegKey& serverKey) {
  resources::lumetra::RegisterPropertyResources();
  const std::string_view* format = resources::FindString(kProgram, resources::lumetra::kPropertiesCaptionString);
  // A missing caption string is passed on as an empty format instead of being dereferenced.
  std::string caption = PropertiesCaption(format != nullptr ? *format : std::string_view{}, node);

  auto general = std::make_unique<CNodePropGeneral>(node);
  general->texts() = MakeGeneralTexts(node);
  PageSet present = PagesFor(node);

  PropertySheetRun run;
  run.pages.push_back(std::move(general));
  run.kinds.push_back(PropertyPage::General);
  if (present.access) {
    run.pages.push_back(std::make_unique<CNodePropAccess>(node, serverKey));
    run.kinds.push_back(PropertyPage::Access);
  }
  if (present.diagnostics) {
    run.pages.push_back(std::make_unique<CNodePropDgnostics>(node));
    run.kinds.push_back(PropertyPage::Diagnostics);
  }
  run.pages.push_back(std::make_unique<CNodePropActivity>(node));
  run.kinds.push_back(PropertyPage::Activity);
  int last = static_cast<int>(run.pages.size()) - 1;
  // Keeps the index within the pages that exist. With neither Access nor Diagnostics there are two
  // pages, so last is 1 and an index of 3 would become 1.
  int first = std::min(FirstPageIndex(request, present), last);
  run.sheet = std::make_unique<CNodeProperties>(caption);
  // The run owns the pages. Returning it moves the owning pointers, not the pages, so the
  // addresses given to the sheet stay valid.
  for (auto& page : run.pages) run.sheet->AddPage(page.get());
  run.sheet->SetActivePage(first);
  return run;
}

bool FinishPropertySheet(const CNodeProperties& sheet, int result) {
  // Cancel leaves the counter alone even when the mark is set, and OK without an access change
  // does so too.
  if (result != IDOK || !sheet.AccessChanged()) return false;
  return AdvanceRevNumber(App().registry.serverKey);
}

void ShowProperties(CNode* node, PropertyPage request) {
  if (node == nullptr) return;
  PropertySheetRun run = BuildPropertySheet(*node, request);
  run.sheet->setWindowModality(Qt::ApplicationModal);
  // run has to outlive this call, since it owns both the sheet and its pages.
  int result = run.sheet->DoModal();
  FinishPropertySheet(*run.sheet, result);
}

void InstallPropertySheet(ViewActions& actions) {
  resources::lumetra::RegisterPropertyResources();
  // The command that was chosen decides which page opens first; the view itself is not needed.
  actions.properties = [](CArborView&, CNode* node, int commandId) { ShowProperties(node, PageForCommand(commandId)); };
}

}  // namespace corvane::browser
