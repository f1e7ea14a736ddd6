// Kestrin without a window, for a site's build scripts: list a page's items,
// append one, or print the usage.
#pragma once

#include <ostream>
#include <string>

#include "whatsnew/whats_new_item.h"

namespace corvane::whatsnew {

// Runs that face and answers the exit status.
int RunCommandLineFace(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// One item as --list prints it: date, text, HREF and description separated
// by tabs, a tab, line feed or backslash inside a field written as "\t", "\n"
// or "\\".
std::string ListLine(const WhatsNewItem& item);

}  // namespace corvane::whatsnew
