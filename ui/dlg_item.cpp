/*
 * Gives dialog code one set of calls for controls of different kinds, finding the real widget
 * behind a ControlRecord by dynamic_cast at each call. Calls on lists and combos go through
 * Entries, which hides whether the rows sit in a list widget, a combo or a model. An item without
 * a record is harmless to use: setters do nothing and getters answer an empty or error value.
 * Changes to entries, selections and check marks run inside a QuietScope, so the dialog's handler
 * hears of the user's actions and not of these.
 */
#include "ui/dlg_item.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>

#include "ui/control_set.h"
#include "ui/controls_internal.h"
#include "ui/tab_stops.h"

namespace corvane::ui {

using resources::Kind;

namespace {

// toStdString gives UTF-8, the encoding ToQString reads, so texts survive the way in and out.
std::string S(const QString& text) { return text.toStdString(); }

// The entries of a list box, a simple combo's list or a drop-down combo,
// behind one face.
class Entries {
 public:
  // Sets at most one of the three pointers. A null record or a control without entries leaves them
  // all null, and valid() is then false.
  explicit Entries(const detail::ControlRecord* r) {
    if (!r) return;
    if (auto* simple = dynamic_cast<detail::SimpleComboWidget*>(r->widget)) list_ = simple->list();
    else if (auto* l = dynamic_cast<QListWidget*>(r->widget)) list_ = l;
    else if (auto* v = dynamic_cast<detail::ModelListBox*>(r->widget)) view_ = v;
    else combo_ = dynamic_cast<QComboBox*>(r->widget);
  }
  bool valid() const { return list_ || combo_ || view_; }
  // A no-data list's rows are its model's: code reads and selects them only.
  bool readOnly() const { return view_ != nullptr; }
  int count() const {
    if (view_) return view_->model() ? view_->model()->rowCount() : 0;
    return list_ ? list_->count() : combo_ ? combo_->count() : 0;
  }
  QString text(int i) const {
    // The range check also guards the pointers below: with no list, combo or model the count is 0,
    // so every index is refused.
    if (i < 0 || i >= count()) return {};
    if (view_) return view_->model()->index(i, 0).data().toString();
    return list_ ? list_->item(i)->text() : combo_->itemText(i);
  }
  void insert(int i, const QString& text) {
    if (list_) {
      list_->insertItem(i, text);
    } else if (combo_) {
      const bool wasEmpty = combo_->count() == 0;
      const int selected = combo_->currentIndex();
      combo_->insertItem(i, text);
      // A combo has no selection until one is made; Qt would pick the first entry.
      if (wasEmpty && selected < 0) combo_->setCurrentIndex(-1);
    }
  }
  void remove(int i) {
    if (list_) {
      // Asked before the take, because Qt moves the current row to a neighbour when the current
      // one goes.
      const bool wasSelected = curSel() == i;
      // takeItem hands the item over to the caller, so it is deleted here.
      delete list_->takeItem(i);
      // Taking the selected entry out leaves no selection.
      if (wasSelected) select(-1);
    } else if (combo_) {
      combo_->removeItem(i);
    }
  }
  void clear() {
    if (list_) list_->clear();
    else if (combo_) combo_->clear();
  }
  int curSel() const {
    if (view_) {
      // The view can be without a selection model until a model is set.
      const QModelIndexList chosen =
          view_->selectionModel() ? view_->selectionModel()->selectedIndexes() : QModelIndexList{};
      return chosen.isEmpty() ? kLbErr : chosen.front().row();
    }
    if (list_) {
      // Reads the selection and not the current row, since a list can have a current row that is
      // not selected.
      const QList<QListWidgetItem*> chosen = list_->selectedItems();
      return chosen.isEmpty() ? kLbErr : list_->row(chosen.front());
    }
    return combo_ ? combo_->currentIndex() : kLbErr;
  }
  void select(int i) {
    if (view_ && view_->selectionModel()) {
      if (i < 0) {
        view_->selectionModel()->clear();
      } else {
        const QModelIndex index = view_->model()->index(i, 0);
        view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        view_->scrollTo(index);
      }
    } else if (list_) {
      if (i < 0) {
        list_->clearSelection();
        // clearSelection leaves the current row in place, so it is taken away separately.
        list_->setCurrentRow(-1, QItemSelectionModel::Clear);
      } else {
        list_->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
        list_->scrollToItem(list_->item(i));
      }
    } else if (combo_) {
      combo_->setCurrentIndex(i);
    }
  }
  bool setData(int i, const QString& data) {
    // Refuses a no-data list, whose rows belong to its model. The string is kept under
    // Qt::UserRole, beside the entry's visible text.
    if (i < 0 || i >= count() || view_) return false;
    if (list_) list_->item(i)->setData(Qt::UserRole, data);
    else combo_->setItemData(i, data, Qt::UserRole);
    return true;
  }
  QString data(int i) const {
    if (i < 0 || i >= count() || view_) return {};
    return (list_ ? list_->item(i)->data(Qt::UserRole) : combo_->itemData(i, Qt::UserRole)).toString();
  }

 private:
  QListWidget* list_ = nullptr;
  QComboBox* combo_ = nullptr;
  detail::ModelListBox* view_ = nullptr;
};

// Null for a null record, which QuietScope accepts and ignores.
detail::ControlSet* OwnerOf(const detail::ControlRecord* r) { return r ? r->owner : nullptr; }

// The view of a list box, a simple combo's list or a no-data list.
QAbstractItemView* ListViewOf(const detail::ControlRecord* r) {
  // A drop-down combo gets null here: its list is a popup and not the control itself.
  if (!r) return nullptr;
  if (auto* simple = dynamic_cast<detail::SimpleComboWidget*>(r->widget)) return simple->list();
  return dynamic_cast<QListView*>(r->widget);
}

}  // namespace

// Without a record the four getters answer neutral values, so callers that must tell a missing
// control apart cannot go by kind(), which says Text.
int DlgItem::id() const { return record_ ? record_->tmpl.id : resources::kNoId; }
Kind DlgItem::kind() const { return record_ ? record_->tmpl.kind : Kind::Text; }
uint32_t DlgItem::style() const { return record_ ? record_->tmpl.style : 0; }
QWidget* DlgItem::widget() const { return record_ ? record_->widget : nullptr; }

QListWidget* DlgItem::listWidget() const {
  if (!record_) return nullptr;
  if (auto* simple = dynamic_cast<detail::SimpleComboWidget*>(record_->widget)) return simple->list();
  return dynamic_cast<QListWidget*>(record_->widget);
}

void DlgItem::Enable(bool enable) {
  if (record_) record_->widget->setEnabled(enable);
}
bool DlgItem::IsEnabled() const { return record_ && record_->widget->isEnabled(); }

void DlgItem::Show(bool show) {
  if (record_) record_->widget->setVisible(show);
}
// Asks whether the control itself was hidden. isVisible() would be false for every control while
// the dialog is not shown yet.
bool DlgItem::IsVisible() const { return record_ && !record_->widget->isHidden(); }

void DlgItem::SetFocus() {
  if (!record_) return;
  QWidget* w = record_->widget;
  // A simple combo passes the focus on to its edit, its focus proxy.
  w->setFocus(Qt::OtherFocusReason);
  if (auto* edit = dynamic_cast<QLineEdit*>(w)) edit->selectAll();
  else if (auto* simple = dynamic_cast<detail::SimpleComboWidget*>(w)) simple->edit()->selectAll();
  else if (auto* multi = dynamic_cast<QPlainTextEdit*>(w)) multi->selectAll();
}

bool DlgItem::HasFocus() const {
  if (!record_) return false;
  // The window remembers its focus widget even while it is inactive. The ancestor test counts an
  // inner part, such as a simple combo's edit, as the control.
  QWidget* focus = record_->widget->window()->focusWidget();
  return focus && (focus == record_->widget || record_->widget->isAncestorOf(focus));
}

void DlgItem::SetText(std::string_view text) {
  if (!record_) return;
  QWidget* w = record_->widget;
  const QString t = detail::ToQString(text);
  if (auto* edit = dynamic_cast<QLineEdit*>(w)) {
    edit->setText(t);
  } else if (auto* multi = dynamic_cast<QPlainTextEdit*>(w)) {
    multi->setPlainText(t);
  } else if (auto* simple = dynamic_cast<detail::SimpleComboWidget*>(w)) {
    simple->edit()->setText(t);
  } else if (auto* combo = dynamic_cast<QComboBox*>(w)) {
    detail::ControlSet::QuietScope quiet(OwnerOf(record_));
    // A fixed combo can only show one of its entries: the text is looked up without regard to
    // case, and no match gives -1, which clears the selection.
    if (combo->isEditable()) combo->setEditText(t);
    else combo->setCurrentIndex(combo->findText(t, Qt::MatchFixedString));
  } else if (auto* label = dynamic_cast<QLabel*>(w)) {
    // The property keeps the text as given, for Text() to return. A label without a buddy would
    // draw the "&" itself, so "&Name" is shown as "Name" while Text() still answers "&Name".
    label->setProperty("corvaneText", t);
    label->setText(label->buddy() ? t : detail::StripMnemonic(t));
  } else if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
    button->setText(t);
  } else if (auto* group = dynamic_cast<QGroupBox*>(w)) {
    group->setTitle(t);
  }
}

std::string DlgItem::Text() const {
  if (!record_) return {};
  QWidget* w = record_->widget;
  if (auto* edit = dynamic_cast<QLineEdit*>(w)) return S(edit->text());
  if (auto* multi = dynamic_cast<QPlainTextEdit*>(w)) return S(multi->toPlainText());
  if (auto* simple = dynamic_cast<detail::SimpleComboWidget*>(w)) return S(simple->edit()->text());
  if (auto* combo = dynamic_cast<QComboBox*>(w)) return S(combo->currentText());
  if (auto* label = dynamic_cast<QLabel*>(w)) return S(label->property("corvaneText").toString());
  if (auto* button = dynamic_cast<QAbstractButton*>(w)) return S(button->text());
  if (auto* group = dynamic_cast<QGroupBox*>(w)) return S(group->title());
  // A list box has no text of its own and answers its selected entry. Simple combos must be tested
  // earlier, because ListViewOf matches them too and their text is the edit's.
  if (ListViewOf(record_)) return GetText(CurSel());
  return {};
}

void DlgItem::SetInt(int value) { SetText(std::to_string(value)); }

std::optional<int> DlgItem::Int() const {
  bool ok = false;
  // The whole trimmed text must be a decimal number that fits an int: " 42 " gives 42, while "",
  // "42 px" and an overflowing value give nullopt.
  const int value = QString::fromStdString(Text()).trimmed().toInt(&ok, 10);
  return ok ? std::optional<int>(value) : std::nullopt;
}

void DlgItem::LimitText(int maxChars) {
  if (!record_) return;
  record_->tmpl.maxLength = std::max(0, maxChars);
  // Zero or less means no particular limit; passed on as 0, it would let QLineEdit hold nothing.
  const int qtLimit = maxChars > 0 ? maxChars : 32767;
  if (auto* edit = dynamic_cast<QLineEdit*>(record_->widget)) edit->setMaxLength(qtLimit);
  else if (auto* simple = dynamic_cast<detail::SimpleComboWidget*>(record_->widget))
    simple->edit()->setMaxLength(qtLimit);
  else if (auto* combo = dynamic_cast<QComboBox*>(record_->widget); combo && combo->lineEdit())
    combo->lineEdit()->setMaxLength(qtLimit);
}

void DlgItem::SetSel(int start, int end) {
  if (!record_) return;
  QLineEdit* edit = dynamic_cast<QLineEdit*>(record_->widget);
  if (auto* simple = dynamic_cast<detail::SimpleComboWidget*>(record_->widget)) edit = simple->edit();
  if (edit) {
    const int length = static_cast<int>(edit->text().size());
    const int from = std::clamp(start, 0, length);
    // With "abcdef", SetSel(2, -1) runs from 2 to 6 and selects four characters. SetSel(4, 1) has
    // its end raised to 4, which makes the length 0.
    const int to = end < 0 ? length : std::clamp(end, from, length);
    edit->setSelection(from, to - from);
  } else if (auto* multi = dynamic_cast<QPlainTextEdit*>(record_->widget)) {
    QTextCursor cursor = multi->textCursor();
    const int length = static_cast<int>(multi->toPlainText().size());
    // The first position sets the anchor and the second drags the caret. Unlike in the line edit,
    // an end before the start selects backwards: SetSel(4, 1) covers the characters from 1 to 4.
    cursor.setPosition(std::clamp(start, 0, length));
    cursor.setPosition(end < 0 ? length : std::clamp(end, 0, length), QTextCursor::KeepAnchor);
    // textCursor() returned a copy, so the selection shows only once it is set back.
    multi->setTextCursor(cursor);
  }
}

void DlgItem::Check(bool checked) {
  auto* button = record_ ? dynamic_cast<QAbstractButton*>(record_->widget) : nullptr;
  if (!button || !button->isCheckable()) return;
  detail::ControlSet::QuietScope quiet(OwnerOf(record_));
  QButtonGroup* group = button->group();
  if (!checked && group && group->exclusive()) {
    // An exclusive group refuses to lose its last check mark; code may take it.
    group->setExclusive(false);
    button->setChecked(false);
    // Exclusive again at once, so that the next check mark clears the others as before.
    group->setExclusive(true);
  } else {
    // Checking a button in an exclusive group makes Qt clear the one checked before.
    button->setChecked(checked);
  }
}

bool DlgItem::IsChecked() const {
  auto* button = record_ ? dynamic_cast<QAbstractButton*>(record_->widget) : nullptr;
  return button && button->isChecked();
}

void DlgItem::Click() {
  // Unlike Check, this opens no QuietScope, so it acts as the user's click does. Qt ignores it on
  // a disabled button.
  if (auto* button = record_ ? dynamic_cast<QAbstractButton*>(record_->widget) : nullptr) button->click();
}

int DlgItem::AddString(std::string_view text) {
  Entries entries(record_);
  if (!entries.valid() || entries.readOnly()) return kLbErr;
  detail::ControlSet::QuietScope quiet(OwnerOf(record_));
  const QString t = detail::ToQString(text);
  int index = entries.count();
  if (record_->tmpl.style & resources::kSort) {
    // After the last entry that does not sort after the new one.
    int low = 0, high = entries.count();
    // The entries must be in order already; InsertString ignores kSort and can break that. Adding
    // "pear" to "apple", "Pear", "zoo": mid 1 is equal, so low becomes 2; mid 2 sorts after, so
    // high becomes 2, and the new entry lands behind "Pear".
    while (low < high) {
      const int mid = (low + high) / 2;
      if (QString::compare(entries.text(mid), t, Qt::CaseInsensitive) <= 0) low = mid + 1;
      else high = mid;
    }
    index = low;
  }
  entries.insert(index, t);
  return index;
}

int DlgItem::InsertString(int index, std::string_view text) {
  Entries entries(record_);
  // An index equal to the count appends, as -1 does.
  if (!entries.valid() || entries.readOnly() || index > entries.count() || index < -1) return kLbErr;
  detail::ControlSet::QuietScope quiet(OwnerOf(record_));
  const int at = index < 0 ? entries.count() : index;
  entries.insert(at, detail::ToQString(text));
  return at;
}

int DlgItem::DeleteString(int index) {
  Entries entries(record_);
  if (!entries.valid() || entries.readOnly() || index < 0 || index >= entries.count()) return kLbErr;
  detail::ControlSet::QuietScope quiet(OwnerOf(record_));
  entries.remove(index);
  // Answers how many entries are left, so 0 is a success.
  return entries.count();
}

void DlgItem::ResetContent() {
  Entries entries(record_);
  // No validity check is needed: the scope accepts a null owner, and clear() does nothing for a
  // control without entries or with a model.
  detail::ControlSet::QuietScope quiet(OwnerOf(record_));
  entries.clear();
}

int DlgItem::Count() const {
  Entries entries(record_);
  return entries.valid() ? entries.count() : kLbErr;
}

std::string DlgItem::GetText(int index) const { return S(Entries(record_).text(index)); }

int DlgItem::CurSel() const {
  Entries entries(record_);
  return entries.valid() ? entries.curSel() : kLbErr;
}

bool DlgItem::SetCurSel(int index) {
  Entries entries(record_);
  if (!entries.valid()) return false;
  detail::ControlSet::QuietScope quiet(OwnerOf(record_));
  const bool inRange = index >= 0 && index < entries.count();
  // An index out of range clears the selection, so SetCurSel(-1) does its work and still answers
  // false.
  entries.select(inRange ? index : -1);
  return inRange;
}

namespace {

template <typename Match>
int SearchFrom(const Entries& entries, int startAfter, Match match) {
  const int count = entries.count();
  if (count <= 0) return kLbErr;
  // Starts behind `startAfter` and wraps round, trying that entry last: with 4 entries and
  // startAfter 2 the order is 3, 0, 1, 2. A negative or too large value starts at 0.
  const int first = (startAfter < 0 || startAfter >= count) ? 0 : startAfter + 1;
  for (int step = 0; step < count; ++step) {
    const int i = (first + step) % count;
    if (match(entries.text(i))) return i;
  }
  return kLbErr;
}

}  // namespace

int DlgItem::FindString(int startAfter, std::string_view prefix) const {
  const QString p = detail::ToQString(prefix);
  // "ab" finds "Abacus" here, while FindStringExact needs the whole entry to be "ab" in either
  // case.
  return SearchFrom(Entries(record_), startAfter,
                    [&](const QString& t) { return t.startsWith(p, Qt::CaseInsensitive); });
}

int DlgItem::FindStringExact(int startAfter, std::string_view text) const {
  const QString p = detail::ToQString(text);
  return SearchFrom(Entries(record_), startAfter,
                    [&](const QString& t) { return QString::compare(t, p, Qt::CaseInsensitive) == 0; });
}

bool DlgItem::SetItemString(int index, std::string_view data) {
  return Entries(record_).setData(index, detail::ToQString(data));
}

std::string DlgItem::ItemString(int index) const { return S(Entries(record_).data(index)); }

void DlgItem::SetHorizontalExtent(int pixels) {
  if (!record_) return;
  // Kept in the record for any kind of control, so HorizontalExtent() answers it even where no
  // list takes it.
  record_->extent = std::max(0, pixels);
  if (auto* list = dynamic_cast<detail::ListBoxWidget*>(record_->widget)) list->SetExtent(pixels);
  else if (auto* view = dynamic_cast<detail::ModelListBox*>(record_->widget)) view->SetExtent(pixels);
}

void DlgItem::SetModel(QAbstractItemModel* model) {
  // The view does not own its model, so the caller keeps it alive while the list uses it.
  if (auto* view = record_ ? dynamic_cast<detail::ModelListBox*>(record_->widget) : nullptr) view->setModel(model);
}

int DlgItem::HorizontalExtent() const { return record_ ? record_->extent : 0; }

int DlgItem::TextWidth(std::string_view text) const {
  if (!record_) return 0;
  // Measured in the control's own font, which the rows are drawn with.
  return QFontMetrics(record_->widget->font()).horizontalAdvance(detail::ToQString(text));
}

namespace {

TabbedItemDelegate* TabbedDelegateOf(QAbstractItemView* list) {
  // Null for a list still on Qt's own delegate, which tells callers that no tab stops were set.
  return list ? dynamic_cast<TabbedItemDelegate*>(list->itemDelegate()) : nullptr;
}

}  // namespace

void DlgItem::FitHorizontalExtent() {
  const int count = Count();
  // The delegate decides how rows are measured, so SetTabStops has to come before this call. Every
  // entry is read, which for a no-data list means asking its model for each row.
  const bool tabbed = TabbedDelegateOf(ListViewOf(record_)) != nullptr;
  int widest = 0;
  for (int i = 0; i < count; ++i)
    widest = std::max(widest, tabbed ? TabbedTextWidth(GetText(i)) : TextWidth(GetText(i)));
  // Entries 80, 140 and 95 pixels wide give an extent of 140, so a list showing 120 scrolls by 20.
  // An empty list gets 0 and no scroll bar.
  SetHorizontalExtent(widest);
}

void DlgItem::SetTabStops(std::span<const int> dialogUnits) {
  QAbstractItemView* list = ListViewOf(record_);
  if (!record_ || list == nullptr) return;
  // Stops are scaled by the dialog's base width, as the template's own coordinates are.
  TabStops stops = TabStops::FromDialogUnits(dialogUnits, record_->owner->units().baseX());
  if (TabbedItemDelegate* delegate = TabbedDelegateOf(list)) {
    // Reuses the delegate, because a view does not delete one that is replaced.
    delegate->SetStops(std::move(stops));
  } else {
    list->setItemDelegate(new TabbedItemDelegate(std::move(stops), list));
  }
  list->viewport()->update();
}

int DlgItem::TabbedTextWidth(std::string_view text) const {
  if (!record_) return 0;
  const QFontMetrics metrics(record_->widget->font());
  if (TabbedItemDelegate* delegate = TabbedDelegateOf(ListViewOf(record_)))
    return delegate->stops().TextWidth(metrics, text);
  // Without a tabbed delegate the text is measured with the stops an empty list of units gives.
  return TabStops::FromDialogUnits({}, record_->owner->units().baseX()).TextWidth(metrics, text);
}

void DlgItem::SetIcon(const QIcon& icon) {
  if (!record_ || record_->tmpl.kind != resources::Kind::Icon) return;
  if (auto* label = qobject_cast<QLabel*>(record_->widget)) {
    // A label without a size yet gets a 32 by 32 picture, since an empty size would give an empty
    // pixmap.
    const QSize size = label->size().isEmpty() ? QSize(32, 32) : label->size();
    label->setPixmap(icon.pixmap(size));
  }
}

}  // namespace corvane::ui
