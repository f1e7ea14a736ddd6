// The accessible face of the programs' buttons (push buttons, check boxes,
// radio buttons, tool buttons): a screen reader's press or toggle is a click,
// with everything a click does (the handlers the controls have hear of it),
// and a button whose window is under a modal window refuses it, as it refuses
// the mouse. Radio buttons say they are radio buttons, also in the groups the
// dialogs keep exclusive themselves.
#pragma once

class QWidget;

namespace corvane::ui {

// Installs the interface for every button of the program; once is enough.
void InstallButtonAccessibility();

// A modal window other than the widget's own is open above it.
bool BlockedByModalWindow(const QWidget* widget);

}  // namespace corvane::ui
