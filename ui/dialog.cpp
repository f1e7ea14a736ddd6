#include "ui/dialog.h"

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
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "ui/controls_internal.h"
#include "ui/icons.h"

namespace corvane::ui {

using res::Kind;

namespace {

constexpr int kIconPixels = 32;  // icon controls size themselves to the icon

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool Has(const res::ControlTemplate& c, uint32_t flag) { return (c.style & flag) != 0; }

bool TakesFocus(Kind kind) {
  switch (kind) {
    case Kind::GroupBox:
    case Kind::Text:
    case Kind::Icon:
    case Kind::EtchedLine: return false;
    default: return true;
  }
}

bool IsEnterKey(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Reports focus changes of lists and edits, and gives Enter in a multi-line
// edit without kWantReturn to the dialog, as the platform does.
class ControlEventFilter : public QObject {
 public:
  ControlEventFilter(CDialog* dialog, const detail::ControlRecord* record, QObject* parent)
      : QObject(parent), dialog_(dialog), record_(record) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: dialog_->Notified(*record_, Notify::SetFocus); break;
      case QEvent::FocusOut: dialog_->Notified(*record_, Notify::KillFocus); break;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool multiLine = record_->tmpl.kind == Kind::Edit && Has(record_->tmpl, res::kMultiLine);
        if (multiLine && !Has(record_->tmpl, res::kWantReturn) && IsEnterKey(key) &&
            !(key->modifiers() & Qt::ControlModifier)) {
          QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
          QApplication::sendEvent(dialog_, &copy);
          return true;
        }
        break;
      }
      default: break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  CDialog* dialog_;
  const detail::ControlRecord* record_;
};

}  // namespace

CDialog::CDialog(const res::DialogTemplate& dialog, QWidget* parent)
    : QDialog(parent), tmpl_(dialog), units_(DialogFont(dialog.fontName, dialog.pointSize)) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (tmpl_.style & res::kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (tmpl_.style & res::kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  setWindowFlags(flags);
  setFont(DialogFont(dialog.fontName, dialog.pointSize));
  setWindowTitle(Q(dialog.caption));
  setFixedSize(units_.ToPixels(dialog.cx, dialog.cy));
  setModal((tmpl_.style & res::kModal) != 0);
}

CDialog::~CDialog() {
  // The derived dialog is gone already: focus changes while the window goes
  // away must reach no handler, and no control may outlive its record.
  ++quiet_;
  for (auto& r : records_) {
    delete r->widget;
    r->widget = nullptr;
  }
}

void CDialog::Create() {
  if (created_) return;
  created_ = true;
  BuildControls();
  const bool defaultFocus = OnInitDialog();
  if (defaultFocus && !ended_) {
    for (const auto& r : records_) {
      if ((r->tmpl.style & res::kTabStop) && r->widget->isEnabled() && !r->widget->isHidden()) {
        DlgItem(r.get()).SetFocus();
        break;
      }
    }
  }
}

int CDialog::DoModal() {
  Create();
  if (ended_) return result_;
  if (tmpl_.style & res::kCentered) CenterWindow();
  const int answer = exec();
  return ended_ ? result_ : answer;
}

void CDialog::EndDialog(int result) {
  ended_ = true;
  result_ = result;
  done(result);
}

DlgItem CDialog::Item(int id) {
  if (id == res::kNoId) return DlgItem();
  for (const auto& r : records_)
    if (r->tmpl.id == id) return DlgItem(r.get());
  return DlgItem();
}

void CDialog::SendCommand(int id, Notify code) { OnCommand(id, code); }

void CDialog::OnCommand(int id, Notify code) {
  if (code != Notify::Clicked) return;
  if (id == IDOK) OnOK();
  else if (id == IDCANCEL) OnCancel();
}

void CDialog::Notified(const detail::ControlRecord& record, Notify code) {
  if (quiet_ > 0 || record.tmpl.id == res::kNoId) return;
  OnCommand(record.tmpl.id, code);
}

void CDialog::CheckRadioButton(int first, int last, int id) {
  for (const auto& r : records_) {
    if (r->tmpl.kind != Kind::RadioButton || r->tmpl.id < first || r->tmpl.id > last) continue;
    DlgItem(r.get()).Check(r->tmpl.id == id);
  }
}

int CDialog::CheckedRadioButton(int first, int last) {
  for (const auto& r : records_) {
    if (r->tmpl.kind != Kind::RadioButton || r->tmpl.id < first || r->tmpl.id > last) continue;
    if (DlgItem(r.get()).IsChecked()) return r->tmpl.id;
  }
  return 0;
}

void CDialog::GotoDlgCtrl(int id) { Item(id).SetFocus(); }

void CDialog::CenterWindow() {
  QRect area;
  if (QWidget* owner = parentWidget(); owner && owner->isVisible()) {
    area = owner->window()->frameGeometry();
  } else {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    area = screen->availableGeometry();
  }
  QRect frame = frameGeometry();
  frame.moveCenter(area.center());
  move(frame.topLeft());
}

void CDialog::SetTimer(int timerId, int milliseconds) {
  QTimer*& timer = timers_[timerId];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timerId] { OnTimer(timerId); });
  }
  timer->start(milliseconds);
}

void CDialog::KillTimer(int timerId) {
  auto it = timers_.find(timerId);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

bool CDialog::HasTimer(int timerId) const { return timers_.count(timerId) != 0; }

void CDialog::reject() {
  // Closing or Esc is the Cancel button's command; a disabled Cancel refuses it.
  if (DlgItem cancel = Item(IDCANCEL); cancel.IsValid() && !cancel.IsEnabled()) {
    QApplication::beep();
    return;
  }
  SendCommand(IDCANCEL);
}

void CDialog::keyPressEvent(QKeyEvent* event) {
  if (IsEnterKey(event) && event->modifiers() == Qt::NoModifier) {
    // A push button with the focus takes Enter itself, as it shows the default frame then.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isEnabled()) {
      focused->click();
      return;
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
      if (button->isDefault() && !button->isHidden()) {
        if (button->isEnabled()) button->click();
        else QApplication::beep();
        return;
      }
    }
    // No default button: Enter is IDOK.
    if (DlgItem ok = Item(IDOK); ok.IsValid() && !ok.IsEnabled()) {
      QApplication::beep();
      return;
    }
    SendCommand(IDOK);
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDialog::BuildControls() {
  QuietScope quiet(this);
  QButtonGroup* radioGroup = nullptr;
  Kind previousKind = Kind::GroupBox;
  QWidget* previousFocusable = nullptr;
  std::vector<std::pair<QLabel*, size_t>> mnemonicLabels;  // label, its record index

  for (const res::ControlTemplate& c : tmpl_.controls) {
    auto record = std::make_unique<detail::ControlRecord>();
    record->tmpl = c;
    record->dialog = this;
    detail::ControlRecord* rec = record.get();
    const QRect rect = units_.ToPixels(c.x, c.y, c.cx, c.cy);
    QWidget* w = nullptr;

    switch (c.kind) {
      case Kind::PushButton:
      case Kind::DefPushButton: {
        auto* b = new QPushButton(Q(c.text), this);
        // Enter is routed by keyPressEvent; Qt's auto-default would make the
        // first button the default of a dialog that has none.
        b->setAutoDefault(false);
        b->setDefault(c.kind == Kind::DefPushButton);
        connect(b, &QPushButton::clicked, this, [this, rec] { Notified(*rec, Notify::Clicked); });
        w = b;
        break;
      }
      case Kind::GroupBox: {
        auto* g = new QGroupBox(Q(c.text), this);
        g->setFocusPolicy(Qt::NoFocus);
        w = g;
        break;
      }
      case Kind::Text: {
        auto* l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        const Qt::Alignment horizontal = Has(c, res::kCenter) ? Qt::AlignHCenter
                                         : Has(c, res::kRight) ? Qt::AlignRight
                                                               : Qt::AlignLeft;
        l->setAlignment(horizontal | Qt::AlignTop);
        l->setProperty("corvaneText", Q(c.text));
        l->setText(detail::StripMnemonic(Q(c.text)));
        if (Q(c.text).remove(QStringLiteral("&&")).contains(QLatin1Char('&')))
          mnemonicLabels.emplace_back(l, records_.size());
        w = l;
        break;
      }
      case Kind::Edit: {
        if (Has(c, res::kMultiLine)) {
          auto* e = new QPlainTextEdit(this);
          e->setPlainText(Q(c.text));
          e->setReadOnly(Has(c, res::kReadOnly));
          e->setTabChangesFocus(true);
          e->setVerticalScrollBarPolicy(Has(c, res::kVScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
          e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
          connect(e, &QPlainTextEdit::textChanged, this, [this, rec, e] {
            // The limit holds for typing and pasting alike.
            if (rec->tmpl.maxLength > 0 && e->toPlainText().size() > rec->tmpl.maxLength) {
              QuietScope q(this);
              QTextCursor cursor = e->textCursor();
              e->setPlainText(e->toPlainText().left(rec->tmpl.maxLength));
              cursor.movePosition(QTextCursor::End);
              e->setTextCursor(cursor);
            }
            Notified(*rec, Notify::EditChange);
          });
          w = e;
        } else {
          auto* e = new QLineEdit(Q(c.text), this);
          e->setReadOnly(Has(c, res::kReadOnly));
          if (c.maxLength > 0) e->setMaxLength(c.maxLength);
          connect(e, &QLineEdit::textChanged, this, [this, rec] { Notified(*rec, Notify::EditChange); });
          w = e;
        }
        break;
      }
      case Kind::ListBox: {
        auto* list = new detail::ListBoxWidget(this, Has(c, res::kHScroll));
        if (Has(c, res::kDisableNoScroll)) list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        else if (!Has(c, res::kVScroll)) list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(list, &QListWidget::itemSelectionChanged, this, [this, rec, list] {
          if (!(rec->tmpl.style & res::kNotify)) return;
          Notified(*rec, list->selectedItems().isEmpty() ? Notify::SelCancel : Notify::SelChange);
        });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, rec] {
          if (rec->tmpl.style & res::kNotify) Notified(*rec, Notify::DoubleClicked);
        });
        w = list;
        break;
      }
      case Kind::ComboBox: {
        if (Has(c, res::kSimple)) {
          auto* combo = new detail::SimpleComboWidget(this, rect);
          combo->edit()->setText(Q(c.text));
          if (c.maxLength > 0) combo->edit()->setMaxLength(c.maxLength);
          connect(combo->list(), &QListWidget::itemSelectionChanged, this, [this, rec, combo] {
            const QList<QListWidgetItem*> chosen = combo->list()->selectedItems();
            if (chosen.isEmpty()) return;
            // The chosen entry goes into the edit, as the platform's combo does.
            {
              QuietScope q(this);
              combo->edit()->setText(chosen.front()->text());
            }
            Notified(*rec, Notify::SelChange);
          });
          connect(combo->list(), &QListWidget::itemDoubleClicked, this,
                  [this, rec] { Notified(*rec, Notify::DoubleClicked); });
          connect(combo->edit(), &QLineEdit::textEdited, this, [this, rec] { Notified(*rec, Notify::EditChange); });
          w = combo;
        } else {
          auto* combo = new QComboBox(this);
          combo->setEditable(Has(c, res::kDropDown));
          combo->setInsertPolicy(QComboBox::NoInsert);
          if (combo->isEditable()) {
            combo->setEditText(Q(c.text));
            if (c.maxLength > 0) combo->lineEdit()->setMaxLength(c.maxLength);
            connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                    [this, rec] { Notified(*rec, Notify::EditChange); });
          }
          connect(combo, &QComboBox::activated, this, [this, rec] { Notified(*rec, Notify::SelChange); });
          w = combo;
        }
        break;
      }
      case Kind::CheckBox: {
        auto* b = new QCheckBox(Q(c.text), this);
        connect(b, &QCheckBox::clicked, this, [this, rec] { Notified(*rec, Notify::Clicked); });
        w = b;
        break;
      }
      case Kind::RadioButton: {
        auto* b = new QRadioButton(Q(c.text), this);
        b->setAutoExclusive(false);
        if (!radioGroup || Has(c, res::kGroup) || previousKind != Kind::RadioButton) {
          radioGroup = new QButtonGroup(this);
          radioGroup->setExclusive(true);
        }
        radioGroup->addButton(b);
        connect(b, &QRadioButton::clicked, this, [this, rec] { Notified(*rec, Notify::Clicked); });
        w = b;
        break;
      }
      case Kind::Icon: {
        auto* l = new QLabel(this);
        l->setPixmap(LoadIcon(tmpl_.program, c.text).pixmap(kIconPixels, kIconPixels));
        w = l;
        break;
      }
      case Kind::EtchedLine: {
        auto* f = new QFrame(this);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        w = f;
        break;
      }
      case Kind::ScrollBar: {
        w = new QScrollBar(Has(c, res::kVertical) ? Qt::Vertical : Qt::Horizontal, this);
        break;
      }
    }

    if (c.kind == Kind::Icon) {
      w->setGeometry(rect.x(), rect.y(), kIconPixels, kIconPixels);
    } else if (c.kind == Kind::ComboBox && !Has(c, res::kSimple)) {
      // The table's height includes the dropped list; the closed box keeps its own.
      auto* combo = static_cast<QComboBox*>(w);
      const int closed = combo->sizeHint().height();
      combo->setGeometry(rect.x(), rect.y(), rect.width(), closed);
      const int row = QFontMetrics(font()).height() + 2;
      combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / std::max(1, row)));
    } else if (c.kind != Kind::ComboBox) {
      w->setGeometry(rect);
    }

    if (TakesFocus(c.kind)) {
      w->setFocusPolicy(Has(c, res::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
      if (previousFocusable) setTabOrder(previousFocusable, w);
      previousFocusable = w;
      if (c.kind == Kind::ListBox || c.kind == Kind::Edit)
        w->installEventFilter(new ControlEventFilter(this, rec, w));
    } else {
      w->setFocusPolicy(Qt::NoFocus);
    }
    if (Has(c, res::kDisabled)) w->setEnabled(false);
    if (Has(c, res::kHidden)) w->hide();
    // Later controls lie above earlier ones; group boxes stay beneath all.
    if (c.kind == Kind::GroupBox) w->lower();

    rec->widget = w;
    previousKind = c.kind;
    records_.push_back(std::move(record));
  }

  // A label's mnemonic moves the focus to the next control that can take it.
  for (auto [label, index] : mnemonicLabels) {
    for (size_t i = index + 1; i < records_.size(); ++i) {
      if (TakesFocus(records_[i]->tmpl.kind)) {
        label->setText(label->property("corvaneText").toString());
        label->setBuddy(records_[i]->widget);
        break;
      }
    }
  }
}

}  // namespace corvane::ui
