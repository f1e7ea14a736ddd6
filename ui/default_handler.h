// The desktop's default program for a URI, through GIO (mimeapps.list and
// .desktop files, as the file manager reads them). GIO hands the URI on whole,
// fragment included, and starts the program itself without a shell.
#pragma once

#include <string>

namespace corvane::ui {

// Starts the default program for `uri`; false when the desktop has none for
// it or the program could not be started.
bool LaunchDefaultForUri(const std::string& uri);

}  // namespace corvane::ui
