/*
 * Edits the access control of the paths above a document: which realm protects a path, which users
 * it admits, and its two class lists with their order. The selected path is the key to everything
 * shown: changing it runs LoadPath, which sets realm_, fills the users, sets the order buttons and
 * hands over to ShowClassLists, and UpdateButtons then derives the button states from the
 * selections. Edits go to the server configuration at once through the access functions, not when
 * the sheet is confirmed, and are reported through Written or Changed. The small dialogs just
 * collect a choice, which the page reads after they close. activeList_ (0 none, 1 upper, 2 lower)
 * decides which class list New and Delete work on.
 */
#include "browser/windows/access_page.h"

#include <QListWidget>
#include <QPainter>
#include <QWidget>

#include "browser/access_control.h"
#include "browser/windows/node_properties_sheet.h"
#include "platform/message_box.h"
#include "resources/lumetra_properties.h"
#include "resources/lumetra_resources.h"
#include "resources/string_table.h"
#include "sitemodel/node.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

namespace rl = resources::lumetra;
// Names the resource set for both the string lookup and the dialog templates.
constexpr std::string_view kProgram = "lumetra";
constexpr std::string_view kDeletePathQuestion =
    "This will immediately remove all access control for the selected path. Are you sure you want to do this?";
// What a failed write tells the user; the store would otherwise differ from
// what the page shows without a word.
constexpr std::string_view kNoAccessKeyText =
    "The server configuration has no key Access\\Basic, which holds the protected paths: %s cannot be protected.";
// The first slot takes the path and the second the status text, the order in which Filled receives
// them.
constexpr std::string_view kNotProtectedText = "The path %s could not be protected: %s";
constexpr std::string_view kNotRemovedText =
    "The access control of %s was not removed completely: its key holds other keys, which this page does not show.";
constexpr std::string_view kNotChangedText = "The access control of %s could not be changed: %s";

// Puts `first` into the first "%s" and `second` into the next one still in the text. A format with
// one slot simply leaves `second` unused, so "%s cannot be protected" with "/a" gives "/a cannot
// be protected".
std::string Filled(std::string_view format, std::string_view first, std::string_view second = {}) {
  std::string text(format);
  if (std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, first);
  if (std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, second);
  return text;
}

// Falls back to a fixed title when the string table yields nothing, so message boxes are never
// left without a caption.
std::string ApplicationTitle() {
  std::string_view title = resources::LoadString(kProgram, rl::kTitleString);
  return std::string(title.empty() ? "Corvane Lumetra" : title);
}

// The templates are registered before the lookup because dialogs are built from constructor
// initialisers, with no earlier step to do it. The result is dereferenced unchecked, so `id` must
// be a registered dialog.
const resources::DialogTemplate& Template(int id) {
  rl::RegisterPropertyResources();
  return *resources::FindDialog(kProgram, id);
}

}  // namespace

// The frame one pixel inside a class list's client area: yellow while the
// list is the active one, otherwise not drawn (the window colour hides it).
class CNodePropAccess::ListFrame : public QWidget {
 public:
  // A child of the viewport, so Qt deletes it together with the list. It lies on top of the
  // entries, hence mouse events pass through it to the list and no background is painted over the
  // text.
  explicit ListFrame(QWidget* viewport) : QWidget(viewport) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(viewport->rect());
    viewport->installEventFilter(this);
    show();
    raise();
  }
  void SetActive(bool active) {
    active_ = active;
    update();
  }
  bool active() const { return active_; }

 protected:
  // Keeps the frame as large as the viewport, which no layout does for it. Returning false lets
  // the viewport handle the event as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    if (!active_) return;
    QPainter p(this);
    p.setPen(QColor(255, 255, 0));
    // A one pixel pen draws the right and bottom edges one pixel beyond the rectangle's size. In a
    // viewport 100 wide the adjusted rectangle starts at 1 and is 97 wide, so the lines fall on
    // columns 1 and 98, leaving one column free on both sides.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
  }

 private:
  bool active_ = false;
};

// --- dialog 142 ---------------------------------------------------------------

CNewProtectedPathDlg::CNewProtectedPathDlg(const reg::RegKey& serverKey, std::string directoryPath,
                                           std::vector<std::string> offered, QWidget* parent)
    : CDialog(Template(rl::kNewPathDialogId), parent),
      serverKey_(serverKey),
      directoryPath_(std::move(directoryPath)),
      offered_(std::move(offered)) {}

// Both lists are filled before anything is selected, since the default realm is searched for among
// the entries just added. The last candidate path is the one preselected.
bool CNewProtectedPathDlg::OnInitDialog() {
  CenterWindow();
  ui::DlgItem realms = Item(rl::kIdNewPathRealm);
  for (const std::string& realm : access::Realms(serverKey_)) realms.AddString(realm);
  std::string preferred = access::DefaultRealm(serverKey_);
  if (!preferred.empty()) realms.SetCurSel(realms.FindString(-1, preferred));
  ui::DlgItem paths = Item(rl::kIdNewPathPath);
  for (const std::string& candidate : access::NewPathCandidates(directoryPath_, offered_)) paths.AddString(candidate);
  paths.SetCurSel(paths.Count() - 1);
  return true;
}

// The texts are copied into members while the controls still hold them; RunNewPathDialog reads
// them after DoModal returns. An empty path is accepted here and turned away by NewPath.
void CNewProtectedPathDlg::OnOK() {
  path_ = Item(rl::kIdNewPathPath).Text();
  realm_ = Item(rl::kIdNewPathRealm).Text();
  EndDialog(IDOK);
}

// --- dialog 140 ---------------------------------------------------------------

CAvailableUsersDlg::CAvailableUsersDlg(const reg::RegKey& serverKey, std::string realm, QWidget* parent)
    : CDialog(Template(rl::kAvailableUsersDialogId), parent), serverKey_(serverKey), realm_(std::move(realm)) {}

bool CAvailableUsersDlg::OnInitDialog() {
  CenterWindow();
  ui::DlgItem list = Item(rl::kIdAvailableUsers);
  for (const std::string& entry : access::AvailableUsers(serverKey_, realm_)) list.AddString(entry);
  list.FitHorizontalExtent();
  return true;
}

// A double click on a user goes through OnOK like the Add button, so both have the same check for
// a selection.
void CAvailableUsersDlg::OnCommand(int id, ui::Notify code) {
  if (id == rl::kIdAvailableUsers && code == ui::Notify::DoubleClicked) OnOK();
  else CDialog::OnCommand(id, code);
}

void CAvailableUsersDlg::OnOK() {
  ui::DlgItem list = Item(rl::kIdAvailableUsers);
  // "Add" with nothing chosen keeps the dialog open: there is nothing to add.
  if (list.CurSel() == ui::kLbErr) return;
  chosen_ = list.GetText(list.CurSel());
  EndDialog(IDOK);
}

// --- dialog 141 ---------------------------------------------------------------

CNewClassDlg::CNewClassDlg(std::string_view kind, QWidget* parent)
    : CDialog(Template(rl::kNewClassDialogId), parent), kind_(kind) {}

bool CNewClassDlg::OnInitDialog() {
  CenterWindow();
  setWindowTitle(QString::fromStdString("New " + kind_ + " Class"));
  return true;
}

// The text is taken as typed, without trimming or checking.
void CNewClassDlg::OnOK() {
  text_ = Item(rl::kIdNewClassText).Text();
  EndDialog(IDOK);
}

// --- the page -----------------------------------------------------------------

CNodePropAccess::CNodePropAccess(CNode& node, const reg::RegKey& serverKey)
    : CPropertyPage(Template(rl::kAccessPageId)),
      node_(node),
      serverKey_(serverKey),
      directoryPath_(node.path() != nullptr ? node.path() : "") {}

CNodePropAccess::~CNodePropAccess() = default;

// `list` is 1 or 2 as in activeList_, while frames_ counts from 0. Other numbers, and calls before
// OnInitDialog has made the frames, answer false.
bool CNodePropAccess::FrameShown(int list) const {
  return list >= 1 && list <= 2 && frames_[list - 1] != nullptr && frames_[list - 1]->active();
}

// An empty optional means the user cancelled, which callers must keep apart from a confirmed but
// empty path.
std::optional<CNodePropAccess::NewPathChoice> CNodePropAccess::RunNewPathDialog(
    const std::vector<std::string>& offered) {
  CNewProtectedPathDlg dialog(serverKey_, directoryPath_, offered, this);
  if (dialog.DoModal() != IDOK) return std::nullopt;
  return NewPathChoice{dialog.path(), dialog.realm()};
}

std::optional<std::string> CNodePropAccess::RunAvailableUsersDialog() {
  CAvailableUsersDlg dialog(serverKey_, realm_, this);
  if (dialog.DoModal() != IDOK) return std::nullopt;
  return dialog.chosen();
}

std::optional<std::string> CNodePropAccess::RunNewClassDialog(std::string_view kind) {
  CNewClassDlg dialog(kind, this);
  if (dialog.DoModal() != IDOK) return std::nullopt;
  return dialog.text();
}

// Until OnSetActive fills the path list there may be no current path; LoadPath copes with that by
// showing an empty page.
bool CNodePropAccess::OnInitDialog() {
  accessChanged_ = false;
  frames_[0] = new ListFrame(Item(rl::kIdAccessUpperList).listWidget()->viewport());
  frames_[1] = new ListFrame(Item(rl::kIdAccessLowerList).listWidget()->viewport());
  LoadPath();
  return true;
}

// The paths are read again whenever the page becomes active, which also moves the selection back
// to the last path of the list.
bool CNodePropAccess::OnSetActive() {
  FillPathList();
  return true;
}

// The edits are already stored by now, so there is nothing to write, only the Cancel button to
// turn into Close.
void CNodePropAccess::OnOK() {
  if (accessChanged_) CancelToClose();
}

// Works in two stages: controls with selections are handled first and return whatever the
// notification was, then the buttons, which react to clicks alone. For example, with list 1
// active, a selection change in the lower list activates list 2, while one in the upper list just
// refreshes the buttons.
void CNodePropAccess::OnCommand(int id, ui::Notify code) {
  using ui::Notify;
  switch (id) {
    case rl::kIdAccessPath:
      if (code == Notify::SelChange) LoadPath();
      return;
    case rl::kIdAccessUsers:
      if (code == Notify::SelChange || code == Notify::SelCancel) UpdateButtons();
      return;
    case rl::kIdAccessUpperList:
    case rl::kIdAccessLowerList:
      // A list is active from its focus; an entry the user picks in it
      // (which on the desktop comes with the focus) makes it active too.
      if (code == Notify::SetFocus ||
          (code == Notify::SelChange && activeList_ != (id == rl::kIdAccessUpperList ? 1 : 2)))
        ActivateList(id == rl::kIdAccessUpperList ? 1 : 2);
      else if (code == Notify::SelChange || code == Notify::SelCancel) UpdateButtons();
      return;
    default: break;
  }
  if (code != Notify::Clicked) return;
  switch (id) {
    // Both order buttons share one handler because ShowClassLists reads the new order back from
    // them. Here it is also written, as the user chose it.
    case rl::kIdAccessDenyFirst:
    case rl::kIdAccessAllowFirst: ShowClassLists(true); break;
    case rl::kIdAccessNewPath: NewPath(); break;
    case rl::kIdAccessDeletePath: DeletePath(); break;
    case rl::kIdAccessAddUser: AddUser(); break;
    case rl::kIdAccessRemoveUser: RemoveUser(); break;
    case rl::kIdAccessNewClass: NewClass(); break;
    case rl::kIdAccessDeleteClass: DeleteClass(); break;
    default: break;
  }
}

std::string CNodePropAccess::CurrentPath() const { return Item(rl::kIdAccessPath).Text(); }

// The radio buttons are the sole holder of the order; no member mirrors it. Anything but a checked
// allow-first button counts as deny first.
uint32_t CNodePropAccess::Order() const {
  return CheckedRadioButton(rl::kIdAccessAllowFirst, rl::kIdAccessDenyFirst) == rl::kIdAccessAllowFirst
             ? access::kAllowThenDeny
             : access::kDenyThenAllow;
}

// Records that something was stored, on the page and on the sheet around it. If the sheet is of
// another type, the cast gives null and the page's own flag still holds.
void CNodePropAccess::Changed() {
  accessChanged_ = true;
  if (auto* sheet = dynamic_cast<CNodeProperties*>(Sheet())) sheet->MarkAccessChanged();
  CancelToClose();
}

// The common end of a store write: the change is recorded first, then a failure is shown with the
// caller's text.
void CNodePropAccess::Written(uint32_t status, std::string_view failureText) {
  // Cancel can no longer undo what went before, failed or not.
  Changed();
  if (status != reg::kSuccess) MessageBox(failureText, ApplicationTitle(), MbIcon::Stop, MbButtons::Ok);
}

// The text names the path selected at the time of the call, so an operation that moves the
// selection must use the other overload with its own text.
void CNodePropAccess::Written(uint32_t status) {
  Written(status, Filled(kNotChangedText, CurrentPath(), reg::StatusText(status)));
}

void CNodePropAccess::FillPathList() {
  ui::DlgItem paths = Item(rl::kIdAccessPath);
  paths.ResetContent();
  for (const std::string& path : access::ProtectedPathsAbove(serverKey_, directoryPath_)) paths.AddString(path);
  paths.SetCurSel(paths.Count() - 1);  // the most specific path above the document
  LoadPath();
  UpdateButtons();
}

// realm_ is cleared first, so with no path selected it stays empty, and AddUser and RemoveUser
// then do nothing.
void CNodePropAccess::LoadPath() {
  std::string path = CurrentPath();
  realm_.clear();
  if (path.empty()) {
    Item(rl::kIdAccessUsers).ResetContent();
  } else {
    access::PathSettings settings = access::LoadPath(serverKey_, path);
    realm_ = settings.realm;
    // The realm's name is also the name of its list of users, which is why it serves as the list
    // name here and in the user operations.
    FillList(rl::kIdAccessUsers, realm_);
    if (settings.order)
      CheckRadioButton(rl::kIdAccessAllowFirst, rl::kIdAccessDenyFirst,
                       *settings.order == access::kAllowThenDeny ? rl::kIdAccessAllowFirst : rl::kIdAccessDenyFirst);
  }
  Item(rl::kIdAccessRealm).SetText("Realm: " + realm_);
  // Has to follow the setting of the radio buttons, since the order is taken from them. False,
  // because merely showing a path must not write to the store.
  ShowClassLists(false);
  UpdateButtons();
}

// The order decides which captions and lists stand above and below, so swapping it refills both.
// UpdateButtons comes last because refilling drops the selections it looks at.
void CNodePropAccess::ShowClassLists(bool writeOrder) {
  uint32_t order = Order();
  access::ClassLists lists = access::ListsFor(order);
  Item(rl::kIdAccessUpperCaption).SetText(lists.upperCaption);
  Item(rl::kIdAccessLowerCaption).SetText(lists.lowerCaption);
  FillList(rl::kIdAccessUpperList, lists.upperList);
  FillList(rl::kIdAccessLowerList, lists.lowerList);
  if (writeOrder) Written(access::WriteOrder(serverKey_, CurrentPath(), order));
  UpdateButtons();
}

// The control is emptied before the check, so a missing path or list name leaves it blank rather
// than showing the entries of the previous path.
void CNodePropAccess::FillList(int listId, std::string_view listName) {
  ui::DlgItem list = Item(listId);
  list.ResetContent();
  std::string path = CurrentPath();
  if (path.empty() || listName.empty()) return;
  for (const std::string& entry : access::ReadList(serverKey_, path, listName)) list.AddString(entry);
  list.FitHorizontalExtent();
}

// Copies the entries in the order shown, which is the order RewriteList is then given.
std::vector<std::string> CNodePropAccess::Entries(int listId) const {
  ui::DlgItem list = Item(listId);
  std::vector<std::string> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(list.GetText(i));
  return entries;
}

void CNodePropAccess::NewPath() {
  std::optional<NewPathChoice> choice = RunNewPathDialog(Entries(rl::kIdAccessPath));
  if (!choice || choice->path.empty()) return;
  // The store is written before the path list is touched, so a path that could not be protected
  // does not appear in it.
  if (const uint32_t status = access::NewPath(serverKey_, choice->path, choice->realm); status != reg::kSuccess) {
    reg::RegKey basic;
    // Opened just to choose the message: if the parent key itself is absent, the user is told so
    // instead of getting a bare status text.
    const bool noAccessKey = reg::RegOpenKey(serverKey_, "Access\\Basic", reg::Access::Read, basic) != reg::kSuccess;
    Written(status, noAccessKey ? Filled(kNoAccessKeyText, choice->path)
                                : Filled(kNotProtectedText, choice->path, reg::StatusText(status)));
    return;
  }
  ui::DlgItem paths = Item(rl::kIdAccessPath);
  // A path already listed is selected again rather than added twice.
  int at = paths.FindStringExact(-1, choice->path);
  if (at == ui::kLbErr) at = paths.AddString(choice->path);
  paths.SetCurSel(at);
  Changed();
  // Setting the selection from code is followed by an explicit load, so realm, users and classes
  // belong to the new path.
  LoadPath();
  UpdateButtons();
}

// The path is copied at the start because the selection moves to "/" before the result is
// reported, and the message must name the path that was deleted. realm_ likewise has to be used
// before LoadPath replaces it.
void CNodePropAccess::DeletePath() {
  std::string path = CurrentPath();
  if (!access::CanDeletePath(path)) return;
  if (MessageBox(kDeletePathQuestion, ApplicationTitle(), MbIcon::Question, MbButtons::YesNo) != IDYES) return;
  const uint32_t status = access::DeletePath(serverKey_, path, realm_);
  ui::DlgItem paths = Item(rl::kIdAccessPath);
  // The entry leaves the list whatever the status; OnSetActive rebuilds the list from the store
  // the next time the page is shown.
  paths.DeleteString(paths.CurSel());
  paths.SetCurSel(paths.FindString(-1, "/"));
  // An access-denied status gets its own text, as it stands for a key that still holds other keys;
  // other failures get the general one.
  Written(status, status == reg::kAccessDenied ? Filled(kNotRemovedText, path)
                                               : Filled(kNotChangedText, path, reg::StatusText(status)));
  LoadPath();
  UpdateButtons();
}

void CNodePropAccess::AddUser() {
  // Without a realm there is nowhere to put users.
  if (realm_.empty()) return;
  std::optional<std::string> chosen = RunAvailableUsersDialog();
  if (!chosen || chosen->empty()) return;
  // Stored first and shown only on success, so the list does not display a user the configuration
  // lacks.
  const uint32_t status = access::AppendEntry(serverKey_, CurrentPath(), realm_, *chosen);
  if (status == reg::kSuccess) {
    Item(rl::kIdAccessUsers).AddString(*chosen);
    Item(rl::kIdAccessUsers).FitHorizontalExtent();
  }
  Written(status);
  UpdateButtons();
}

// The entry is taken out of the control first, because what remains there is what gets written:
// with a, b and c listed and b selected, RewriteList receives a and c.
void CNodePropAccess::RemoveUser() {
  ui::DlgItem users = Item(rl::kIdAccessUsers);
  if (users.CurSel() == ui::kLbErr || realm_.empty()) return;
  users.DeleteString(users.CurSel());
  const uint32_t status = access::RewriteList(serverKey_, CurrentPath(), realm_, Entries(rl::kIdAccessUsers));
  FillList(rl::kIdAccessUsers, realm_);  // shows what the store now holds
  Written(status);
  UpdateButtons();
}

void CNodePropAccess::NewClass() {
  uint32_t order = Order();
  // Without an active list the target is the lower one, though UpdateButtons disables the New
  // button in that state.
  int target = activeList_ == 1 ? 1 : 2;
  // A list's kind depends on both its position and the order: the same upper list holds the other
  // kind once the order is switched.
  std::string_view kind = access::ClassKind(target, order);
  std::optional<std::string> text = RunNewClassDialog(kind);
  if (!text) return;
  const uint32_t status = access::AppendEntry(serverKey_, CurrentPath(), access::ListNameOfKind(kind), *text);
  if (status == reg::kSuccess) {
    ui::DlgItem list = Item(target == 1 ? rl::kIdAccessUpperList : rl::kIdAccessLowerList);
    list.AddString(*text);
    list.FitHorizontalExtent();
  }
  // No list is active afterwards, so the frame disappears and New stays disabled until the user
  // enters a list again.
  activeList_ = 0;
  Written(status);
  UpdateButtons();
}

// Like RemoveUser, drops the selected entry from the control, writes the rest and fills the list
// again from the store, so after a failed write the display follows the store and not the attempt.
void CNodePropAccess::DeleteClass() {
  uint32_t order = Order();
  int target = activeList_ == 1 ? 1 : 2;
  int listId = target == 1 ? rl::kIdAccessUpperList : rl::kIdAccessLowerList;
  ui::DlgItem list = Item(listId);
  if (list.CurSel() == ui::kLbErr) return;  // nothing chosen in that list: nothing to rewrite
  std::string_view listName = access::ListNameOfKind(access::ClassKind(target, order));
  list.DeleteString(list.CurSel());
  const uint32_t status = access::RewriteList(serverKey_, CurrentPath(), listName, Entries(listId));
  FillList(listId, listName);
  activeList_ = 0;
  Written(status);
  UpdateButtons();
}

// Takes 1 or 2. The selection of the other list is cleared, so that a chosen class lies in the
// list DeleteClass will work on.
void CNodePropAccess::ActivateList(int list) {
  activeList_ = list;
  Item(list == 1 ? rl::kIdAccessLowerList : rl::kIdAccessUpperList).SetCurSel(-1);
  UpdateButtons();
}

// Derives frames and button states afresh from the selections and activeList_, so it must run
// after a change to either. With activeList_ at 0 neither frame is drawn.
void CNodePropAccess::UpdateButtons() {
  for (int i = 0; i < 2; ++i)
    if (frames_[i] != nullptr) frames_[i]->SetActive(activeList_ == i + 1);
  std::string path = CurrentPath();
  Item(rl::kIdAccessDeletePath).Enable(access::CanDeletePath(path));
  Item(rl::kIdAccessRemoveUser).Enable(Item(rl::kIdAccessUsers).CurSel() != ui::kLbErr);
  Item(rl::kIdAccessNewClass).Enable(activeList_ != 0);
  // One chosen entry in either list is enough; DeleteClass itself checks that its target list has
  // one.
  Item(rl::kIdAccessDeleteClass)
      .Enable(Item(rl::kIdAccessUpperList).CurSel() != ui::kLbErr ||
              Item(rl::kIdAccessLowerList).CurSel() != ui::kLbErr);
}

}  // namespace corvane::browser
