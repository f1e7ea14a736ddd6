// Writing the What's New page ("Build It").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "whatsnew/whats_new_item.h"

namespace corvane::whatsnew {

inline constexpr std::string_view kCannotCreateMessage = "Could not create What's New Page.";

// The page's bytes: FormatPageText with every line feed stored as CR LF.
std::string FormatPageBytes(const std::vector<WhatsNewItem>& items, std::string_view webmasterAddress);

// Writes the page to `path`. The bytes go to a new file beside it that then
// takes the page's place, so a write that fails leaves the old page whole;
// the new page keeps the old one's permissions and, where the user may give
// it, its group (a new one gets the usual ones for a new file). A page that
// the user may write, in a folder that takes no new files, is written in
// place. A page the user may not write is left alone. False when the page
// could not be written.
bool WriteWhatsNewPage(const std::string& path, const std::vector<WhatsNewItem>& items,
                       std::string_view webmasterAddress);

}  // namespace corvane::whatsnew
