/*
 * Hands a URI, or a folder turned into a file URI, to the desktop's default application through
 * GIO, with the variables named by web_process_names() taken out of the launched program's
 * environment.
 */
#include "platform/open_uri.hpp"
#include "platform/web_process_environment.hpp"

#include <gio/gio.h>

namespace tamboa::platform {

bool open_uri(const std::string& uri) {
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const std::string& name : web_process_names()) g_app_launch_context_unsetenv(context, name.c_str());
  GError* error = nullptr;
  const gboolean started = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  g_object_unref(context);
  if (error != nullptr) g_error_free(error);
  return started == TRUE;
}

bool open_folder(const std::string& path) {
  // g_filename_to_uri needs an absolute path, so a relative one is turned down first.
  if (path.empty() || path.front() != '/') return false;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;
  const bool started = open_uri(uri);
  g_free(uri);
  return started;
}

}  // namespace tamboa::platform
