// Icons of resources/icon_table.h as QIcons.
//   QIcon icon = ui::LoadIcon("sorvik", "128");
// An icon nobody registered comes out as the platform's generic application
// icon, so a window never shows a blank where its icon belongs.
#pragma once

#include <QIcon>
#include <string_view>

namespace corvane::ui {

QIcon LoadIcon(std::string_view program, std::string_view name);
bool HasIcon(std::string_view program, std::string_view name);

// The program's own icon, as the desktop shows it ("lumetra", "sorvik", "kestrin",
// "horlo"; any case): the hicolor pictures built into the program, 16, 32 and
// 48 pixels. Another name gets the generic application icon.
QIcon ApplicationIcon(std::string_view program);

}  // namespace corvane::ui
