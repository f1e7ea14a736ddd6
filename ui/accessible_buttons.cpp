#include "ui/accessible_buttons.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "ui/controls_internal.h"

namespace corvane::ui {

namespace {

QAccessible::Role RoleOf(const QAbstractButton* button) {
  if (qobject_cast<const QRadioButton*>(button)) return QAccessible::RadioButton;
  if (qobject_cast<const QCheckBox*>(button)) return QAccessible::CheckBox;
  return QAccessible::Button;
}

class ButtonAccessible final : public QAccessibleWidget {
 public:
  explicit ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, RoleOf(button)) {}

  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      if (!button()->accessibleName().isEmpty()) return button()->accessibleName();
      QString name = detail::StripMnemonic(button()->text());
      if (name.isEmpty()) name = button()->toolTip();
      return name;
    }
    if (t == QAccessible::Accelerator) {
      const QKeySequence key =
          button()->shortcut().isEmpty() ? QKeySequence::mnemonic(button()->text()) : button()->shortcut();
      return key.toString(QKeySequence::NativeText);
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const QAbstractButton* b = button();
    if (b->isCheckable()) {
      s.checkable = true;
      s.checked = b->isChecked();
      if (const auto* box = qobject_cast<const QCheckBox*>(b); box && box->checkState() == Qt::PartiallyChecked)
        s.checkStateMixed = true;
    }
    s.pressed = b->isDown();
    if (const auto* push = qobject_cast<const QPushButton*>(b); push && push->isDefault()) s.defaultButton = true;
    return s;
  }

  QStringList actionNames() const override {
    QStringList names = {role() == QAccessible::Button ? pressAction() : toggleAction()};
    names += QAccessibleWidget::actionNames();
    return names;
  }

  void doAction(const QString& name) override {
    if (name != pressAction() && name != toggleAction()) {
      QAccessibleWidget::doAction(name);
      return;
    }
    // As the mouse: nothing while the button or its window cannot be used.
    if (!button()->isEnabled() || BlockedByModalWindow(button())) {
      QApplication::beep();
      return;
    }
    button()->click();
  }

  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction() || name == toggleAction()) {
      const QString key = text(QAccessible::Accelerator);
      return key.isEmpty() ? QStringList() : QStringList{key};
    }
    return QAccessibleWidget::keyBindingsForAction(name);
  }
};

}  // namespace

bool BlockedByModalWindow(const QWidget* widget) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || widget == nullptr) return false;
  const QWidget* own = widget->window();
  if (own == modal) return false;
  if (modal->windowModality() == Qt::ApplicationModal) return true;
  // A window-modal one blocks the windows it stands above.
  for (const QWidget* parent = modal->parentWidget(); parent != nullptr; parent = parent->parentWidget())
    if (parent->window() == own) return true;
  return false;
}

void InstallButtonAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
    if (className != QLatin1String("QPushButton") && className != QLatin1String("QCheckBox") &&
        className != QLatin1String("QRadioButton") && className != QLatin1String("QToolButton"))
      return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button == nullptr) return nullptr;
    // A button with a menu opens it: Qt's own interface does that.
    if (auto* push = qobject_cast<QPushButton*>(button); push && push->menu()) return nullptr;
    if (auto* tool = qobject_cast<QToolButton*>(button);
        tool && (tool->menu() || tool->popupMode() != QToolButton::DelayedPopup))
      return nullptr;
    return new ButtonAccessible(button);
  });
}

}  // namespace corvane::ui
