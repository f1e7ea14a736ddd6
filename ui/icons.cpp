#include "ui/icons.h"

#include <QApplication>
#include <QPixmap>
#include <QStyle>

#include "resources/icon_table.h"

namespace corvane::ui {

bool HasIcon(std::string_view program, std::string_view name) {
  const res::IconResource* icon = res::FindIcon(program, name);
  return icon && !QPixmap(icon->xpm.data()).isNull();
}

QIcon LoadIcon(std::string_view program, std::string_view name) {
  if (const res::IconResource* icon = res::FindIcon(program, name); icon && !icon->xpm.empty()) {
    const QPixmap pixmap(icon->xpm.data());
    if (!pixmap.isNull()) return QIcon(pixmap);
  }
  return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}

}  // namespace corvane::ui
