/*
 * Builds a dialog's controls from resource templates as Qt children of a host widget and reports
 * what happens to them as an id with a Notify code. Build makes a record per template, then its
 * widget, position and focus rules, and finally ties labels to their controls. Signals and focus
 * events meet in Notified, which passes them to the handler unless quiet_ is raised. Slots and
 * event filters hold plain pointers to the records, so a record must outlive its widget.
 * RouteEnterKey stands apart and decides which button Enter presses in a window.
 */
#include "ui/control_set.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>

#include "platform/message_box.h"
#include "ui/accessible_buttons.h"
#include "ui/controls_internal.h"
#include "ui/icons.h"

namespace corvane::ui::detail {

using resources::Kind;

namespace {

constexpr int kIconPixels = 32;      // icon controls size themselves to the icon
constexpr int kComboRowPadding = 2;  // pixels a dropped list's row adds to the font height

bool Has(const resources::ControlTemplate& c, uint32_t flag) { return (c.style & flag) != 0; }

// Used both for the tab chain and for choosing the control a label's mnemonic leads to, so the two
// agree.
bool TakesFocus(Kind kind) {
  switch (kind) {
    case Kind::GroupBox:
    case Kind::Text:
    case Kind::Icon:
    case Kind::EtchedLine: return false;
    default: return true;
  }
}

constexpr char kTemplateTabStop[] = "corvaneTabStop";

// Tab into a radio group lands on its checked button, as users expect, so
// that Space there changes nothing: the checked button holds the group's tab
// stop. With none checked, the template's tab stop keeps it.
void MoveGroupTabStop(QButtonGroup* group) {
  const QList<QAbstractButton*> buttons = group->buttons();
  bool groupHasTabStop = false;
  for (QAbstractButton* b : buttons) groupHasTabStop = groupHasTabStop || b->property(kTemplateTabStop).toBool();
  // A group whose template gives no button a tab stop stays out of the tab order, whichever button
  // is checked.
  if (!groupHasTabStop) return;
  QAbstractButton* checked = group->checkedButton();
  for (QAbstractButton* b : buttons) {
    // With the template's stop on A and B checked, B gets StrongFocus and A drops to ClickFocus:
    // Tab reaches B, while the mouse can still focus A.
    const bool stop = checked ? b == checked : b->property(kTemplateTabStop).toBool();
    b->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

bool IsEnterKey(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

// Reports focus changes of lists and edits, and gives Enter in a multi-line
// edit without kWantReturn to the dialog, as the platform does.
class ControlEventFilter : public QObject {
 public:
  // The record is not owned. The parent is the watched widget, so the filter goes with it, before
  // Destroy frees the record.
  ControlEventFilter(QWidget* host, const ControlRecord* record, QObject* parent)
      : QObject(parent), host_(host), record_(record) {}

  // Focus events are reported and then still reach the widget; only a key handed to the dialog is
  // swallowed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: record_->owner->Notified(*record_, Notify::SetFocus); break;
      case QEvent::FocusOut: record_->owner->Notified(*record_, Notify::KillFocus); break;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool multiLine = record_->tmpl.kind == Kind::Edit && Has(record_->tmpl, resources::kMultiLine);
        // Ctrl+Enter is left to the edit.
        if (multiLine && !Has(record_->tmpl, resources::kWantReturn) && IsEnterKey(key) &&
            !(key->modifiers() & Qt::ControlModifier)) {
          QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
          // Unaccepted, the key travels up to the dialog like any other.
          QApplication::sendEvent(host_, &copy);
          // Keeps the key from the edit, which would otherwise insert a line break as well.
          return true;
        }
        break;
      }
      default: break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* host_;
  const ControlRecord* record_;
};

}  // namespace

ControlSet::ControlSet(QWidget* host, std::string_view program, const DialogUnits& units)
    : host_(host), program_(program), units_(units) {}

ControlSet::~ControlSet() { Destroy(); }

void ControlSet::Destroy() {
  // Deleting a widget can still cause focus or selection signals, and the handler must not hear of
  // controls that are going away.
  ++quiet_;
  for (auto& r : records_) {
    delete r->widget;
    r->widget = nullptr;
  }
  // Only after the loop, because the slots and filters of the widgets point into the records.
  records_.clear();
  --quiet_;
}

// Controls with kNoId cannot be looked up, and with a duplicate id the first in template order is
// found. The item is made from the record's address, and Destroy frees the records.
DlgItem ControlSet::Item(int id) const {
  if (id == resources::kNoId) return DlgItem();
  for (const auto& r : records_)
    if (r->tmpl.id == id) return DlgItem(r.get());
  return DlgItem();
}

void ControlSet::FocusFirstTabStop() {
  for (const auto& r : records_) {
    // isHidden rather than isVisible: before the host is shown no child counts as visible, yet the
    // first stop must be found then too. The flag is the template's, which MoveGroupTabStop does
    // not change.
    if ((r->tmpl.style & resources::kTabStop) && r->widget->isEnabled() && !r->widget->isHidden()) {
      DlgItem(r.get()).SetFocus();
      return;
    }
  }
}

// Both ends of the range count. Other kinds of control with an id in the range are left alone.
void ControlSet::CheckRadioButton(int first, int last, int id) {
  for (const auto& r : records_) {
    if (r->tmpl.kind != Kind::RadioButton || r->tmpl.id < first || r->tmpl.id > last) continue;
    DlgItem(r.get()).Check(r->tmpl.id == id);
  }
}

// Answers 0 when no radio button in the range is checked.
int ControlSet::CheckedRadioButton(int first, int last) const {
  for (const auto& r : records_) {
    if (r->tmpl.kind != Kind::RadioButton || r->tmpl.id < first || r->tmpl.id > last) continue;
    if (DlgItem(r.get()).IsChecked()) return r->tmpl.id;
  }
  return 0;
}

void ControlSet::Notified(const ControlRecord& record, Notify code) {
  // quiet_ is a count, not a flag, so a quiet stretch inside another does not end the outer one
  // early.
  if (quiet_ > 0 || record.tmpl.id == resources::kNoId || !handler_) return;
  handler_(record.tmpl.id, code);
}

// Records are appended to those already there; to build anew, call Destroy first.
void ControlSet::Build(std::span<const resources::ControlTemplate> controls, Handler handler) {
  InstallButtonAccessibility();
  handler_ = std::move(handler);
  // Initial texts and states set during the build are not user actions, so they are not reported.
  QuietScope quiet(this);
  BuildState state;
  for (const resources::ControlTemplate& c : controls) {
    // Each record has its own allocation because slots keep its address; records stored by value
    // would move as the vector grows.
    auto record = std::make_unique<ControlRecord>();
    record->tmpl = c;
    record->owner = this;
    record->widget = MakeWidget(*record, state);
    Place(*record);
    SetFocusAndState(*record, state);
    // Set after the widget is made, as MakeWidget compares it with the control before to tell
    // where a radio group starts.
    state.previousKind = c.kind;
    records_.push_back(std::move(record));
  }
  // Needs the complete list, since a label looks for its control among the later records.
  LinkMnemonicLabels();
}

QWidget* ControlSet::MakeWidget(ControlRecord& rec, BuildState& state) {
  const resources::ControlTemplate& c = rec.tmpl;
  ControlRecord* r = &rec;
  // Makes a slot without parameters, which also fits clicked(bool). The host is the receiver in
  // the connections, so they end with it.
  auto notifyOn = [this, r](Notify code) { return [this, r, code] { Notified(*r, code); }; };
  switch (c.kind) {
    case Kind::PushButton:
    case Kind::DefPushButton: {
      auto* b = new QPushButton(ToQString(c.text), host_);
      // Enter is routed by RouteEnterKey; Qt's auto-default would make the
      // first button the default of a dialog that has none.
      b->setAutoDefault(false);
      b->setDefault(c.kind == Kind::DefPushButton);
      QObject::connect(b, &QPushButton::clicked, host_, notifyOn(Notify::Clicked));
      return b;
    }
    case Kind::GroupBox: return new QGroupBox(ToQString(c.text), host_);
    case Kind::Text: return MakeText(rec);
    case Kind::Edit: return Has(c, resources::kMultiLine) ? MakeMultiLineEdit(rec) : MakeLineEdit(rec);
    case Kind::ListBox: return MakeListBox(rec);
    case Kind::ComboBox: return Has(c, resources::kSimple) ? MakeSimpleCombo(rec) : MakeDropDownCombo(rec);
    case Kind::CheckBox: {
      auto* b = new QCheckBox(ToQString(c.text), host_);
      // clicked comes from the user or click(), not from setChecked, so a box checked by code
      // reports nothing.
      QObject::connect(b, &QCheckBox::clicked, host_, notifyOn(Notify::Clicked));
      return b;
    }
    case Kind::RadioButton: {
      auto* b = new QRadioButton(ToQString(c.text), host_);
      // Auto-exclusive buttons would treat all radio buttons of the same parent as one group; the
      // button groups below separate them.
      b->setAutoExclusive(false);
      b->setProperty(kTemplateTabStop, Has(c, resources::kTabStop));
      // A group starts at the first radio button, at a kGroup flag, or after any other kind of
      // control. Radio, Radio, Text, Radio thus makes two groups, even without a flag.
      if (!state.radioGroup || Has(c, resources::kGroup) || state.previousKind != Kind::RadioButton) {
        state.radioGroup = new QButtonGroup(host_);
        state.radioGroup->setExclusive(true);
        QButtonGroup* group = state.radioGroup;
        QObject::connect(group, &QButtonGroup::buttonToggled, group, [group] { MoveGroupTabStop(group); });
      }
      state.radioGroup->addButton(b);
      QObject::connect(b, &QRadioButton::clicked, host_, notifyOn(Notify::Clicked));
      return b;
    }
    case Kind::Icon: {
      auto* l = new QLabel(host_);
      l->setPixmap(LoadIcon(program_, c.text).pixmap(kIconPixels, kIconPixels));
      return l;
    }
    case Kind::EtchedLine: {
      auto* f = new QFrame(host_);
      f->setFrameShape(QFrame::HLine);
      f->setFrameShadow(QFrame::Sunken);
      return f;
    }
    case Kind::ScrollBar: return new QScrollBar(Has(c, resources::kVertical) ? Qt::Vertical : Qt::Horizontal, host_);
  }
  // Reached only for a kind outside the list. The empty widget keeps rec.widget non-null, which
  // Place and SetFocusAndState rely on.
  return new QWidget(host_);
}

QWidget* ControlSet::MakeText(ControlRecord& rec) {
  const resources::ControlTemplate& c = rec.tmpl;
  auto* l = new QLabel(host_);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  // With both flags set, kCenter wins over kRight.
  const Qt::Alignment horizontal = Has(c, resources::kCenter)  ? Qt::AlignHCenter
                                   : Has(c, resources::kRight) ? Qt::AlignRight
                                                               : Qt::AlignLeft;
  l->setAlignment(horizontal | Qt::AlignTop);
  // The text as written, marks included; shown without them until a buddy takes the mnemonic.
  l->setProperty("corvaneText", ToQString(c.text));
  l->setText(StripMnemonic(ToQString(c.text)));
  return l;
}

QWidget* ControlSet::MakeLineEdit(ControlRecord& rec) {
  const resources::ControlTemplate& c = rec.tmpl;
  auto* e = new QLineEdit(ToQString(c.text), host_);
  e->setReadOnly(Has(c, resources::kReadOnly));
  if (c.maxLength > 0) e->setMaxLength(c.maxLength);
  ControlRecord* r = &rec;
  // textChanged also fires when code sets the text; only a quiet scope holds that back. The edits
  // of the combo boxes use textEdited, which reports typing alone.
  QObject::connect(e, &QLineEdit::textChanged, host_, [this, r] { Notified(*r, Notify::EditChange); });
  return e;
}

QWidget* ControlSet::MakeMultiLineEdit(ControlRecord& rec) {
  const resources::ControlTemplate& c = rec.tmpl;
  auto* e = new QPlainTextEdit(host_);
  e->setPlainText(ToQString(c.text));
  e->setReadOnly(Has(c, resources::kReadOnly));
  e->setTabChangesFocus(true);
  e->setVerticalScrollBarPolicy(Has(c, resources::kVScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ControlRecord* r = &rec;
  QObject::connect(e, &QPlainTextEdit::textChanged, host_, [this, r, e] {
    // The limit holds for typing and pasting alike.
    if (r->tmpl.maxLength > 0 && e->toPlainText().size() > r->tmpl.maxLength) {
      // setPlainText raises textChanged again and enters this slot a second time. That pass finds
      // the text within the limit and its report is muted, so "abcdefg" with a limit of 5 becomes
      // "abcde" and the handler hears one EditChange.
      QuietScope q(this);
      QTextCursor cursor = e->textCursor();
      e->setPlainText(e->toPlainText().left(r->tmpl.maxLength));
      // Replacing the text resets the cursor, so it is put at the end, where typing goes on.
      cursor.movePosition(QTextCursor::End);
      e->setTextCursor(cursor);
    }
    Notified(*r, Notify::EditChange);
  });
  return e;
}

QWidget* ControlSet::MakeListBox(ControlRecord& rec) {
  const resources::ControlTemplate& c = rec.tmpl;
  // This kind gets no selection or double-click reports here; its focus changes still arrive
  // through the event filter.
  if (Has(c, resources::kNoData)) {
    auto* view = new ModelListBox(host_, Has(c, resources::kHScroll));
    // kDisableNoScroll comes first and shows the bar at all times. kVScroll alone keeps Qt's
    // default of showing it when needed, and neither flag turns it off.
    if (Has(c, resources::kDisableNoScroll)) view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    else if (!Has(c, resources::kVScroll)) view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return view;
  }
  auto* list = new ListBoxWidget(host_, Has(c, resources::kHScroll));
  if (Has(c, resources::kDisableNoScroll)) list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  else if (!Has(c, resources::kVScroll)) list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ControlRecord* r = &rec;
  QObject::connect(list, &QListWidget::itemSelectionChanged, host_, [this, r, list] {
    if (!(r->tmpl.style & resources::kNotify)) return;
    // An emptied selection is reported as SelCancel, so a handler for SelChange can count on a
    // selected row.
    Notified(*r, list->selectedItems().isEmpty() ? Notify::SelCancel : Notify::SelChange);
  });
  // itemSelectionChanged is silent while the selection stays the same; this hook adds a SelChange
  // for that case.
  list->onReselected = [this, r] {
    if (r->tmpl.style & resources::kNotify) Notified(*r, Notify::SelChange);
  };
  QObject::connect(list, &QListWidget::itemDoubleClicked, host_, [this, r] {
    if (r->tmpl.style & resources::kNotify) Notified(*r, Notify::DoubleClicked);
  });
  return list;
}

QWidget* ControlSet::MakeSimpleCombo(ControlRecord& rec) {
  const resources::ControlTemplate& c = rec.tmpl;
  auto* combo = new SimpleComboWidget(host_, units_.ToPixels(c.x, c.y, c.cx, c.cy));
  combo->edit()->setText(ToQString(c.text));
  if (c.maxLength > 0) combo->edit()->setMaxLength(c.maxLength);
  ControlRecord* r = &rec;
  QObject::connect(combo->list(), &QListWidget::itemSelectionChanged, host_, [this, r, combo] {
    const QList<QListWidgetItem*> chosen = combo->list()->selectedItems();
    // A cleared selection leaves the edit's text alone and is not reported.
    if (chosen.isEmpty()) return;
    // The chosen entry goes into the edit, as the platform's combo does.
    {
      QuietScope q(this);
      combo->edit()->setText(chosen.front()->text());
    }
    // Sent after the edit is filled, so a handler that reads the text finds the new choice.
    Notified(*r, Notify::SelChange);
  });
  QObject::connect(combo->list(), &QListWidget::itemDoubleClicked, host_,
                   [this, r] { Notified(*r, Notify::DoubleClicked); });
  QObject::connect(combo->edit(), &QLineEdit::textEdited, host_, [this, r] { Notified(*r, Notify::EditChange); });
  return combo;
}

QWidget* ControlSet::MakeDropDownCombo(ControlRecord& rec) {
  const resources::ControlTemplate& c = rec.tmpl;
  auto* combo = new QComboBox(host_);
  combo->setEditable(Has(c, resources::kDropDown));
  // By default Qt adds the typed text to the list on Enter; the list must hold only what the
  // program puts there.
  combo->setInsertPolicy(QComboBox::NoInsert);
  ControlRecord* r = &rec;
  // lineEdit() is null for a combo that is not editable, so its limit and signal are set up only
  // here.
  if (combo->isEditable()) {
    combo->setEditText(ToQString(c.text));
    if (c.maxLength > 0) combo->lineEdit()->setMaxLength(c.maxLength);
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, host_, [this, r] { Notified(*r, Notify::EditChange); });
  }
  // activated reports a choice by the user, even of the entry already current, but not an index
  // set by code.
  QObject::connect(combo, &QComboBox::activated, host_, [this, r] { Notified(*r, Notify::SelChange); });
  return combo;
}

void ControlSet::Place(ControlRecord& rec) {
  const resources::ControlTemplate& c = rec.tmpl;
  const QRect rect = units_.ToPixels(c.x, c.y, c.cx, c.cy);
  QWidget* w = rec.widget;
  if (c.kind == Kind::Icon) {
    w->setGeometry(rect.x(), rect.y(), kIconPixels, kIconPixels);
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // The table's height includes the dropped list; the closed box keeps its own.
    const int closed = combo->sizeHint().height();
    combo->setGeometry(rect.x(), rect.y(), rect.width(), closed);
    const int row = QFontMetrics(host_->font()).height() + kComboRowPadding;
    // With a template height of 200 pixels, a closed box of 24 and rows of 18, (200 - 24) / 18
    // gives 9 visible rows. A height below the closed box would go negative, hence the minimum of
    // 1.
    combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / std::max(1, row)));
  } else {
    w->setGeometry(rect);
  }
  // Later controls lie above earlier ones; group boxes stay beneath all.
  if (c.kind == Kind::GroupBox) w->lower();
}

void ControlSet::SetFocusAndState(ControlRecord& rec, BuildState& state) {
  const resources::ControlTemplate& c = rec.tmpl;
  QWidget* w = rec.widget;
  if (TakesFocus(c.kind)) {
    w->setFocusPolicy(Has(c, resources::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    // Chains the controls in template order. Disabled and hidden ones are included, so they have
    // their place once enabled or shown.
    if (state.previousFocusable) QWidget::setTabOrder(state.previousFocusable, w);
    state.previousFocusable = w;
    if (c.kind == Kind::ListBox || c.kind == Kind::Edit) w->installEventFilter(new ControlEventFilter(host_, &rec, w));
  } else {
    w->setFocusPolicy(Qt::NoFocus);
  }
  if (Has(c, resources::kDisabled)) w->setEnabled(false);
  // Shown or hidden by the template alone: a child added to a host already on
  // screen (a property page first brought to the front) is otherwise left
  // hidden, while one added before the host shows would appear with it.
  w->setVisible(!Has(c, resources::kHidden));
}

void ControlSet::LinkMnemonicLabels() {
  // A label's mnemonic moves the focus to the next control that can take it.
  for (size_t index = 0; index < records_.size(); ++index) {
    auto* label = records_[index]->tmpl.kind == Kind::Text ? qobject_cast<QLabel*>(records_[index]->widget) : nullptr;
    if (!label) continue;
    const QString text = label->property("corvaneText").toString();
    // A doubled mark stands for a literal ampersand and is dropped before the test: "R&&D" has no
    // mnemonic, "Save && &Exit" has one.
    if (!QString(text).remove(QStringLiteral("&&")).contains(QLatin1Char('&'))) continue;
    for (size_t i = index + 1; i < records_.size(); ++i) {
      if (TakesFocus(records_[i]->tmpl.kind)) {
        // The marked text goes in only together with a buddy, since QLabel reads "&" as a mnemonic
        // only when it has one. A label with no focusable control after it keeps the stripped
        // text.
        label->setText(text);
        label->setBuddy(records_[i]->widget);
        break;
      }
    }
  }
}

// Tries the focused button, then the default button, then IDOK, and answers true once the key is
// used up, even if only by a beep. An invalid okButton does not stop IDOK from being sent.
bool RouteEnterKey(QWidget* window, QKeyEvent* event, const std::function<void(int)>& sendCommand, DlgItem okButton) {
  if (!IsEnterKey(event) || event->modifiers() != Qt::NoModifier) return false;
  // A push button with the focus takes Enter itself, as it shows the default frame then.
  if (auto* focused = qobject_cast<QPushButton*>(window->focusWidget()); focused && focused->isEnabled()) {
    // click() emits clicked like the mouse does, so the press reaches the handler by the usual
    // way. A disabled button with the focus falls through to the default one.
    focused->click();
    return true;
  }
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->isDefault() && !button->isHidden()) {
      // A disabled default button ends the search with a beep; going on to IDOK would confirm a
      // dialog whose default action is barred.
      if (button->isEnabled()) button->click();
      else QApplication::beep();
      return true;
    }
  }
  // No default button: Enter is IDOK.
  if (okButton.IsValid() && !okButton.IsEnabled()) QApplication::beep();
  else sendCommand(IDOK);
  return true;
}

}  // namespace corvane::ui::detail
