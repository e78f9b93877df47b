#include "platform/open_uri.hpp"

#include <gio/gio.h>

namespace tamboa::platform {

bool open_uri(const std::string& uri) {
  GError* error = nullptr;
  const gboolean started = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return started == TRUE;
}

}  // namespace tamboa::platform
