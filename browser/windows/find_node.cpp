/*
 * Runs Find Node and Find Next Node over a view's tree. FindNode asks through CFindNodeDlg and
 * starts at the root; FindNextNode takes the stored criteria and starts at the selected row. Both
 * hand a path and its depth to SearchAndShow, which searches behind the progress window, then
 * expands and selects the node found. The criteria live in TheSearchState, shared by every view,
 * and gSearching bars a second search while the progress window dispatches events.
 */
#include "browser/windows/find_node.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <array>

#include "browser/search_tree.h"
#include "browser/tree_rows.h"
#include "browser/windows/arbor_doc.h"
#include "browser/windows/arbor_view.h"
#include "browser/windows/tree_list_box.h"
#include "platform/message_box.h"
#include "resources/lumetra_find.h"
#include "resources/lumetra_resources.h"
#include "sitemodel/node.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace lm = resources::lumetra;

namespace {

// The "In:" buttons in NodeField order.
constexpr std::array<int, 5> kFieldButtons = {lm::kIdFindInHyperlink, lm::kIdFindInFileName, lm::kIdFindInTitle,
                                              lm::kIdFindInLabelText, lm::kIdFindInUrl};
constexpr int kFirstFieldButton = lm::kIdFindInHyperlink;
constexpr int kLastFieldButton = lm::kIdFindInLabelText;

struct FlagBox {
  int id;
  uint32_t flag;
};
// Drives filling the boxes, enabling Find and reading the answer, so a new flag needs only a row
// here and its box in the dialog.
constexpr FlagBox kFlagBoxes[] = {
    {lm::kIdFindBroken, kFlagBroken}, {lm::kIdFindExternal, kFlagExternal}, {lm::kIdFindVirtual, kFlagVirtual}};

constexpr int kFallbackFrameMs = 16;

// One mark for the whole program, not one per view: events dispatched during a search could start
// another from a different window.
bool gSearching = false;

// Registers before it looks up, because the dialogs call this in their base initializer, ahead of
// any other code of theirs.
const resources::DialogTemplate& Template(int id) {
  lm::RegisterFindDialogs();
  return *resources::FindDialog(lm::kProgram, id);
}

// Texts the user typed or a page holds are shown as they are: no mnemonic,
// no markup.
void SetPlainText(const ui::DlgItem& item, const std::string& text) {
  if (auto* label = qobject_cast<QLabel*>(item.widget())) {
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
}

// Holds gSearching for a scope, so every way out clears it. It does not nest: the inner one's end
// would clear the outer one's mark, so both commands test gSearching first.
class SearchingMark {
 public:
  SearchingMark() { gSearching = true; }
  ~SearchingMark() { gSearching = false; }
  SearchingMark(const SearchingMark&) = delete;
  SearchingMark& operator=(const SearchingMark&) = delete;
};

// Opens the progress window, searches, closes the window; shows the node
// found, or says that there is none. Answers the search's result.
int SearchAndShow(CArborView& view, SearchPath& path, int depth, const SearchState& query, NodeField field,
                  bool matchCase, uint32_t flags, bool skipFirst, const char* caption) {
  // A view whose tree was not built ends here with 0 and no message.
  CTreeListBox* list = view.list();
  if (list == nullptr || view.root() == nullptr) return 0;
  TreeRowList& rows = list->rows();
  int result = 0;
  {
    // This block ends before the message box below, so neither the mark nor the work scope is held
    // while the user reads it.
    SearchingMark searching;
    // Held until the rows show the result: the path's nodes must stay.
    TreeWorkScope work;
    const std::string searchText = query.searchString.value_or(std::string());
    {
      // The inner scope closes the progress window before the rows are changed. A query without a
      // string passes null, not "", to the search, which then goes by the flags.
      CFindProgressDlg progress(searchText, &view);
      result = SearchTree(
          view.document().session(), path, depth, query.searchString ? query.searchString->c_str() : nullptr, field,
          matchCase, flags, skipFirst, [&progress](const char* url) { return progress.Progress(url); }, &rows);
    }
    // Searching may have changed the file names of the nodes it examined.
    const bool relabel = rows.viewMode() == NodeField::FileName;
    // A positive result is the found path's length: with 3, path[0] is the root and path[2] the
    // node found. Drawing is off while the rows open, so the list is painted once at the end. If
    // ExpandPath gets only 2 of the 3 levels, the node has no row to select and the selection
    // stays.
    if (result > 0) {
      rows.SetDrawing(false);
      const int intact = rows.ExpandPath(path.data(), result);
      rows.SetDrawing(true);
      if (relabel) rows.RelabelRows();
      rows.RepaintList();
      if (intact == result) rows.SelectNode(*path[static_cast<size_t>(result - 1)]);
    } else if (relabel) {
      rows.RelabelRows();
      rows.RepaintList();
    }
  }
  // Only 0 brings the message; a result below zero ends quietly.
  if (result == 0) {
    MessageBox("The string '" + query.searchString.value_or(std::string()) + "' was not found", caption, MbIcon::None,
               MbButtons::Ok);
  }
  return result;
}

}  // namespace

// --- the dialog ----------------------------------------------------------------

CFindNodeDlg::CFindNodeDlg(FindNodeValues& values, QWidget* parent)
    : CDialog(Template(lm::kFindNodeDialogId), parent), values_(values) {}

bool CFindNodeDlg::OnInitDialog() {
  Item(lm::kIdFindString).LimitText(lm::kFindStringChars);
  Item(lm::kIdFindString).SetText(values_.text);
  const auto field = static_cast<size_t>(values_.field);
  // The field's number is the index into the button table; one beyond it checks no button here.
  if (field < kFieldButtons.size()) CheckRadioButton(kFirstFieldButton, kLastFieldButton, kFieldButtons[field]);
  for (const FlagBox& box : kFlagBoxes) Item(box.id).Check((values_.requiredFlags & box.flag) != 0);
  Item(lm::kIdFindMatchCase).Check(values_.matchCase);
  // On opening only the text counts, whatever boxes are checked.
  UpdateFindButton(false);
  GotoDlgCtrl(lm::kIdFindString);
  return false;
}

// With an empty text and Broken checked, Find is off on opening (flagsCount false), but the first
// edit or click on a box counts the flags and turns it on.
void CFindNodeDlg::UpdateFindButton(bool flagsCount) {
  bool available = !Item(lm::kIdFindString).Text().empty();
  if (flagsCount) {
    for (const FlagBox& box : kFlagBoxes) available = available || Item(box.id).IsChecked();
  }
  ui::DlgItem find = Item(lm::kIdFindButton);
  find.Enable(available);
  if (auto* button = qobject_cast<QPushButton*>(find.widget())) button->setDefault(available);
}

void CFindNodeDlg::OnCommand(int id, ui::Notify code) {
  if (id == lm::kIdFindString && code == ui::Notify::EditChange) {
    UpdateFindButton(true);
    return;
  }
  if (code == ui::Notify::Clicked) {
    if (id == lm::kIdFindButton) {
      // Tests the button's state again, so OnFind never runs with nothing to look for.
      if (Item(lm::kIdFindButton).IsEnabled()) OnFind();
      return;
    }
    for (const FlagBox& box : kFlagBoxes) {
      if (id == box.id) {
        UpdateFindButton(true);
        return;
      }
    }
  }
  CDialog::OnCommand(id, code);
}

void CFindNodeDlg::OnFind() {
  std::string text = Item(lm::kIdFindString).Text();
  if (text.size() > static_cast<size_t>(lm::kFindStringChars)) text.resize(static_cast<size_t>(lm::kFindStringChars));
  values_.text = std::move(text);
  const int checked = CheckedRadioButton(kFirstFieldButton, kLastFieldButton);
  const auto at = std::find(kFieldButtons.begin(), kFieldButtons.end(), checked);
  // The button's place in the table is the field's value: the third gives index 2, Title. With no
  // button checked the search falls back to Hyperlink.
  values_.field = at != kFieldButtons.end() ? static_cast<NodeField>(at - kFieldButtons.begin()) : NodeField::Hyperlink;
  values_.matchCase = Item(lm::kIdFindMatchCase).IsChecked();
  values_.requiredFlags = 0;
  for (const FlagBox& box : kFlagBoxes) {
    if (Item(box.id).IsChecked()) values_.requiredFlags |= box.flag;
  }
  // Ending with the button's own id is how FindNode tells Find from every other way of closing.
  EndDialog(lm::kIdFindButton);
}

// --- the progress window -------------------------------------------------------

CFindProgressDlg::CFindProgressDlg(const std::string& searchText, QWidget* parent)
    : CDialog(Template(lm::kFindProgressDialogId), parent) {
  // The window is created first, since the label filled next must exist.
  Create();
  SetPlainText(Item(lm::kIdSearchingFor), searchText);
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr && screen->refreshRate() > 1) {
    // One frame in whole milliseconds: 60 Hz gives 16, 144 Hz gives 6. The floor of 1 keeps a rate
    // above 1000 Hz from giving 0.
    frameMs_ = std::max<qint64>(1, static_cast<qint64>(1000.0 / screen->refreshRate()));
  } else {
    frameMs_ = kFallbackFrameMs;
  }
  CenterWindow();
  show();
}

// The first call shows its URL at once, as the timer is not yet valid; later ones within the same
// frame are skipped. Events are dispatched on every call, which is how a click on Cancel reaches
// OnCancel. Once set, cancelled_ stays set for this window.
bool CFindProgressDlg::Progress(const char* url) {
  // Setting the text costs a layout and a repaint: once a frame is enough
  // for the eye, while Cancel is looked at for every node.
  if (!sinceShown_.isValid() || sinceShown_.elapsed() >= frameMs_) {
    SetPlainText(Item(lm::kIdProgressUrl), url != nullptr ? url : "");
    sinceShown_.start();
  }
  QCoreApplication::processEvents();
  return cancelled_;
}

std::string CFindProgressDlg::shownUrl() const {
  auto* label = qobject_cast<QLabel*>(Item(lm::kIdProgressUrl).widget());
  return label != nullptr ? label->text().toStdString() : std::string();
}

// --- the commands ----------------------------------------------------------------

bool SearchRunning() { return gSearching; }

bool FindNode(CArborView& view) {
  if (gSearching) return false;
  SearchState& state = TheSearchState();
  FindNodeValues values;
  values.text = state.searchString.value_or(std::string());
  values.field = view.viewMode();
  values.matchCase = state.matchCase;
  values.requiredFlags = state.requiredFlags;
  // On the heap: a window closed while the dialog runs takes it along.
  QPointer<CArborView> alive(&view);
  QPointer<CFindNodeDlg> dialog = new CFindNodeDlg(values, &view);
  const int ended = dialog->DoModal();
  // DoModal dispatches events, so the view may be gone by now; nothing of it may be touched before
  // this test.
  if (dialog == nullptr || alive == nullptr) return false;
  delete dialog;
  if (ended != lm::kIdFindButton) return false;
  // An empty text searches by the flags alone, and Find Next repeats that.
  if (!values.text.empty()) {
    // The text is stored before the search and stays even if nothing is found; field, case and
    // flags are stored only after a hit.
    state.searchString = values.text;
  } else {
    state.searchString.reset();
  }
  SearchPath path{};
  // A path of depth 1 holding the root, with skipFirst false, so the root itself is tested too.
  path[0] = view.root();
  const int result =
      SearchAndShow(view, path, 1, state, values.field, values.matchCase, values.requiredFlags, false, "Find Node");
  if (result > 0) {
    state.field = values.field;
    state.matchCase = values.matchCase;
    state.requiredFlags = values.requiredFlags;
  }
  return true;
}

bool FindNextNode(CArborView& view) {
  if (gSearching) return false;
  CNode* selected = view.SelectedNode();
  if (selected == nullptr) return false;
  const SearchState& state = TheSearchState();
  SearchPath path{};
  // Fills the path from the root down to the selected row's node. The search goes on from there,
  // and skipFirst keeps it from finding that same node again.
  const int depth = PathTo(*selected, path);
  SearchAndShow(view, path, depth, state, state.field, state.matchCase, state.requiredFlags, true, "Find Next");
  return true;
}

void AddFindCommands(CArborView& view, ui::CommandTable& commands) {
  // A search examines the tree: it waits while a walk (an expansion, a
  // refresh, another search) runs and dispatches events.
  commands.Add({lm::kIdFindNode, "&Find Node...", "", [&view] { FindNode(view); },
                [](ui::CmdUI& ui) { ui.Enable(!TreeWorkScope::Running()); }});
  // Both handlers hold the view by reference, so the table must not outlive it; the view's own
  // table meets that.
  commands.Add({lm::kIdFindNext, "Find &Next Node", "", [&view] { FindNextNode(view); },
                [](ui::CmdUI& ui) { ui.Enable(TheSearchState().CanFindNext() && !TreeWorkScope::Running()); }});
}

}  // namespace corvane::browser
