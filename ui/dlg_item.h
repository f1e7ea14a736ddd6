// A small handle on one control of a ui::CDialog, got with Item(id):
//
//   Item(1003).Disable();
//   DlgItem excluded = Item(1000);
//   int i = excluded.AddString("/images");      // at its sorted place (kSort)
//   excluded.SetCurSel(i);
//   excluded.FitHorizontalExtent();            // widest entry in pixels
//   std::string path = Item(1019).Text();
//
// Calls follow the platform's control messages: list indexes start at 0 and -1
// (kLbErr) means "none" or failure; a handle on an id the dialog lacks is
// empty and its calls do nothing and answer "", -1, false. Changing a list's
// selection, a check mark or a radio button from code sends no notification
// (only the user's actions do); setting an edit's text from code does send
// Notify::EditChange, as the platform does.
#pragma once

#include <QIcon>
#include <QListWidget>
#include <QWidget>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "resources/dialog_template.h"

namespace corvane::ui {

inline constexpr int kLbErr = -1;

// What a control tells its dialog, handed to CDialog::OnCommand.
enum class Notify {
  Clicked,        // button, check box, radio button
  DoubleClicked,  // list box / simple combo entry (list boxes with kNotify)
  SelChange,      // list box (kNotify) or combo box selection made by the user
  SelCancel,      // the user took a list box's selection away (kNotify)
  SetFocus,       // list box or edit gained the keyboard focus
  KillFocus,      // ... and lost it
  EditChange,     // an edit's (or editable combo's) text changed
};

class CDialog;

namespace detail {
struct ControlRecord;
}

class DlgItem {
 public:
  DlgItem() = default;
  explicit DlgItem(detail::ControlRecord* record) : record_(record) {}

  bool IsValid() const { return record_ != nullptr; }
  int id() const;
  resources::Kind kind() const;
  uint32_t style() const;
  // The Qt widget (QPushButton, QListWidget, QLineEdit, ...), for what the
  // handle does not cover (an owner-drawn list's item delegate).
  QWidget* widget() const;
  QListWidget* listWidget() const;  // list boxes and the list of a simple combo

  // Window state.
  void Enable(bool enable = true);
  void Disable() { Enable(false); }
  bool IsEnabled() const;
  void Show(bool show = true);
  void Hide() { Show(false); }
  bool IsVisible() const;  // not hidden (also while the dialog itself is not shown)
  void SetFocus();         // an edit gets its text selected, as tabbing to it does
  bool HasFocus() const;

  // Window text: a button's caption, an edit's contents, an editable combo's
  // text; for a list box and a drop-down list, the selected entry's text.
  void SetText(std::string_view text);
  std::string Text() const;
  void SetInt(int value);
  // The text as a whole signed number (blanks around it allowed), else nullopt.
  std::optional<int> Int() const;

  // Edits.
  void LimitText(int maxChars);     // characters the user may type; 0 = no limit
  void SetSel(int start, int end);  // end -1: to the end of the text

  // Buttons, check boxes, radio buttons.
  void Check(bool checked = true);
  void Uncheck() { Check(false); }
  bool IsChecked() const;
  void Click();  // as the user's click: the control changes and notifies

  // List boxes and combo boxes.
  int AddString(std::string_view text);                // sorted place with kSort, else the end
  int InsertString(int index, std::string_view text);  // index -1: the end; never sorts
  int DeleteString(int index);                         // answers the entries left, or kLbErr
  void ResetContent();
  int Count() const;
  std::string GetText(int index) const;  // "" for a bad index
  int CurSel() const;                    // kLbErr when nothing is selected
  bool SetCurSel(int index);             // -1 or a bad index clears the selection
  // First entry after `startAfter` (-1: from the top), wrapping around, whose
  // text begins with `prefix` without regard to case; kLbErr when none.
  int FindString(int startAfter, std::string_view prefix) const;
  int FindStringExact(int startAfter, std::string_view text) const;
  // Text data carried by an entry (a folder path behind a URL line).
  bool SetItemString(int index, std::string_view data);
  std::string ItemString(int index) const;

  // No-data list boxes (kNoData): the model whose rows the list shows; the
  // dialog keeps it. Count, GetText, CurSel and SetCurSel read its rows;
  // AddString, InsertString and DeleteString answer kLbErr.
  void SetModel(QAbstractItemModel* model);

  // List boxes: the width in pixels the list can scroll sideways over.
  void SetHorizontalExtent(int pixels);
  int HorizontalExtent() const;
  int TextWidth(std::string_view text) const;  // with the control's own font
  void FitHorizontalExtent();                  // the widest entry's (tabbed) width becomes the extent

  // List boxes: tab stops in dialog units (none: every 32; one: every n;
  // several: those places). Entries then draw their tabs at the stops.
  void SetTabStops(std::span<const int> dialogUnits = {});
  // The text's width with its tabs at the list's stops (the default stops
  // when none were set).
  int TabbedTextWidth(std::string_view text) const;

  // Icon controls: the picture shown.
  void SetIcon(const QIcon& icon);

 private:
  detail::ControlRecord* record_ = nullptr;
};

}  // namespace corvane::ui
