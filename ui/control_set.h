// The controls of one template built onto a host widget (a dialog or a
// property page), with their notifications routed to one handler. The
// dialog classes use it; dialog code reaches controls through DlgItem.
#pragma once

#include <QButtonGroup>
#include <QKeyEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/dialog_template.h"
#include "ui/dialog_units.h"
#include "ui/dlg_item.h"

namespace corvane::ui::detail {

class ControlSet;

struct ControlRecord {
  resources::ControlTemplate tmpl;
  QWidget* widget = nullptr;
  ControlSet* owner = nullptr;
  int extent = 0;  // list boxes: horizontal extent in pixels
};

class ControlSet {
 public:
  using Handler = std::function<void(int id, Notify code)>;

  ControlSet(QWidget* host, std::string_view program, const DialogUnits& units);
  ~ControlSet();
  ControlSet(const ControlSet&) = delete;
  ControlSet& operator=(const ControlSet&) = delete;

  void Build(std::span<const resources::ControlTemplate> controls, Handler handler);
  // Deletes the widgets without telling the handler (its owner is going away).
  void Destroy();

  DlgItem Item(int id) const;
  const DialogUnits& units() const { return units_; }
  void FocusFirstTabStop();
  void CheckRadioButton(int first, int last, int id);
  int CheckedRadioButton(int first, int last) const;

  void Notified(const ControlRecord& record, Notify code);

  // Changes made by code inside it notify nobody.
  class QuietScope {
   public:
    explicit QuietScope(ControlSet* set) : set_(set) {
      if (set_) ++set_->quiet_;
    }
    ~QuietScope() {
      if (set_) --set_->quiet_;
    }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

   private:
    ControlSet* set_;
  };

 private:
  struct BuildState {
    QButtonGroup* radioGroup = nullptr;
    resources::Kind previousKind = resources::Kind::GroupBox;
    QWidget* previousFocusable = nullptr;
  };
  QWidget* MakeWidget(ControlRecord& rec, BuildState& state);
  QWidget* MakeText(ControlRecord& rec);
  QWidget* MakeLineEdit(ControlRecord& rec);
  QWidget* MakeMultiLineEdit(ControlRecord& rec);
  QWidget* MakeListBox(ControlRecord& rec);
  QWidget* MakeSimpleCombo(ControlRecord& rec);
  QWidget* MakeDropDownCombo(ControlRecord& rec);
  void Place(ControlRecord& rec);
  void SetFocusAndState(ControlRecord& rec, BuildState& state);
  void LinkMnemonicLabels();

  QWidget* host_;
  std::string program_;
  DialogUnits units_;
  Handler handler_;
  std::vector<std::unique_ptr<ControlRecord>> records_;
  int quiet_ = 0;
};

// Enter as the platform's dialogs take it: a focused push button, else the
// default button, else IDOK through `sendCommand`. Answers false for other keys.
bool RouteEnterKey(QWidget* window, QKeyEvent* event, const std::function<void(int)>& sendCommand, DlgItem okButton);

}  // namespace corvane::ui::detail
