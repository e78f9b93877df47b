/*
 * Runs the program's windows, each a GTK window holding one WebKit web view, and finds them by
 * label. GTK and WebKit signals arrive in static functions with the window's View as their data
 * and are passed on to the handlers the caller has set. Pages come from the program's own URI
 * scheme; messages, replies and events pass only while the view is on an own page, and other
 * addresses are refused or handed to the external link handler. Replies are gathered and sent from
 * the main loop, ahead of later scripts and loads. A View leaves the tables when its window is
 * destroyed and is freed in a later idle call.
 */
#include "platform/shell/gtk/gtk_window_shell.hpp"

#include "platform/shell/page_transport.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tamboa::shell::gtk {
namespace {

// Used both as the detail of the script-message signal and in the registration, which must agree.
// Page scripts post to it as window.webkit.messageHandlers.tamboa.
constexpr const char* message_handler_name = "tamboa";

class GtkWindowShell;

// One window with its web view. Signals carry a pointer to it; it is freed
// only after GTK is done with the window.
struct View {
  // Not owned; the signal functions reach the handlers and tables through it.
  GtkWindowShell* shell = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* web = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool popup = false;
  bool keep_above = false;
  bool skip_taskbar = false;
  // While false, apply_size_hints() pins the window to one size and min_size has no effect.
  bool resizable = true;
  std::optional<std::pair<int, int>> min_size;
  bool foreign_allowed = false;  // the test hook's one foreign load
  // The rectangle of the latest configure-event, kept to tell a move from a resize. It starts as
  // all zeros, so a first event of 0, 0, 800, 600 counts as a resize only.
  Rect last{};
  // Views with the same non-empty group share a web process; an empty group shares with no one.
  std::string web_process_group;
  // Replies not yet sent: those made in one turn of the main loop go to the
  // page as one script (a page's burst of calls costs one evaluation, not
  // one a call).
  std::string held_replies;
};

// The caller owns the region and must destroy it. Rectangles without area are skipped, so a list
// of nothing else gives an empty region, which is not the same as passing no region at all.
cairo_region_t* region_of(const std::vector<Rect>& rects) {
  cairo_region_t* region = cairo_region_create();
  for (const Rect& r : rects) {
    if (r.width <= 0 || r.height <= 0) continue;
    const cairo_rectangle_int_t c{r.x, r.y, r.width, r.height};
    cairo_region_union_rectangle(region, &c);
  }
  return region;
}

// Methods that take a label accept an unknown one: they do nothing, or return nullopt or false.
// Only create_window() adds to the tables and only on_destroy() takes out of them.
class GtkWindowShell : public WindowShell {
 public:
  explicit GtkWindowShell(PageOrigin origin) : origin_(std::move(origin)) { register_origin(); }

  ~GtkWindowShell() override {
    // A newer shell may have taken current_ over, so it is cleared only when it still names this
    // one.
    if (current_ == this) current_ = nullptr;
    // The idle call holds a bare pointer to this shell and must not run after it is gone.
    if (send_source_ != 0) g_source_remove(send_source_);
  }

  // There is one handler of each kind; setting another replaces it. An empty handler is allowed,
  // and every use checks for it.
  void on_window_event(WindowEventHandler handler) override { window_events_ = std::move(handler); }
  void on_page_load(PageLoadHandler handler) override { page_loads_ = std::move(handler); }
  void on_page_message(PageMessageHandler handler) override { page_messages_ = std::move(handler); }
  void serve_origin(SchemeHandler handler) override { scheme_ = std::move(handler); }
  void on_external_link(ExternalLinkHandler handler) override { external_links_ = std::move(handler); }
  void on_web_process_terminated(WebProcessHandler handler) override { web_process_ends_ = std::move(handler); }

  std::optional<std::string> create_window(const WindowRecord& record) override {
    if (record.label.empty()) return std::string("a window needs a label");
    if (find(record.label) != nullptr) return "a window labelled " + record.label + " exists already";
    // The View is on the heap because the signals below keep its address. Moving the unique_ptr
    // into the map later does not change that address.
    auto owned = std::make_unique<View>();
    View* v = owned.get();
    v->shell = this;
    v->label = record.label;
    v->popup = record.popup;
    v->keep_above = record.keep_above;
    v->skip_taskbar = record.skip_taskbar;
    v->resizable = record.resizable;
    // Both sides are needed; a record with only one of them sets no minimum.
    if (record.min_width && record.min_height) {
      v->min_size = std::pair{static_cast<int>(*record.min_width), static_cast<int>(*record.min_height)};
    }

    v->window = gtk_window_new(record.popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(v->window);
    gtk_window_set_title(w, record.title.c_str());
    // The label as the window's role, so tools that read X11 windows find it.
    gtk_window_set_role(w, record.label.c_str());
    gtk_window_set_default_size(w, static_cast<int>(record.width), static_cast<int>(record.height));
    // A position counts only when both coordinates are given.
    if (record.x && record.y) gtk_window_move(w, static_cast<int>(*record.x), static_cast<int>(*record.y));
    if (record.centered) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(w, record.decorated);
    gtk_window_set_keep_above(w, record.keep_above);
    gtk_window_set_skip_taskbar_hint(w, record.skip_taskbar);
    gtk_window_set_skip_pager_hint(w, record.skip_taskbar);
    gtk_window_set_accept_focus(w, record.accept_focus);
    gtk_window_set_focus_on_map(w, record.focus_on_show);
    if (!record.icon_png.empty()) set_icon(w, record.icon_png);
    if (record.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(v->window);
      // Transparency needs a visual with an alpha channel, and the visual must be chosen before
      // the window is realized below. Where the screen has none, the window keeps its default
      // visual.
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(v->window, rgba);
      gtk_widget_set_app_paintable(v->window, TRUE);
    }

    v->content = webkit_user_content_manager_new();
    v->web_process_group = record.web_process_group;
    // The search for a process to share runs before this view enters views_, so it can only find
    // an earlier window of the group.
    v->web = new_web_view(v->content, web_process_of(record.web_process_group));
    WebKitSettings* settings = webkit_web_view_get_settings(v->web);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (record.transparent) {
      const GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(v->web, &clear);
    } else if (record.background) {
      const Colour& c = *record.background;
      // Colour parts go from 0..255 to GDK's 0..1, so 51 becomes 0.2 and 255 becomes 1.0.
      const GdkRGBA colour{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
      webkit_web_view_set_background_color(v->web, &colour);
    }
    // Added before the record's own start script, so that script can rely on the bridge. Both are
    // in place before the first load.
    add_script(v, bridge_start_script(record.label));
    if (!record.start_script.empty()) add_script(v, record.start_script);

    // Connected before the handler is registered, so no message can arrive while nobody listens.
    g_signal_connect(v->content, (std::string("script-message-received::") + message_handler_name).c_str(),
                     G_CALLBACK(&GtkWindowShell::on_message), v);
    webkit_user_content_manager_register_script_message_handler(v->content, message_handler_name);
    g_signal_connect(v->web, "load-changed", G_CALLBACK(&GtkWindowShell::on_load_changed), v);
    g_signal_connect(v->web, "decide-policy", G_CALLBACK(&GtkWindowShell::on_decide_policy), v);
    g_signal_connect(v->web, "web-process-terminated", G_CALLBACK(&GtkWindowShell::on_web_process_terminated_signal),
                     v);
    g_signal_connect(v->window, "delete-event", G_CALLBACK(&GtkWindowShell::on_delete), v);
    g_signal_connect(v->window, "destroy", G_CALLBACK(&GtkWindowShell::on_destroy), v);
    g_signal_connect(v->window, "focus-in-event", G_CALLBACK(&GtkWindowShell::on_focus_in), v);
    g_signal_connect(v->window, "focus-out-event", G_CALLBACK(&GtkWindowShell::on_focus_out), v);
    g_signal_connect(v->window, "configure-event", G_CALLBACK(&GtkWindowShell::on_configure), v);
    // Must be connected before gtk_widget_realize() below, or a popup's first state property would
    // not be written.
    g_signal_connect(v->window, "realize", G_CALLBACK(&GtkWindowShell::on_realize), v);
    g_signal_connect(v->window, "map-event", G_CALLBACK(&GtkWindowShell::on_map), v);
    g_signal_connect(v->window, "window-state-event", G_CALLBACK(&GtkWindowShell::on_window_state), v);
    g_signal_connect(v->window, "key-press-event", G_CALLBACK(&GtkWindowShell::on_key), v);
    g_signal_connect(v->window, "key-release-event", G_CALLBACK(&GtkWindowShell::on_key), v);
    // Before the web view's own handler, which keeps the press.
    g_signal_connect(v->web, "button-press-event", G_CALLBACK(&GtkWindowShell::on_press), v);

    gtk_container_add(GTK_CONTAINER(v->window), GTK_WIDGET(v->web));
    gtk_widget_show(GTK_WIDGET(v->web));
    apply_size_hints(*v, static_cast<int>(record.width), static_cast<int>(record.height));
    // Realized now, hidden: the X11 window exists from the start.
    gtk_widget_realize(v->window);

    // The window enters both tables before the load starts, so a handler called because of the
    // load can already find the label.
    views_.emplace(record.label, std::move(owned));
    order_.push_back(record.label);
    if (!record.url.empty()) webkit_web_view_load_uri(v->web, record.url.c_str());
    return std::nullopt;
  }

  void destroy_window(std::string_view label) override {
    // The tables are not touched here: destroying the widget emits "destroy", and on_destroy()
    // does the clean-up, as it does when GTK closes the window itself.
    if (View* v = find(label)) gtk_widget_destroy(v->window);
  }
  bool exists(std::string_view label) const override { return find(label) != nullptr; }
  // In order of creation, unlike views_, which is sorted by label.
  std::vector<std::string> labels() const override { return order_; }

  void show(std::string_view label) override {
    View* v = find(label);
    if (v == nullptr) return;
    gtk_widget_show(v->window);
    if (v->popup) raise_popup(*v);
  }
  void hide(std::string_view label) override {
    if (View* v = find(label)) gtk_widget_hide(v->window);
  }
  void present(std::string_view label) override {
    View* v = find(label);
    if (v == nullptr) return;
    // A popup bypasses the window manager, so there is nobody to ask for activation; it is shown
    // and raised directly instead.
    if (v->popup) {
      gtk_widget_show(v->window);
      raise_popup(*v);
      return;
    }
    gtk_window_present_with_time(GTK_WINDOW(v->window), gtk_get_current_event_time());
  }
  std::optional<bool> is_visible(std::string_view label) const override {
    const View* v = find(label);
    if (v == nullptr) return std::nullopt;
    return gtk_widget_get_visible(v->window) != FALSE;
  }
  void minimize(std::string_view label) override {
    if (View* v = find(label)) gtk_window_iconify(GTK_WINDOW(v->window));
  }
  void unminimize(std::string_view label) override {
    if (View* v = find(label)) gtk_window_deiconify(GTK_WINDOW(v->window));
  }
  void toggle_maximize(std::string_view label) override {
    View* v = find(label);
    if (v == nullptr) return;
    if (gtk_window_is_maximized(GTK_WINDOW(v->window))) {
      gtk_window_unmaximize(GTK_WINDOW(v->window));
    } else {
      gtk_window_maximize(GTK_WINDOW(v->window));
    }
  }
  std::optional<bool> is_maximized(std::string_view label) const override {
    const View* v = find(label);
    if (v == nullptr) return std::nullopt;
    return gtk_window_is_maximized(GTK_WINDOW(v->window)) != FALSE;
  }
  void request_close(std::string_view label) override {
    // Takes the same path as the user's close button: on_delete() asks the handler, which may keep
    // the window open. destroy_window() does not ask.
    if (View* v = find(label)) gtk_window_close(GTK_WINDOW(v->window));
  }
  void start_drag(std::string_view label) override {
    View* v = find(label);
    if (v == nullptr) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(v->window));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The drag is handed to the window manager as one made with button 1, from the pointer's
    // current place on the screen.
    gtk_window_begin_move_drag(GTK_WINDOW(v->window), 1, x, y, gtk_get_current_event_time());
  }

  void move(std::string_view label, int x, int y) override {
    if (View* v = find(label)) gtk_window_move(GTK_WINDOW(v->window), x, y);
  }
  void resize(std::string_view label, int width, int height) override {
    View* v = find(label);
    if (v == nullptr || width <= 0 || height <= 0) return;
    // The hints come first because a fixed-size window is pinned to its old size. Going from
    // 400x300 to 500x300, the minimum and maximum must become 500x300 before the request, or GTK
    // would hold it at 400x300.
    apply_size_hints(*v, width, height);
    gtk_window_resize(GTK_WINDOW(v->window), width, height);
    // GTK sends a mapped window's new size now, not at its next layout:
    // a request still queued there would later send a size older than one
    // placed on the display server directly in the meantime.
    if (gtk_widget_get_mapped(v->window)) gtk_container_check_resize(GTK_CONTAINER(v->window));
  }
  std::optional<WindowGeometry> geometry(std::string_view label) const override {
    const View* v = find(label);
    if (v == nullptr) return std::nullopt;
    WindowGeometry g;
    GtkWindow* w = GTK_WINDOW(v->window);
    gtk_window_get_position(w, &g.inner.x, &g.inner.y);
    gtk_window_get_size(w, &g.inner.width, &g.inner.height);
    // Until the window is mapped there is no frame to measure, so outer stays equal to inner.
    g.outer = g.inner;
    if (GdkWindow* gw = gtk_widget_get_window(v->window); gw != nullptr && gtk_widget_get_mapped(v->window)) {
      GdkRectangle frame{};
      // The frame extents include the window manager's border and title bar. The origin is that of
      // the content, so inner.y is usually larger than outer.y by the height of the title bar.
      gdk_window_get_frame_extents(gw, &frame);
      g.outer = {frame.x, frame.y, frame.width, frame.height};
      int ox = 0, oy = 0;
      gdk_window_get_origin(gw, &ox, &oy);
      g.inner.x = ox;
      g.inner.y = oy;
    }
    g.scale = gtk_widget_get_scale_factor(v->window);
    return g;
  }
  std::optional<double> scale(std::string_view label) const override {
    const View* v = find(label);
    if (v == nullptr) return std::nullopt;
    return gtk_widget_get_scale_factor(v->window);
  }
  void set_min_size(std::string_view label, int width, int height) override {
    View* v = find(label);
    if (v == nullptr) return;
    // Remembered even while the window is not resizable; it takes effect once set_resizable()
    // allows resizing again.
    v->min_size = std::pair{width, height};
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(v->window), &w, &h);
    apply_size_hints(*v, w, h);
  }
  void set_resizable(std::string_view label, bool resizable) override {
    View* v = find(label);
    if (v == nullptr) return;
    v->resizable = resizable;
    // The current size is read because that is the size a window gets pinned to when it stops
    // being resizable.
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(v->window), &w, &h);
    apply_size_hints(*v, w, h);
  }
  void set_decorated(std::string_view label, bool decorated) override {
    if (View* v = find(label)) gtk_window_set_decorated(GTK_WINDOW(v->window), decorated);
  }
  void set_keep_above(std::string_view label, bool above) override {
    View* v = find(label);
    if (v == nullptr) return;
    v->keep_above = above;
    gtk_window_set_keep_above(GTK_WINDOW(v->window), above);
    // GTK's own call is a request to a window manager, which does not look after a popup, so the
    // property is also written directly.
    if (v->popup) write_popup_state(*v);
  }
  void set_skip_taskbar(std::string_view label, bool skip) override {
    View* v = find(label);
    if (v == nullptr) return;
    v->skip_taskbar = skip;
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(v->window), skip);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(v->window), skip);
    if (v->popup) write_popup_state(*v);
  }
  void set_accept_focus(std::string_view label, bool accept) override {
    if (View* v = find(label)) gtk_window_set_accept_focus(GTK_WINDOW(v->window), accept);
  }
  void set_input_shape(std::string_view label, const std::optional<std::vector<Rect>>& rects) override {
    View* v = find(label);
    if (v == nullptr) return;
    // No list means the whole window takes input. An empty list gives an empty region: the window
    // takes none, and clicks go to what lies below it.
    if (!rects) {
      gtk_widget_input_shape_combine_region(v->window, nullptr);
      return;
    }
    cairo_region_t* region = region_of(*rects);
    gtk_widget_input_shape_combine_region(v->window, region);
    cairo_region_destroy(region);
  }
  // On X the shape goes to the server itself: GDK keeps a toplevel's shape
  // as part of its clip and, now and then at start-up, dropped it from the
  // server while still holding it, which left the window uncut.
  void set_bounding_shape(std::string_view label, const std::optional<std::vector<Rect>>& rects) override {
    View* v = find(label);
    if (v == nullptr) return;
    GdkWindow* gw = gtk_widget_get_window(v->window);
    if (gw != nullptr && GDK_IS_X11_WINDOW(gw)) {
      Display* xd = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
      const Window xid = gdk_x11_window_get_xid(gw);
      const int scale = gdk_window_get_scale_factor(gw);
      // No list removes the shape and gives the full rectangle back, while an empty list sets an
      // empty shape that shows nothing.
      if (!rects) {
        XShapeCombineMask(xd, xid, ShapeBounding, 0, 0, None, ShapeSet);
        return;
      }
      std::vector<XRectangle> boxes;
      for (const Rect& r : *rects) {
        if (r.width <= 0 || r.height <= 0) continue;
        // The server counts device pixels and the rectangles are in GTK's units. At scale 2, a
        // rectangle at 10, 0 of 100x50 becomes one at 20, 0 of 200x100.
        boxes.push_back({static_cast<short>(r.x * scale), static_cast<short>(r.y * scale),
                         static_cast<unsigned short>(r.width * scale), static_cast<unsigned short>(r.height * scale)});
      }
      XShapeCombineRectangles(xd, xid, ShapeBounding, 0, 0, boxes.data(), static_cast<int>(boxes.size()), ShapeSet,
                              Unsorted);
      // Xlib buffers requests; the flush sends the shape now rather than with some later request.
      XFlush(xd);
      return;
    }
    if (!rects) {
      gtk_widget_shape_combine_region(v->window, nullptr);
      return;
    }
    cairo_region_t* region = region_of(*rects);
    gtk_widget_shape_combine_region(v->window, region);
    cairo_region_destroy(region);
  }

  void load(std::string_view label, std::string_view url) override {
    View* v = find(label);
    if (v == nullptr) return;
    // Held replies answer calls of the page being left, so they go out before the navigation
    // begins.
    send_held_replies(*v);
    webkit_web_view_load_uri(v->web, std::string(url).c_str());
  }
  void reload(std::string_view label) override {
    View* v = find(label);
    if (v == nullptr) return;
    send_held_replies(*v);
    webkit_web_view_reload(v->web);
  }
  std::optional<std::string> current_url(std::string_view label) const override {
    const View* v = find(label);
    if (v == nullptr) return std::nullopt;
    const char* uri = webkit_web_view_get_uri(v->web);
    // An empty string means the window exists but its view has no address yet; nullopt means there
    // is no such window.
    return std::string(uri != nullptr ? uri : "");
  }
  // Whatever else reaches the page goes after the replies held for it, so
  // the page sees everything in the order it was sent.
  void evaluate_script(std::string_view label, std::string_view script) override {
    View* v = find(label);
    if (v == nullptr) return;
    send_held_replies(*v);
    run_script(*v, script);
  }
  std::optional<WebViewState> webview_state(std::string_view label) const override {
    const View* v = find(label);
    if (v == nullptr || v->web == nullptr) return std::nullopt;
    GtkWidget* web = GTK_WIDGET(v->web);
    WebViewState state;
    state.visible = gtk_widget_get_visible(web) && gtk_widget_get_mapped(web);
    // An unrealized view has no meaningful allocation, so the bounds keep their default value.
    if (gtk_widget_get_realized(web)) {
      GtkAllocation a{};
      gtk_widget_get_allocation(web, &a);
      const int s = gtk_widget_get_scale_factor(web);
      // Bounds are in device pixels: an allocation of 800x600 at scale 2 is reported as 1600x1200.
      state.bounds = Rect{a.x * s, a.y * s, a.width * s, a.height * s};
    }
    return state;
  }

  void add_start_script(std::string_view label, std::string_view script) override {
    if (View* v = find(label)) add_script(v, std::string(script));
  }

  void reply(std::string_view label, std::uint64_t id, bool ok, std::string_view value_json) override {
    View* v = find(label);
    // A reply for a page that is no longer the program's own is dropped, not kept for a later
    // page.
    if (v == nullptr || !on_own_page(*v)) return;
    // Each reply apart, so one that throws cannot keep the others from the page.
    v->held_replies += "try{";
    v->held_replies += reply_script(id, ok, value_json);
    v->held_replies += "}catch(e){}";
    // The first held reply of any window schedules one idle call that serves all windows; later
    // ones see the id and only append. Default priority is used because the usual idle priority
    // would let redraws and other events go first.
    if (send_source_ == 0) {
      send_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkWindowShell::on_send_held, this, nullptr);
    }
  }
  void emit(std::string_view label, std::string_view event, std::string_view payload_json) override {
    if (View* v = find(label); v != nullptr && on_own_page(*v)) {
      evaluate_script(label, event_script(event, payload_json));
    }
  }
  void emit_all(std::string_view event, std::string_view payload_json) override {
    // A copy, so the loop does not depend on order_ staying unchanged while scripts are sent.
    const auto all = order_;
    for (const std::string& label : all) emit(label, event, payload_json);
  }

  bool load_foreign(std::string_view label, std::string_view html, std::string_view base_url) {
    View* v = find(label);
    if (v == nullptr) return false;
    send_held_replies(*v);
    // Set before the load, because on_decide_policy() checks it for the navigation this load
    // causes and clears it on use.
    v->foreign_allowed = true;
    webkit_web_view_load_html(v->web, std::string(html).c_str(), std::string(base_url).c_str());
    return true;
  }

  // Runs the body as an async function that sees the given text as its argument "input". When this
  // returns false, done is never called. Otherwise it later gets the result as text, or a text
  // starting with "error: " when the call failed.
  bool run_function(std::string_view label, std::string_view body, std::string_view input,
                    std::function<void(std::string)> done) {
    View* v = find(label);
    if (v == nullptr) return false;
    send_held_replies(*v);
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "input", "s", std::string(input).c_str());
    GVariant* args = g_variant_dict_end(&dict);
    // The call finishes after this function has returned, so the callback is moved to the heap;
    // the completion function below takes ownership back and frees it.
    auto* held = new std::function<void(std::string)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        v->web, body.data(), static_cast<gssize>(body.size()), args, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(std::string)>> callback(static_cast<std::function<void(std::string)>*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          std::string text;
          if (value == nullptr) {
            text = std::string("error: ") + (error != nullptr ? error->message : "unknown");
          } else {
            gchar* s = jsc_value_to_string(value);
            text = s != nullptr ? s : "";
            g_free(s);
            g_object_unref(value);
          }
          if (error != nullptr) g_error_free(error);
          (*callback)(std::move(text));
        },
        held);
    return true;
  }

  std::optional<unsigned long> xid(std::string_view label) const {
    const View* v = find(label);
    if (v == nullptr) return std::nullopt;
    GdkWindow* gw = gtk_widget_get_window(v->window);
    // There is no id before the window is realized or on a display other than X11.
    if (gw == nullptr || !GDK_IS_X11_WINDOW(gw)) return std::nullopt;
    return static_cast<unsigned long>(GDK_WINDOW_XID(gw));
  }

 private:
  // A web view with its own content manager (its own start scripts and
  // message handler), in the web process of `related` when there is one.
  static WebKitWebView* new_web_view(WebKitUserContentManager* content, WebKitWebView* related) {
    if (related == nullptr) {
      return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    }
    // The related view decides the web process, while the content manager stays this window's own,
    // so messages and start scripts do not mix between windows that share a process.
    return WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content, nullptr));
  }

  // A live web view of the group, whose process a new one of it shares.
  WebKitWebView* web_process_of(const std::string& group) const {
    if (group.empty()) return nullptr;
    for (const auto& [label, view] : views_) {
      // Any match will do, since members of a group were each created from an earlier one while it
      // lived. When none is left, the next window starts a process of its own.
      if (view->web_process_group == group && view->web != nullptr) return view->web;
    }
    return nullptr;
  }

  View* find(std::string_view label) {
    // std::less<> in the map's type lets a string_view be looked up without making a string.
    auto it = views_.find(label);
    return it == views_.end() ? nullptr : it->second.get();
  }
  const View* find(std::string_view label) const {
    auto it = views_.find(label);
    return it == views_.end() ? nullptr : it->second.get();
  }

  static void run_script(View& v, std::string_view script) {
    // The length is passed because the view need not end in a null byte. No callback is given, so
    // a script's result and errors are not reported.
    webkit_web_view_evaluate_javascript(v.web, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  void send_held_replies(View& v) {
    if (v.held_replies.empty()) return;
    // The text is emptied before it is sent, so it cannot be sent twice. If the view has moved to
    // a foreign page in the meantime, the replies are discarded here.
    const std::string script = std::exchange(v.held_replies, {});
    if (on_own_page(v)) run_script(v, script);
  }

  static gboolean on_send_held(gpointer data) {
    auto* self = static_cast<GtkWindowShell*>(data);
    // Cleared because returning G_SOURCE_REMOVE ends this source. A later reply can then schedule
    // a new one, and the destructor does not remove an id that is gone.
    self->send_source_ = 0;
    for (auto& [label, view] : self->views_) self->send_held_replies(*view);
    return G_SOURCE_REMOVE;
  }

  bool on_own_page(const View& v) const {
    // A view that has loaded nothing has no address and counts as foreign.
    const char* uri = webkit_web_view_get_uri(v.web);
    return uri != nullptr && is_own_page(origin_, uri);
  }

  static void add_script(View* v, const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(v->content, script);
    webkit_user_script_unref(script);
  }

  static void set_icon(GtkWindow* w, std::span<const unsigned char> png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return;
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
      // The picture belongs to the loader, so it is handed to the window before the loader is
      // released.
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(w, icon);
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }

  // A window the user may not resize keeps its size as both minimum and
  // maximum, so the program itself can still resize it.
  static void apply_size_hints(View& v, int width, int height) {
    GdkGeometry hints{};
    int mask = 0;
    // The fixed size wins over min_size. For a fixed window of 400x300 with a minimum of 200x100,
    // both limits become 400x300. A width or height of zero or less cannot be pinned and falls
    // through to the minimum.
    if (!v.resizable && width > 0 && height > 0) {
      hints.min_width = hints.max_width = width;
      hints.min_height = hints.max_height = height;
      mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    } else if (v.min_size) {
      hints.min_width = v.min_size->first;
      hints.min_height = v.min_size->second;
      mask = GDK_HINT_MIN_SIZE;
    }
    // A mask of 0 is passed on too: it lifts limits set earlier, as when a window without a
    // minimum becomes resizable again.
    gtk_window_set_geometry_hints(GTK_WINDOW(v.window), nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }

  // No window manager looks after a popup: it stacks itself on top, and
  // its state property says what it is to tools and panels.
  static void raise_popup(View& v) {
    if (GdkWindow* gw = gtk_widget_get_window(v.window)) gdk_window_raise(gw);
  }

  static void write_popup_state(View& v) {
    GdkWindow* gw = gtk_widget_get_window(v.window);
    if (gw == nullptr || !GDK_IS_X11_WINDOW(gw)) return;
    GdkDisplay* display = gdk_window_get_display(gw);
    // The property is replaced whole, so the list is built anew from both flags. Both set give
    // three atoms, keep_above alone gives one, and neither gives an empty list that clears the old
    // state.
    std::vector<Atom> state;
    if (v.keep_above) state.push_back(gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_ABOVE"));
    if (v.skip_taskbar) {
      state.push_back(gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_SKIP_TASKBAR"));
      state.push_back(gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_SKIP_PAGER"));
    }
    // Format 32 makes Xlib read an array of longs, even where a long has 64 bits; Atom is an
    // unsigned long, so the vector can be passed as it is.
    XChangeProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gw),
                    gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state.data()), static_cast<int>(state.size()));
  }

  static void on_realize(GtkWidget*, View* v) {
    if (v->popup) write_popup_state(*v);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, View* v) {
    GtkWindowShell* self = v->shell;
    // Without a handler nobody can object, and FALSE lets GTK go on to destroy the window.
    if (!self->window_events_) return FALSE;
    // The handler is copied before the call, here and in the other signal functions, so that it
    // stays alive if it replaces itself while running.
    const WindowEventHandler handler = self->window_events_;
    // TRUE from the handler stops the close and keeps the window.
    return handler(WindowEvent{v->label, WindowEventKind::close_requested}) ? TRUE : FALSE;
  }

  static void on_destroy(GtkWidget*, View* v) {
    GtkWindowShell* self = v->shell;
    // The web view and its content manager may outlive the window for a while; without this, their
    // late signals would carry a pointer to a freed View.
    g_signal_handlers_disconnect_by_data(v->content, v);
    g_signal_handlers_disconnect_by_data(v->web, v);
    auto it = self->views_.find(v->label);
    if (it == self->views_.end()) return;
    // The entry leaves both tables before the destroyed event goes out, so the handler no longer
    // finds the label and may create a new window with it.
    std::unique_ptr<View> gone = std::move(it->second);
    self->views_.erase(it);
    std::erase(self->order_, gone->label);
    // Copied because the View is given away below, before the event is sent.
    const std::string label = gone->label;
    // GTK may still hold signals for this window on the stack: free later.
    g_idle_add(
        [](gpointer data) -> gboolean {
          delete static_cast<View*>(data);
          return G_SOURCE_REMOVE;
        },
        gone.release());
    if (self->window_events_) {
      const WindowEventHandler handler = self->window_events_;
      handler(WindowEvent{label, WindowEventKind::destroyed});
    }
  }

  static gboolean on_focus_in(GtkWidget*, GdkEvent*, View* v) {
    v->shell->window_event(*v, WindowEventKind::focused);
    return FALSE;
  }
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, View* v) {
    v->shell->window_event(*v, WindowEventKind::unfocused);
    return FALSE;
  }
  static gboolean on_map(GtkWidget*, GdkEvent*, View* v) {
    v->shell->window_event(*v, WindowEventKind::mapped);
    return FALSE;
  }
  static gboolean on_window_state(GtkWidget*, GdkEvent*, View* v) {
    v->shell->window_event(*v, WindowEventKind::state_changed);
    return FALSE;
  }
  static gboolean on_press(GtkWidget*, GdkEventButton* e, View* v) {
    // GTK sends a double click as extra events of another type besides the plain presses; the
    // check lets only the plain ones through.
    if (e->type == GDK_BUTTON_PRESS) v->shell->window_event(*v, WindowEventKind::pressed);
    return FALSE;
  }
  // Keys the display server hands a window that may not take the focus
  // (the focus following the pointer) never reach its page.
  static gboolean on_key(GtkWidget* widget, GdkEvent*, View*) {
    // TRUE ends the handling of the key before GTK passes it to the web view.
    return gtk_window_get_accept_focus(GTK_WINDOW(widget)) ? FALSE : TRUE;
  }
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* e, View* v) {
    const Rect now{e->x, e->y, e->width, e->height};
    const Rect before = v->last;
    // Stored before the events go out, so a configure-event caused by a handler is compared with
    // the newest rectangle.
    v->last = now;
    // One configure-event can report both, the move first. One that changes nothing, as on a
    // restack, reports neither.
    if (now.x != before.x || now.y != before.y) v->shell->window_event(*v, WindowEventKind::moved);
    if (now.width != before.width || now.height != before.height) v->shell->window_event(*v, WindowEventKind::resized);
    return FALSE;
  }

  void window_event(const View& v, WindowEventKind kind) {
    if (!window_events_) return;
    const WindowEventHandler handler = window_events_;
    handler(WindowEvent{v.label, kind});
  }

  static void on_load_changed(WebKitWebView* web, WebKitLoadEvent event, View* v) {
    GtkWindowShell* self = v->shell;
    PageLoadKind kind;
    if (event == WEBKIT_LOAD_STARTED) {
      kind = PageLoadKind::started;
    } else if (event == WEBKIT_LOAD_FINISHED) {
      kind = PageLoadKind::finished;
    } else {
      // The redirected and committed stages in between are not reported.
      return;
    }
    if (!self->page_loads_) return;
    const char* uri = webkit_web_view_get_uri(web);
    const PageLoadHandler handler = self->page_loads_;
    handler(PageLoad{v->label, kind, uri != nullptr ? uri : ""});
  }

  static void on_web_process_terminated_signal(WebKitWebView*, WebKitWebProcessTerminationReason, View* v) {
    GtkWindowShell* self = v->shell;
    if (!self->web_process_ends_) return;
    const WebProcessHandler handler = self->web_process_ends_;
    handler(v->label);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   View* v) {
    // Other decisions, such as those about a response, are left to WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    GtkWindowShell* self = v->shell;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* raw = webkit_uri_request_get_uri(request);
    const std::string uri = raw != nullptr ? raw : "";
    // Only a navigation in the view itself can be accepted. A request for a new window is refused
    // below, whatever its address.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      if (is_own_page(self->origin_, uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      if (v->foreign_allowed) {
        // The permission is good for one navigation; the next foreign address is refused again.
        v->foreign_allowed = false;
        webkit_policy_decision_use(decision);
        return TRUE;
      }
    }
    // The view stays where it is. A web address goes to the external link handler when one is set;
    // other foreign addresses leave a warning that names the window but not the address.
    webkit_policy_decision_ignore(decision);
    if (is_web_address(uri) && self->external_links_) {
      const ExternalLinkHandler handler = self->external_links_;
      handler(uri);
    } else if (!is_own_page(self->origin_, uri)) {
      g_warning("navigation refused: window %s", v->label.c_str());
    }
    return TRUE;
  }

  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, View* v) {
    GtkWindowShell* self = v->shell;
    // The message handler also exists on a foreign page, so the sender is judged by the address
    // the view is on now.
    if (!self->on_own_page(*v)) {
      // The page's address is left out: it is not ours to log.
      g_warning("page message dropped: window %s is not on %s", v->label.c_str(), self->origin_.text().c_str());
      return;
    }
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The bridge speaks text only; any other JavaScript value is dropped, not converted.
    if (value == nullptr || !jsc_value_is_string(value)) {
      g_warning("page message dropped: window %s sent no text", v->label.c_str());
      return;
    }
    gchar* text = jsc_value_to_string(value);
    std::string message = text != nullptr ? text : "";
    g_free(text);
    if (!self->page_messages_) return;
    const PageMessageHandler handler = self->page_messages_;
    handler(PageMessage{v->label, std::move(message)});
  }

  // The scheme is the process's: WebKit takes it once, for every web view.
  void register_origin() {
    // Set for every shell, even when the scheme is registered already: the newest shell answers
    // the requests.
    current_ = this;
    static bool registered = false;
    if (registered) return;
    registered = true;
    WebKitWebContext* context = webkit_web_context_get_default();
    // The pages come from the program itself, one document a window: no
    // cache of earlier pages or resources is worth its memory.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Treated as secure, the scheme can use features that WebKit keeps for secure pages and does
    // not count as mixed content; the next call lets it take part in cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, origin_.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, origin_.scheme.c_str());
    webkit_web_context_register_uri_scheme(context, origin_.scheme.c_str(), &GtkWindowShell::on_scheme_request,
                                           nullptr, nullptr);
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    GtkWindowShell* self = current_;
    const char* raw_uri = webkit_uri_scheme_request_get_uri(request);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    std::optional<SchemeResponse> answer;
    // Without a live shell, a handler or an own address, the answer stays empty and the request
    // ends as not found, as it does when the handler itself finds nothing.
    if (self != nullptr && self->scheme_ && raw_uri != nullptr && is_own_page(self->origin_, raw_uri)) {
      // The handler always gets a path that is not empty; an address without one asks for "/".
      std::string path = raw_path != nullptr && *raw_path != '\0' ? raw_path : "/";
      const SchemeHandler handler = self->scheme_;
      answer = handler(path);
    }
    if (!answer) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // The body moves to the heap because WebKit reads the stream after this function has returned.
    // The GBytes deletes the string when its last reference goes, so nothing is copied.
    auto* body = new std::string(std::move(answer->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The type is given again here because the header set below is a complete one of its own, next
    // to the response's content type.
    soup_message_headers_append(headers, "Content-Type", answer->content_type.c_str());
    if (answer->content_security_policy) {
      soup_message_headers_append(headers, "Content-Security-Policy", answer->content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These release only this function's references; the request and the stream keep what they
    // still need.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // The scheme callback is registered once per process with no data of its own, so it finds the
  // shell here. Null once that shell is gone.
  static inline GtkWindowShell* current_ = nullptr;

  PageOrigin origin_;
  // Owns the Views. It holds the same labels as order_, and the two must change together.
  std::map<std::string, std::unique_ptr<View>, std::less<>> views_;
  std::vector<std::string> order_;
  WindowEventHandler window_events_;
  PageLoadHandler page_loads_;
  PageMessageHandler page_messages_;
  SchemeHandler scheme_;
  ExternalLinkHandler external_links_;
  WebProcessHandler web_process_ends_;
  // The id of the scheduled idle call that sends held replies, or 0 when none is waiting.
  guint send_source_ = 0;
};

}  // namespace

void set_page_languages(const std::vector<std::string>& tags) {
  std::vector<const gchar*> list;
  // The list only borrows the strings of tags, which live through the call. WebKit finds the end
  // by the null pointer added after them.
  for (const auto& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(webkit_web_context_get_default(), list.data());
}

std::unique_ptr<WindowShell> make_window_shell(PageOrigin origin) {
  return std::make_unique<GtkWindowShell>(std::move(origin));
}

bool load_foreign_page(WindowShell& shell, std::string_view label, std::string_view html, std::string_view base_url) {
  // The interface does not offer this, so the concrete type is looked up; a shell of another kind
  // gives false.
  auto* gtk = dynamic_cast<GtkWindowShell*>(&shell);
  return gtk != nullptr && gtk->load_foreign(label, html, base_url);
}

bool run_page_function(WindowShell& shell, std::string_view label, std::string_view body, std::string_view input,
                       std::function<void(std::string)> done) {
  auto* gtk = dynamic_cast<GtkWindowShell*>(&shell);
  return gtk != nullptr && gtk->run_function(label, body, input, std::move(done));
}

std::optional<unsigned long> x11_window_id(const WindowShell& shell, std::string_view label) {
  const auto* gtk = dynamic_cast<const GtkWindowShell*>(&shell);
  // Nullopt covers a shell of another kind as well as an unknown label or a window without an X11
  // id.
  return gtk != nullptr ? gtk->xid(label) : std::nullopt;
}

}  // namespace tamboa::shell::gtk
