/*
 * Shows a file by asking the session bus's file manager to point it out, and opens the folder that
 * holds it when that request fails. The time limit covers the bus call alone, not the connection
 * before it or the fallback.
 */
#include "platform/show_file.hpp"

#include "platform/open_uri.hpp"

#include <gio/gio.h>

namespace tamboa::platform {
namespace {

// True when a file manager took the request.
bool ask_file_manager(const char* uri, std::chrono::milliseconds limit) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  // The call takes over the floating argument tuple, which in turn uses up the builder, so neither
  // is freed here. A timeout gives a null reply like any other failure.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
      static_cast<gint>(limit.count()), nullptr, &error);
  g_object_unref(bus);
  if (error != nullptr) g_error_free(error);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

bool show_file(const std::string& path, std::chrono::milliseconds limit) {
  if (path.empty() || path.front() != '/') return false;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;
  const bool shown = ask_file_manager(uri, limit);
  g_free(uri);
  if (shown) return true;
  const auto slash = path.find_last_of('/');
  // "/a/b.txt" opens "/a"; for "/b.txt" the slash is at 0 and the cut would leave an empty path,
  // so the root is named outright.
  return open_folder(slash == 0 ? std::string("/") : path.substr(0, slash));
}

}  // namespace tamboa::platform
