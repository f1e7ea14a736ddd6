/*
 * Looks up pictures by program and name and wraps them as QIcons, from XPM data in the icon table
 * or from PNG files in the Qt resources. Both loaders end in the style's computer icon when
 * nothing usable is found, so callers need no null check.
 */
#include "ui/icons.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QStyle>
#include <array>
#include <string>

#include "platform/ascii_case.h"
#include "resources/icon_table.h"

namespace corvane::ui {

bool HasIcon(std::string_view program, std::string_view name) {
  const resources::IconResource* icon = resources::FindIcon(program, name);
  return icon && !QPixmap(icon->xpm.data()).isNull();
}

QIcon LoadIcon(std::string_view program, std::string_view name) {
  // An unregistered icon, an empty one and one Qt cannot parse all fall through to the generic
  // icon.
  if (const resources::IconResource* icon = resources::FindIcon(program, name); icon && !icon->xpm.empty()) {
    const QPixmap pixmap(icon->xpm.data());
    if (!pixmap.isNull()) return QIcon(pixmap);
  }
  return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}

QIcon ApplicationIcon(std::string_view program) {
  // The sizes data/ renders from each program's SVG into the resource.
  constexpr std::array kSizes{16, 32, 48};
  const std::string name = AsciiLower(program);
  QIcon icon;
  for (int size : kSizes) {
    const QString file = QString(":/corvane/icons/%1/%2.png").arg(size).arg(QString::fromStdString(name));
    // Sizes without a file are skipped, so the icon stays null, and the fallback below applies,
    // when none exists.
    if (!name.empty() && QFile::exists(file)) icon.addFile(file, QSize(size, size));
  }
  if (icon.isNull()) return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  return icon;
}

}  // namespace corvane::ui
