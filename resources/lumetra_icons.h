// Lumetra's tree window pictures, registered under the program "lumetra":
// the row icons by their resource names ("HTML_ICON" ... "INLINED_ICON",
// "EXPAND_ICON", "COLLAPSE_ICON"), the toolbar pictures by command id
// ("toolbar-57600") and the drag cursors "162" and "163".
#pragma once

#include <string_view>

namespace corvane::resources::lumetra {

// The toolbar picture of a command: "toolbar-" and the id.
inline constexpr std::string_view kToolbarPicturePrefix = "toolbar-";

void RegisterTreeIcons();

}  // namespace corvane::resources::lumetra
