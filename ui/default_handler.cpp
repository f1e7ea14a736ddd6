#include "ui/default_handler.h"

// GIO before any Qt header: Qt's `signals` keyword would rename its fields.
#include <gio/gio.h>

namespace corvane::ui {

bool LaunchDefaultForUri(const std::string& uri) {
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return launched != FALSE;
}

}  // namespace corvane::ui
