/*
 * Runs a modal dialog of tabbed pages whose controls are built from templates, page by page, as
 * the tabs are reached. Create() builds the tabs and the button row, and a tab change then goes
 * through PageChanged(), which asks the old page to let go before it builds and activates the new
 * one. Button clicks, Enter, Esc and the window's Close button end up in OnCommand(), which tells
 * the built pages and calls EndDialog(). Sheet and pages hold plain pointers to each other, so
 * each destructor clears the other's side.
 */
#include "ui/property_sheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/controls_internal.h"

namespace corvane::ui {

namespace {

// The sheet's own font and its buttons, in dialog units of that font.
constexpr std::string_view kSheetFont = "MS Sans Serif";
constexpr int kSheetPointSize = 8;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kMargin = 7;
constexpr int kButtonGap = 4;

// The order here is the order from left to right in the row. The positions stay 0, 0 because the
// layout in Create() places the buttons.
constexpr resources::ControlTemplate kSheetButtons[] = {
    {resources::Kind::DefPushButton, IDOK, "OK", 0, 0, kButtonWidth, kButtonHeight, resources::kTabStop},
    {resources::Kind::PushButton, IDCANCEL, "Cancel", 0, 0, kButtonWidth, kButtonHeight, resources::kTabStop},
    {resources::Kind::PushButton, kIdHelp, "&Help", 0, 0, kButtonWidth, kButtonHeight,
     resources::kTabStop | resources::kDisabled},
};

}  // namespace

// Keeps a reference to the template, which must therefore outlive the page. Only font and size are
// set here; the controls wait for Create().
CPropertyPage::CPropertyPage(const resources::DialogTemplate& page)
    : tmpl_(page), units_(DialogFont(page.fontName, page.pointSize)), controls_(this, page.program, units_) {
  setFont(DialogFont(page.fontName, page.pointSize));
  setFixedSize(units_.ToPixels(page.cx, page.cy));
}

CPropertyPage::~CPropertyPage() {
  controls_.Destroy();
  if (sheet_) sheet_->ForgetPage(this);
}

DlgItem CPropertyPage::Item(int id) const { return controls_.Item(id); }
void CPropertyPage::CheckRadioButton(int first, int last, int id) { controls_.CheckRadioButton(first, last, id); }
int CPropertyPage::CheckedRadioButton(int first, int last) const { return controls_.CheckedRadioButton(first, last); }

void CPropertyPage::CancelToClose() {
  if (sheet_) sheet_->CancelToClose();
}

void CPropertyPage::Create() {
  if (created_) return;
  // Set before the controls are built, so a call back into Create() from a handler returns at
  // once.
  created_ = true;
  controls_.Build(tmpl_.controls, [this](int id, Notify code) { OnCommand(id, code); });
  // An OnInitDialog() that answers false keeps the focus where it put it.
  if (OnInitDialog()) controls_.FocusFirstTabStop();
}

CPropertySheet::CPropertySheet(std::string_view caption, QWidget* parent)
    : QDialog(parent), units_(DialogFont(kSheetFont, kSheetPointSize)), buttons_(this, "", units_) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFont(DialogFont(kSheetFont, kSheetPointSize));
  setWindowTitle(detail::ToQString(caption));
  setModal(true);
}

CPropertySheet::~CPropertySheet() {
  buttons_.Destroy();
  // The pages belong to the caller: take them back from the tabs.
  for (CPropertyPage* page : pages_) {
    if (tabs_) tabs_->removeTab(tabs_->indexOf(page));
    // A QWidget deletes its children, so a page left with a parent here would be deleted although
    // the caller owns it.
    page->setParent(nullptr);
    // A page that outlives the sheet must not call ForgetPage() on it from its own destructor.
    page->sheet_ = nullptr;
  }
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page || std::find(pages_.begin(), pages_.end(), page) != pages_.end()) return;
  page->sheet_ = this;
  // The page goes into the list before it gets a tab: the first tab added to an empty, already
  // built sheet becomes current at once, and PageChanged() looks the page up by that index.
  pages_.push_back(page);
  if (tabs_) tabs_->addTab(page, QString::fromStdString(page->Caption()));
}

void CPropertySheet::ForgetPage(CPropertyPage* page) {
  pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
  shownPage_ = tabs_ ? tabs_->currentIndex() : -1;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

bool CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= PageCount()) return false;
  if (!created_) {
    startPage_ = index;
    return true;
  }
  tabs_->setCurrentIndex(index);
  // A page may refuse to be left, in which case PageChanged() has already put the old tab back,
  // and the comparison gives false.
  return tabs_->currentIndex() == index;
}

int CPropertySheet::GetActiveIndex() const {
  if (!created_) return startPage_ < PageCount() ? startPage_ : -1;
  return tabs_->currentIndex();
}

void CPropertySheet::Create() {
  if (created_) return;
  created_ = true;
  tabs_ = new QTabWidget(this);
  for (CPropertyPage* page : pages_) tabs_->addTab(page, QString::fromStdString(page->Caption()));
  buttons_.Build(kSheetButtons, [this](int id, Notify code) {
    if (code == Notify::Clicked) SendCommand(id);
  });

  auto* layout = new QVBoxLayout(this);
  const int margin = units_.X(kMargin);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(units_.Y(kButtonGap));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(tabs_);
  auto* row = new QHBoxLayout;
  row->setSpacing(units_.X(kButtonGap));
  row->addStretch(1);
  for (const resources::ControlTemplate& b : kSheetButtons) {
    QWidget* button = buttons_.Item(b.id).widget();
    button->setFixedSize(button->size());
    row->addWidget(button);
  }
  layout->addLayout(row);

  // A page destroyed before Create() can leave startPage_ too high: with startPage_ 2 and two
  // pages left, the clamp gives 1. The inner max keeps the upper bound at 0 for a sheet without
  // pages.
  const int start = std::clamp(startPage_, 0, std::max(0, PageCount() - 1));
  tabs_->setCurrentIndex(start);
  // Called by hand because the signal is connected only afterwards, so the start page is activated
  // once. The buttons exist by now, so the page may already call CancelToClose().
  if (PageCount() > 0) PageChanged(start);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
  OnInitDialog();
}

void CPropertySheet::PageChanged(int index) {
  if (switching_ || index < 0 || index >= PageCount()) return;
  if (CPropertyPage* old = GetPage(shownPage_); old && index != shownPage_ && !old->OnKillActive()) {
    // The page refuses to be left: back to it.
    switching_ = true;
    tabs_->setCurrentIndex(shownPage_);
    switching_ = false;
    return;
  }
  CPropertyPage* page = pages_[static_cast<size_t>(index)];
  shownPage_ = index;
  page->Create();
  page->OnSetActive();
}

int CPropertySheet::DoModal() {
  Create();
  // OnInitDialog() may already have called EndDialog(); the event loop is then not entered.
  if (ended_) return result_;
  const int answer = exec();
  return ended_ ? result_ : answer;
}

void CPropertySheet::EndDialog(int result) {
  ended_ = true;
  result_ = result;
  done(result);
}

DlgItem CPropertySheet::Button(int id) {
  Create();
  return buttons_.Item(id);
}

void CPropertySheet::CancelToClose() {
  cancelToClose_ = true;
  Button(IDOK).SetText("Close");
  Button(IDCANCEL).Disable();
}

void CPropertySheet::SendCommand(int id) { OnCommand(id); }

void CPropertySheet::OnCommand(int id) {
  if (id == IDOK) {
    // Only the page in front can veto OK. One not yet built has no controls to check and is not
    // asked.
    if (CPropertyPage* active = GetActivePage(); active && active->IsCreated() && !active->OnKillActive()) return;
    for (CPropertyPage* page : pages_)
      if (page->IsCreated()) page->OnOK();
    EndDialog(IDOK);
  } else if (id == IDCANCEL) {
    for (CPropertyPage* page : pages_)
      if (page->IsCreated()) page->OnCancel();
    EndDialog(IDCANCEL);
  } else if (id == kIdHelp) {
    OnHelp();
  }
}

// QDialog calls this for Esc and for closing the window. The cancelToClose_ test must come first,
// since CancelToClose() also disables Cancel and the test below would only beep.
void CPropertySheet::reject() {
  // Once changes cannot be undone, leaving the sheet is closing it.
  if (cancelToClose_) {
    SendCommand(IDOK);
    return;
  }
  if (!Button(IDCANCEL).IsEnabled()) {
    QApplication::beep();
    return;
  }
  SendCommand(IDCANCEL);
}

void CPropertySheet::keyPressEvent(QKeyEvent* event) {
  if (detail::RouteEnterKey(
          this, event, [this](int id) { SendCommand(id); }, Button(IDOK)))
    return;
  QDialog::keyPressEvent(event);
}

}  // namespace corvane::ui
