/*
 * Shows tray icons through AppIndicator, each with a GTK menu whose items call back with their own
 * id. Creating an icon writes its picture to a PNG file, makes an indicator that looks for the
 * picture in that folder, and stores the result under the icon's id, by which later calls find it.
 * A menu is built whole and replaced whole, not edited in place. The handlers live in one shared
 * object that the icon and its menu items hold together, so a new menu reuses the handlers given
 * at creation.
 */
#include "platform/shell/gtk/gtk_tray_shell.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>
#include <memory>

namespace tamboa::shell::gtk {
namespace {

struct Icon {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::shared_ptr<TrayHandlers> handlers;
};

// Each item's id, kept with the item until GTK lets it go.
struct ItemData {
  std::string id;
  std::shared_ptr<TrayHandlers> handlers;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  const auto* item = static_cast<ItemData*>(data);
  // The handler set may hold no menu callback; the click then does nothing.
  if (item->handlers && item->handlers->menu) item->handlers->menu(item->id);
}

// GLib calls this when the signal connection's closure goes away, so the connection is the sole
// owner of its ItemData.
void free_item(gpointer data, GClosure*) { delete static_cast<ItemData*>(data); }

GtkWidget* build_menu(const TrayMenu& menu, const std::shared_ptr<TrayHandlers>& handlers) {
  GtkWidget* widget = gtk_menu_new();
  for (const auto& item : menu.items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    g_signal_connect_data(entry, "activate", G_CALLBACK(on_item_activate), new ItemData{item.id, handlers},
                          free_item, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(widget), entry);
    gtk_widget_show(entry);
  }
  return widget;
}

// AppIndicator takes icons by file: the picture goes to a private folder of
// the user's runtime directory.
std::optional<std::string> write_picture(const std::string& id, const TrayPicture& picture, std::string& folder) {
  // A 16 by 16 picture needs 16 * 16 * 4 = 1024 bytes. Widening the width first makes the whole
  // product std::size_t arithmetic, not int.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
    return "the tray picture is not a whole RGBA image";
  }
  gchar* dir = g_build_filename(g_get_user_runtime_dir(), "tam-boa-tray", nullptr);
  folder = dir;
  g_free(dir);
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return "the tray picture folder could not be made";
  // The pixbuf borrows the caller's bytes, with no copy and no free function, so it must be
  // released before the picture goes. A row is width * 4 bytes, without padding.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(picture.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, picture.width,
                                               picture.height, picture.width * 4, nullptr, nullptr);
  // The file's base name must equal the icon name handed to the indicator in create(), which is
  // the id as well.
  const std::string file = folder + "/" + id + ".png";
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string text = error ? error->message : "the tray picture could not be written";
    if (error) g_error_free(error);
    return text;
  }
  return std::nullopt;
}

// Without a StatusNotifier host the indicator library falls back to an
// XEmbed status icon, and that fallback crashed inside the library during
// main-loop dispatch; the icon shows only where a host shows it.
void turn_off_status_icon_fallback() {
  // The static initialiser patches the class once per process. The class reference is kept, so the
  // replaced functions stay in force for later indicators.
  static const bool done = [] {
    auto* klass = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));
    klass->fallback = [](AppIndicator*) -> GtkStatusIcon* { return nullptr; };
    klass->unfallback = [](AppIndicator*, GtkStatusIcon*) {};
    return true;
  }();
  (void)done;
}

class GtkTrayShell : public TrayShell {
 public:
  GtkTrayShell() { turn_off_status_icon_fallback(); }

  std::optional<std::string> create(const std::string& id, const TrayPicture& picture, const std::string& tooltip,
                                    const TrayMenu& menu, TrayHandlers handlers) override {
    if (icons_.count(id)) return "a tray icon with this id exists";
    std::string folder;
    if (auto error = write_picture(id, picture, folder)) return error;
    Icon icon;
    icon.handlers = std::make_shared<TrayHandlers>(std::move(handlers));
    icon.indicator = app_indicator_new_with_path(id.c_str(), id.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                 folder.c_str());
    if (!icon.indicator) return "the tray icon could not be made";
    app_indicator_set_title(icon.indicator, tooltip.c_str());
    app_indicator_set_status(icon.indicator, APP_INDICATOR_STATUS_ACTIVE);
    // The icon is stored first, so that apply_menu() records the menu in the map's entry and not
    // in the local copy.
    icons_[id] = icon;
    apply_menu(icons_[id], menu);
    return std::nullopt;
  }

  bool exists(const std::string& id) const override { return icons_.count(id) != 0; }

  bool set_menu(const std::string& id, const TrayMenu& menu) override {
    auto found = icons_.find(id);
    if (found == icons_.end()) return false;
    apply_menu(found->second, menu);
    return true;
  }

  bool set_tooltip(const std::string& id, const std::string& tooltip) override {
    auto found = icons_.find(id);
    if (found == icons_.end()) return false;
    app_indicator_set_title(found->second.indicator, tooltip.c_str());
    return true;
  }

 private:
  static void apply_menu(Icon& icon, const TrayMenu& menu) {
    GtkWidget* widget = build_menu(menu, icon.handlers);
    // A new widget's reference is floating; sinking it makes icon.menu an owner, which the unref
    // at the next menu change relies on.
    g_object_ref_sink(widget);
    app_indicator_set_menu(icon.indicator, GTK_MENU(widget));
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    // The target belongs to the menu just built, so it is set again with each change. A menu
    // without items sets none.
    if (children) app_indicator_set_secondary_activate_target(icon.indicator, GTK_WIDGET(children->data));
    g_list_free(children);
    // The indicator holds its own reference to the menu it shows.
    if (icon.menu) g_object_unref(icon.menu);
    icon.menu = widget;
  }

  std::map<std::string, Icon> icons_;
};

}  // namespace

std::unique_ptr<TrayShell> make_tray_shell() { return std::make_unique<GtkTrayShell>(); }

}  // namespace tamboa::shell::gtk
