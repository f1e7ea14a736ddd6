/*
 * Counts open scopes and pushes or pops one override cursor per scope, leaving the cursor alone
 * when no application object exists.
 */
#include "ui/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace corvane::ui {

namespace {
int gDepth = 0;
}

WaitCursor::WaitCursor() {
  ++gDepth;
  if (qGuiApp != nullptr) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor() {
  --gDepth;
  if (qGuiApp != nullptr) QGuiApplication::restoreOverrideCursor();
}

int WaitCursor::Depth() { return gDepth; }

}  // namespace corvane::ui
