/*
 * Reads the state of the X11 screen and moves, raises and focuses windows over the X connection
 * that GDK already holds. Methods that take a label turn it into an X window id through `windows_`
 * first, and give an empty result, false or no action when there is no id or no X display.
 * Requests on windows that may vanish run between a GDK error-trap push and pop, because an
 * untrapped X error ends the program. Active-window changes arrive through a GDK event filter and
 * pointer-driven moves run on a GLib timer, so both need the running main loop.
 */
#include "platform/shell/gtk/x11_screen_shell.hpp"

#include "platform/shell/gtk/gtk_window_shell.hpp"
#include "platform/shell/gtk/xcb_top_windows.hpp"
#include "platform/shell/gtk/xi_raw_clicks.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tamboa::shell::gtk {
namespace {

// Edges may coincide, so a rectangle contains itself; list() has to rule out equal rectangles on
// its own.
bool contains(const Rect& outer, const Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The overlap of both, or a zero rectangle when they are apart or merely touch. For example {0, 0,
// 100, 100} and {80, 90, 50, 50} give left 80, top 90, right 100, bottom 100, and so {80, 90, 20,
// 10}.
Rect intersect(const Rect& a, const Rect& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

// One entry of list(): displays() passes on only the display, while primary_display() searches by
// the flag.
struct Listed {
  ScreenDisplay display;
  bool primary = false;
};

// Borrows the GDK and Xlib display pointers and never closes them; it owns the top-window reader
// and the raw-click watcher.
class X11ScreenShell : public ScreenShell {
 public:
  // On a GDK backend other than X11, or with no display at all, `xdisplay_` stays null. The
  // methods test for that before they make an Xlib call. The cast macro may be used only after the
  // type check.
  explicit X11ScreenShell(WindowShell& windows) : windows_(windows) {
    display_ = gdk_display_get_default();
    if (display_ != nullptr && GDK_IS_X11_DISPLAY(display_)) xdisplay_ = GDK_DISPLAY_XDISPLAY(display_);
    const char* name = display_ != nullptr ? gdk_display_get_name(display_) : nullptr;
    top_windows_ = make_top_windows(name != nullptr ? name : "");
    raw_clicks_ = std::make_unique<RawClicks>(name != nullptr ? name : "");
  }
  ~X11ScreenShell() override {
    // GDK matches a filter by function and data together, so both must equal those given in
    // watch_active_window. A filter left behind would be called with a destroyed object.
    if (filter_installed_) gdk_window_remove_filter(nullptr, &X11ScreenShell::on_root_event, this);
  }

  std::optional<std::vector<ScreenDisplay>> displays() override {
    auto listed = list();
    if (!listed) return std::nullopt;
    std::vector<ScreenDisplay> out;
    for (auto& l : *listed) out.push_back(std::move(l.display));
    return out;
  }

  std::optional<ScreenDisplay> primary_display() override {
    auto listed = list();
    if (!listed) return std::nullopt;
    // The flag can be absent from the whole list, for example when the flagged monitor was dropped
    // because it holds smaller ones. GDK's own primary monitor is the fallback then.
    for (auto& l : *listed) {
      if (l.primary) return l.display;
    }
    if (display_ == nullptr) return std::nullopt;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display_);
    if (primary == nullptr) return std::nullopt;
    return from_gdk(primary);
  }

  std::optional<PointerState> pointer() override {
    if (xdisplay_ == nullptr) return std::nullopt;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // Xlib returns False here when the pointer is on another X screen; the coordinates would then
    // not belong to this root.
    if (!XQueryPointer(xdisplay_, DefaultRootWindow(xdisplay_), &root, &child, &rx, &ry, &wx, &wy, &mask)) {
      return std::nullopt;
    }
    // X numbers the left button 1 and the right button 3, with the middle one between them.
    PointerState state{rx, ry, (mask & Button1Mask) != 0, (mask & Button3Mask) != 0};
    // Looked up on the first call and kept. Zero means that no key carries Escape, and the lookup
    // is tried again at the next call.
    if (escape_ == 0) escape_ = XKeysymToKeycode(xdisplay_, XK_Escape);
    char keys[32] = {};
    XQueryKeymap(xdisplay_, keys);
    // The keymap is a bit per keycode, 256 in 32 bytes, lowest bit first. Keycode 9, for example,
    // is byte 1, bit 1.
    if (escape_ != 0) state.esc_down = (keys[escape_ / 8] & (1 << (escape_ % 8))) != 0;
    return state;
  }

  bool left_pressed_since() override { return raw_clicks_->left_pressed(); }
  bool watch_activity(std::function<void(bool)> handler) override { return raw_clicks_->watch(std::move(handler)); }
  void watch_motion(bool on) override { raw_clicks_->watch_motion(on); }

  std::optional<std::uint64_t> native_id(std::string_view label) override {
    auto id = x11_window_id(windows_, label);
    if (!id) return std::nullopt;
    return static_cast<std::uint64_t>(*id);
  }

  std::optional<Rect> server_rect(std::string_view label) override {
    auto id = x11_window_id(windows_, label);
    if (!id || xdisplay_ == nullptr) return std::nullopt;
    // The window can be destroyed between the lookup of its id and the requests, so the error is
    // caught and reported as no result.
    gdk_x11_display_error_trap_push(display_);
    Window root = 0, child = 0;
    int x = 0, y = 0, sx = 0, sy = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    // XGetGeometry gives a position relative to the parent, which may be a window manager's frame.
    // Translating the window's own corner (0, 0) to the root gives the screen position; the size
    // comes from the first call, as does the root that the second one needs.
    const bool got = XGetGeometry(xdisplay_, *id, &root, &x, &y, &w, &h, &border, &depth) &&
                     XTranslateCoordinates(xdisplay_, *id, root, 0, 0, &sx, &sy, &child);
    if (gdk_x11_display_error_trap_pop(display_) != 0 || !got) return std::nullopt;
    return Rect{sx, sy, static_cast<int>(w), static_cast<int>(h)};
  }

  bool place_above(std::string_view label, const Rect& rect) override {
    auto id = x11_window_id(windows_, label);
    // X refuses a window of zero width or height, and a negative size would turn into a huge
    // unsigned one in the casts below.
    if (!id || xdisplay_ == nullptr || rect.width <= 0 || rect.height <= 0) return false;
    gdk_x11_display_error_trap_push(display_);
    XMoveResizeWindow(xdisplay_, *id, rect.x, rect.y, static_cast<unsigned>(rect.width),
                      static_cast<unsigned>(rect.height));
    XRaiseWindow(xdisplay_, *id);
    XFlush(xdisplay_);
    // The pop waits for the server to have handled the requests, so true means that neither the
    // move nor the raise drew an X error.
    return gdk_x11_display_error_trap_pop(display_) == 0;
  }

  void raise_without_focus(std::string_view label) override {
    auto id = x11_window_id(windows_, label);
    if (!id || xdisplay_ == nullptr) return;
    gdk_x11_display_error_trap_push(display_);
    // Changes the stacking order alone; the keyboard focus stays with the window that has it.
    XRaiseWindow(xdisplay_, *id);
    XFlush(xdisplay_);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  void focus(std::string_view label) override {
    auto id = x11_window_id(windows_, label);
    if (!id || xdisplay_ == nullptr) return;
    // A popup is no window manager's: it takes the focus itself.
    gdk_x11_display_error_trap_push(display_);
    // X reports an error for a window that is not viewable, which the trap swallows. Should the
    // window disappear while focused, the focus goes to its parent.
    XSetInputFocus(xdisplay_, *id, RevertToParent, CurrentTime);
    XFlush(xdisplay_);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  std::optional<std::uint64_t> focused_window() override {
    if (xdisplay_ == nullptr) return std::nullopt;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(xdisplay_, &focus, &revert);
    // Neither value is a window: None means that keys are discarded, PointerRoot that they follow
    // the pointer. A caller that later hands the result to focus_window thus gets a real id or
    // nothing.
    if (focus == None || focus == PointerRoot) return std::nullopt;
    return static_cast<std::uint64_t>(focus);
  }

  void focus_window(std::uint64_t id) override {
    // An id of 0 is X's None, and setting the focus to it would discard all key input.
    if (xdisplay_ == nullptr || id == 0) return;
    // The window may have gone meanwhile: then the error is all there is.
    gdk_x11_display_error_trap_push(display_);
    XSetInputFocus(xdisplay_, static_cast<Window>(id), RevertToPointerRoot, CurrentTime);
    XFlush(xdisplay_);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  // ICCCM: the window manager puts WM_STATE on every program window it
  // manages; the focus may sit on a child of one (GTK's focus window).
  bool is_client_window(std::uint64_t id) override {
    if (xdisplay_ == nullptr || id == 0) return false;
    const Atom wm_state = XInternAtom(xdisplay_, "WM_STATE", False);
    const Window root = DefaultRootWindow(xdisplay_);
    gdk_x11_display_error_trap_push(display_);
    bool found = false;
    Window w = static_cast<Window>(id);
    // Climbs from the window towards the root until WM_STATE turns up. The root itself is not
    // tested, and the limit of 32 levels bounds the number of round trips.
    for (int depth = 0; depth < 32 && w != 0 && w != root && !found; ++depth) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      // A length of 0 asks for no data: the returned type alone tells whether the property exists,
      // as it is None for a missing one.
      if (XGetWindowProperty(xdisplay_, w, wm_state, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                             &data) == Success) {
        found = type != None;
      }
      if (data != nullptr) XFree(data);
      Window parent = 0, top = 0;
      Window* children = nullptr;
      unsigned count = 0;
      // A window that is gone has no parent to go on with; the zero ends the loop with `found` as
      // it stands.
      if (!XQueryTree(xdisplay_, w, &top, &parent, &children, &count)) parent = 0;
      if (children != nullptr) XFree(children);
      w = parent;
    }
    gdk_x11_display_error_trap_pop_ignored(display_);
    return found;
  }

  std::optional<std::vector<Rect>> bounding_shape(std::string_view label) override {
    auto id = x11_window_id(windows_, label);
    if (!id || xdisplay_ == nullptr) return std::nullopt;
    gdk_x11_display_error_trap_push(display_);
    int count = 0, ordering = 0;
    // The rectangles are relative to the window's own corner, not to the screen.
    XRectangle* rects = XShapeGetRectangles(xdisplay_, *id, ShapeBounding, &count, &ordering);
    const bool failed = gdk_x11_display_error_trap_pop(display_) != 0;
    std::vector<Rect> out;
    for (int i = 0; i < count; ++i) out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    // Freed before the failure is looked at, so that neither return leaks the array.
    if (rects != nullptr) XFree(rects);
    if (failed) return std::nullopt;
    return out;
  }

  std::optional<bool> input_passes(std::string_view label) override {
    auto id = x11_window_id(windows_, label);
    if (!id || xdisplay_ == nullptr) return std::nullopt;
    gdk_x11_display_error_trap_push(display_);
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(xdisplay_, *id, ShapeInput, &count, &ordering);
    const bool failed = gdk_x11_display_error_trap_pop(display_) != 0;
    // An empty input shape means that clicks fall through to whatever lies below. No rectangles,
    // or only rectangles without area, add up to 0 and give true.
    int area = 0;
    for (int i = 0; i < count; ++i) area += rects[i].width * rects[i].height;
    if (rects != nullptr) XFree(rects);
    // Must come before the area test: a failed request also leaves the count at 0 and would
    // otherwise pass for a window that lets input through.
    if (failed) return std::nullopt;
    return area == 0;
  }

  std::optional<ActiveWindow> active_window() override {
    if (xdisplay_ == nullptr) return std::nullopt;
    const Window root = DefaultRootWindow(xdisplay_);
    gdk_x11_display_error_trap_push(display_);
    std::optional<ActiveWindow> out;
    // The window manager keeps this property on the root. If it is missing or holds 0, no window
    // is active and the result stays empty.
    const auto active = longs(root, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (!active.empty() && active[0] != 0) {
      ActiveWindow w;
      const Window id = static_cast<Window>(active[0]);
      w.id = id;
      XClassHint hint{};
      // Xlib allocates both strings, and each is freed separately whether or not it was copied.
      if (XGetClassHint(xdisplay_, id, &hint)) {
        if (hint.res_class != nullptr) w.wm_class = hint.res_class;
        if (hint.res_name != nullptr) XFree(hint.res_name);
        if (hint.res_class != nullptr) XFree(hint.res_class);
      }
      Window top = 0, child = 0;
      int x = 0, y = 0, sx = 0, sy = 0;
      unsigned width = 0, height = 0, border = 0, depth = 0;
      if (XGetGeometry(xdisplay_, id, &top, &x, &y, &width, &height, &border, &depth) &&
          XTranslateCoordinates(xdisplay_, id, root, 0, 0, &sx, &sy, &child)) {
        // Set only when both requests succeed; otherwise the rectangle keeps its default and the
        // rest is still filled in.
        w.rect = Rect{sx, sy, static_cast<int>(width), static_cast<int>(height)};
      }
      bool vert = false, horz = false;
      for (long state : longs(id, atom("_NET_WM_STATE"), XA_ATOM)) {
        const Atom a = static_cast<Atom>(state);
        if (a == atom("_NET_WM_STATE_FULLSCREEN")) w.fullscreen = true;
        if (a == atom("_NET_WM_STATE_MAXIMIZED_VERT")) vert = true;
        if (a == atom("_NET_WM_STATE_MAXIMIZED_HORZ")) horz = true;
      }
      // A window stretched in one direction only carries one of the two states and does not count
      // as maximized.
      w.maximized = vert && horz;
      for (long type : longs(id, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM)) {
        const Atom a = static_cast<Atom>(type);
        if (a == atom("_NET_WM_WINDOW_TYPE_DESKTOP") || a == atom("_NET_WM_WINDOW_TYPE_DOCK")) {
          w.desktop_or_dock = true;
        }
      }
      // Motif hints: flags, functions, decorations, ...; decorations count
      // only with their flag (2). All (1) means every part but those named.
      // Toolkits write them as their own type, tools as CARDINAL.
      const auto hints = longs(id, atom("_MOTIF_WM_HINTS"), AnyPropertyType);
      // Without at least three values, or without the decorations flag, the caption and frame
      // members keep their defaults.
      if (hints.size() >= 3 && (hints[0] & 2) != 0) {
        const long d = hints[2];
        const bool all = (d & 1) != 0;
        const bool title = (d & 8) != 0, border_bits = (d & (2 | 4)) != 0;
        // With the "all" bit the other bits take parts away, without it they add them. So 1 gives
        // caption and frame, 9 (1 + 8) drops the caption, 8 gives a caption without frame, and 0
        // gives neither.
        w.caption = all ? !title : title;
        w.frame = all ? !border_bits : border_bits;
      }
      const auto pid = longs(id, atom("_NET_WM_PID"), XA_CARDINAL);
      // Property values are 32 bits wide but arrive in longs, so the mask clears the upper half
      // that a 64-bit long may have filled by sign extension.
      if (!pid.empty()) w.pid = static_cast<std::int64_t>(static_cast<unsigned long>(pid[0]) & 0xffffffffUL);
      out = std::move(w);
    }
    gdk_x11_display_error_trap_pop_ignored(display_);
    return out;
  }

  bool compositing() override {
    GdkScreen* screen = gdk_screen_get_default();
    return screen != nullptr && gdk_screen_is_composited(screen);
  }

  void watch_active_window(std::function<void()> handler) override {
    // A later call replaces the handler but does not add a second filter, which would call the
    // handler twice for each change. Without an X display the handler is stored and never called.
    active_changed_ = std::move(handler);
    if (filter_installed_ || xdisplay_ == nullptr) return;
    GdkWindow* root = gdk_get_default_root_window();
    // The server sends property changes only to clients that asked for them. The new bit is added
    // to the present mask so that events GDK already selected on the root keep coming.
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    active_atom_ = XInternAtom(xdisplay_, "_NET_ACTIVE_WINDOW", False);
    // A null window installs the filter for the X events of all windows, so on_root_event picks
    // out its own. The atom is set beforehand because the filter compares against it.
    gdk_window_add_filter(nullptr, &X11ScreenShell::on_root_event, this);
    filter_installed_ = true;
  }

  std::optional<std::vector<OwnWindow>> own_windows() override {
    if (xdisplay_ == nullptr) return std::nullopt;
    const Window root = DefaultRootWindow(xdisplay_);
    gdk_x11_display_error_trap_push(display_);
    Window top = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Every way out has to pop the trap, or later pushes and pops would no longer pair up.
    if (!XQueryTree(xdisplay_, root, &top, &parent, &children, &count)) {
      gdk_x11_display_error_trap_pop_ignored(display_);
      return std::nullopt;
    }
    std::vector<OwnWindow> out;
    const long me = static_cast<long>(::getpid());
    for (unsigned i = 0; i < count; ++i) {
      // A child of the root is either the program's window or a frame around it; three levels down
      // are searched for the window that states its process.
      const Window client = client_of(children[i], 3);
      if (client == 0) continue;
      const auto pid = longs(client, atom("_NET_WM_PID"), XA_CARDINAL);
      if (pid.empty() || pid[0] != me) continue;
      XWindowAttributes a{};
      // IsViewable requires the window and all its ancestors to be mapped, so hidden and minimized
      // windows are left out. Children come from XQueryTree bottom to top, and the result keeps
      // that stacking order.
      if (!XGetWindowAttributes(xdisplay_, client, &a) || a.map_state != IsViewable) continue;
      Window child = 0;
      int sx = 0, sy = 0;
      // The attributes' x and y are relative to the parent, possibly a frame, and so cannot be
      // used as the screen position.
      if (!XTranslateCoordinates(xdisplay_, client, root, 0, 0, &sx, &sy, &child)) continue;
      OwnWindow w;
      w.id = client;
      w.title = title_of(client);
      w.rect = {sx, sy, a.width, a.height};
      // Override-redirect windows bypass the window manager, as menus and tooltips do.
      w.popup = a.override_redirect != 0;
      for (long state : longs(client, atom("_NET_WM_STATE"), XA_ATOM)) {
        if (static_cast<Atom>(state) == atom("_NET_WM_STATE_ABOVE")) w.above = true;
      }
      w.caption = caption_of(client, a);
      out.push_back(std::move(w));
    }
    if (children != nullptr) XFree(children);
    gdk_x11_display_error_trap_pop_ignored(display_);
    return out;
  }

  std::optional<bool> has_caption(std::string_view label) override {
    auto id = x11_window_id(windows_, label);
    if (!id || xdisplay_ == nullptr) return std::nullopt;
    gdk_x11_display_error_trap_push(display_);
    XWindowAttributes a{};
    std::optional<bool> out;
    // The attributes supply the override-redirect flag that caption_of tests before it reads any
    // hints.
    if (XGetWindowAttributes(xdisplay_, *id, &a)) out = caption_of(*id, a);
    if (gdk_x11_display_error_trap_pop(display_) != 0) return std::nullopt;
    return out;
  }

  std::optional<std::uint8_t> opacity(std::string_view label) override {
    auto id = x11_window_id(windows_, label);
    if (!id || xdisplay_ == nullptr) return std::nullopt;
    gdk_x11_display_error_trap_push(display_);
    const auto value = longs(*id, atom("_NET_WM_WINDOW_OPACITY"), XA_CARDINAL);
    gdk_x11_display_error_trap_pop_ignored(display_);
    // A window without the property yields no value rather than 255, so the caller can tell "never
    // set" from "set to opaque".
    if (value.empty()) return std::nullopt;
    const double v = static_cast<double>(static_cast<unsigned long>(value[0]) & 0xffffffffUL);
    // Scales the full 32-bit range to 0 to 255, rounding to nearest: 0xffffffff gives 255 and
    // 0x80000000 gives 128.
    return static_cast<std::uint8_t>(std::lround(v * 255.0 / 4294967295.0));
  }

  std::optional<std::string> begin_move(std::string_view label, std::chrono::milliseconds limit) override {
    auto id = x11_window_id(windows_, label);
    if (!id || xdisplay_ == nullptr) return "the window " + std::string(label) + " is not on the display";
    // Position and pointer are both read now, so their difference fixes the point at which the
    // window is held for the whole move.
    const auto at = server_rect(label);
    const auto p = pointer();
    if (!at || !p) return std::string("the pointer cannot be read");
    // The Dorvel windows are popups that no window manager moves, so the
    // move follows the pointer here, in the main loop, until the release.
    auto* move = new Move{this, *id, p->x - at->x, p->y - at->y, g_get_monotonic_time() + limit.count() * 1000};
    // Ticks every 8 ms. GLib runs the last function when the source is removed, however that
    // happens, so it is the single place that frees the Move.
    g_timeout_add_full(G_PRIORITY_HIGH, 8, &X11ScreenShell::on_move_tick, move, [](gpointer m) {
      delete static_cast<Move*>(m);
    });
    // No value means that the move has started; a string is the reason why it has not. The call
    // does not wait for the end of the move.
    return std::nullopt;
  }

  // The part of the rectangle off the screen stays black, as a screen copy
  // of it would be.
  std::optional<ScreenPixels> capture(const Rect& area) override {
    if (xdisplay_ == nullptr || area.width <= 0 || area.height <= 0) return std::nullopt;
    const Window root = DefaultRootWindow(xdisplay_);
    const Rect screen{0, 0, DisplayWidth(xdisplay_, DefaultScreen(xdisplay_)),
                      DisplayHeight(xdisplay_, DefaultScreen(xdisplay_))};
    ScreenPixels out{area.width, area.height, {}};
    // Starts as opaque black: all bytes 0, then each fourth one, the alpha, set to 255. The copy
    // below writes only red, green and blue.
    out.rgba.assign(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 4, 0);
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    // XGetImage fails as a whole if any part of the requested area lies off the root window, so
    // only the overlap is asked for. With no overlap the black image is the answer.
    const Rect part = intersect(area, screen);
    if (part.width <= 0 || part.height <= 0) return out;
    gdk_x11_display_error_trap_push(display_);
    XImage* image = XGetImage(xdisplay_, root, part.x, part.y, static_cast<unsigned>(part.width),
                              static_cast<unsigned>(part.height), AllPlanes, ZPixmap);
    const bool failed = gdk_x11_display_error_trap_pop(display_) != 0;
    // Without colour masks, as on a palette visual, a pixel cannot be split into channels. A zero
    // mask would also break channel(), which shifts by the mask's trailing zeros and divides by
    // its width.
    if (image == nullptr || failed || image->red_mask == 0 || image->green_mask == 0 || image->blue_mask == 0) {
      if (image != nullptr) XDestroyImage(image);
      return std::nullopt;
    }
    for (int y = 0; y < part.height; ++y) {
      // The first copied pixel sits as far into the output as the overlap is into the area. An
      // area 100 wide at x = -10 overlaps from x = 0, so each row starts at column 10, byte 40.
      std::uint8_t* row =
          out.rgba.data() + (static_cast<std::size_t>(part.y - area.y + y) * area.width + (part.x - area.x)) * 4;
      for (int x = 0; x < part.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        // XGetPixel hides the image's byte order and depth, and the masks say where each colour
        // sits, so the output is R, G, B, A whatever the server's layout.
        row[x * 4] = channel(pixel, image->red_mask);
        row[x * 4 + 1] = channel(pixel, image->green_mask);
        row[x * 4 + 2] = channel(pixel, image->blue_mask);
      }
    }
    XDestroyImage(image);
    return out;
  }

  std::optional<WindowAtPoint> window_at(int x, int y) override {
    if (xdisplay_ == nullptr) return std::nullopt;
    const Window root = DefaultRootWindow(xdisplay_);
    gdk_x11_display_error_trap_push(display_);
    Window child = 0;
    int cx = 0, cy = 0;
    // Translating from the root to itself leaves the point unchanged; the call is made for
    // `child`, the mapped child of the root that contains the point. Under a window manager this
    // may be a frame rather than the program's window.
    const bool got = XTranslateCoordinates(xdisplay_, root, root, x, y, &cx, &cy, &child);
    std::optional<WindowAtPoint> out;
    if (got && child != 0) {
      WindowAtPoint w{child, {}};
      XClassHint hint{};
      if (XGetClassHint(xdisplay_, child, &hint)) {
        if (hint.res_class != nullptr) w.class_name = hint.res_class;
        if (hint.res_name != nullptr) XFree(hint.res_name);
        if (hint.res_class != nullptr) XFree(hint.res_class);
      }
      out = std::move(w);
    }
    gdk_x11_display_error_trap_pop_ignored(display_);
    return out;
  }

  TopWindows& top_windows() override { return *top_windows_; }

 private:
  // The window itself when it states its process, else the first window
  // below it that does (a window manager's frame holds the program's
  // window); 0 when none does within `depth` levels.
  Window client_of(Window w, int depth) {
    // The property marks the program's own window; a frame usually lacks it. Callers hold the
    // error trap, since any window in the tree may vanish during the search.
    if (!longs(w, atom("_NET_WM_PID"), XA_CARDINAL).empty()) return w;
    if (depth == 0) return 0;
    Window top = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(xdisplay_, w, &top, &parent, &children, &count)) return 0;
    Window found = 0;
    // Depth first, and the first hit ends the loop, so a frame with several such windows yields
    // just one.
    for (unsigned i = 0; i < count && found == 0; ++i) found = client_of(children[i], depth - 1);
    if (children != nullptr) XFree(children);
    return found;
  }

  // Prefers the UTF-8 title and falls back to the older WM_NAME when that is missing or empty. The
  // length of 256 counts 4-byte units, so at most 1024 bytes are read.
  std::string title_of(Window w) {
    Atom got = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(xdisplay_, w, atom("_NET_WM_NAME"), 0, 256, False, atom("UTF8_STRING"), &got, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && format == 8) {
      title.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data != nullptr) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(xdisplay_, w, &name) && name != nullptr) title = name;
    if (name != nullptr) XFree(name);
    return title;
  }

  // Motif hints as in active_window: without them a managed window gets
  // its title bar.
  bool caption_of(Window w, const XWindowAttributes& a) {
    // The window manager does not decorate override-redirect windows, whatever their hints say.
    if (a.override_redirect) return false;
    const auto hints = longs(w, atom("_MOTIF_WM_HINTS"), AnyPropertyType);
    if (hints.size() < 3 || (hints[0] & 2) == 0) return true;
    const long d = hints[2];
    // With the "all" bit (1) the title bit (8) removes the caption, without it the bit adds one: 1
    // and 8 give true, 9 and 0 give false.
    return (d & 1) != 0 ? (d & 8) == 0 : (d & 8) != 0;
  }

  // State of one running move, owned by its timer. `until` is a monotonic time in microseconds,
  // which is why begin_move multiplies the milliseconds by 1000.
  struct Move {
    X11ScreenShell* shell;
    Window id;
    int dx, dy;  // the pointer's offset from the window's corner
    gint64 until;
  };

  // Moves the masked bits down and stretches them to 0 to 255. With mask 0xf800 the shift is 11
  // and the top value 31, so 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131. The mask must not
  // be 0.
  static std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    const unsigned shift = static_cast<unsigned>(__builtin_ctzl(mask));
    const unsigned long top = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / top);
  }

  // One step of a move: reads the pointer, places the window and decides whether the timer goes
  // on. If the button is already up at the first tick, the window is never moved.
  static gboolean on_move_tick(gpointer data) {
    auto* move = static_cast<Move*>(data);
    Display* x = move->shell->xdisplay_;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    gdk_x11_display_error_trap_push(move->shell->display_);
    const bool read = XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rx, &ry, &wx, &wy, &mask);
    const bool held = read && (mask & Button1Mask) != 0;
    // Once the button is up the drop owns the window: a tick after the
    // release would carry it back from where the drop placed it.
    if (held) {
      // Keeps the grabbed point under the pointer: grabbed at 500 with the corner at 480, the
      // offset is 20, and a pointer at 530 puts the corner at 510.
      XMoveWindow(x, move->id, rx - move->dx, ry - move->dy);
      XFlush(x);
    }
    // The pop waits for the server's answer, so a window destroyed during the move ends it in this
    // very tick.
    const bool gone = gdk_x11_display_error_trap_pop(move->shell->display_) != 0;
    // The timer ends on release, on an X error or at the deadline, whichever comes first; removal
    // frees `move`, so nothing may use it afterwards.
    return held && !gone && g_get_monotonic_time() < move->until ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
  // Creates the atom if the server does not know it yet, so a name no other client uses simply
  // matches nothing.
  Atom atom(const char* name) { return XInternAtom(xdisplay_, name, False); }

  // A 32-bit property as the longs Xlib hands it back; empty when missing
  // or of another type (AnyPropertyType: of any).
  std::vector<long> longs(Window w, Atom property, Atom type) {
    Atom got = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    // Reads at most 64 values, and later ones are dropped. A type mismatch still counts as Success
    // in Xlib, hence the separate check of the returned type.
    if (XGetWindowProperty(xdisplay_, w, property, 0, 64, False, type, &got, &format, &items, &after, &data) ==
            Success &&
        (got == type || (type == AnyPropertyType && got != None)) && format == 32 && data != nullptr) {
      // Xlib stores format-32 items as C longs, 8 bytes each on 64-bit systems, so they must not
      // be read as 32-bit integers.
      const long* values = reinterpret_cast<const long*>(data);
      out.assign(values, values + items);
    }
    if (data != nullptr) XFree(data);
    return out;
  }

  static GdkFilterReturn on_root_event(GdkXEvent* raw, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11ScreenShell*>(data);
    const XEvent* e = static_cast<const XEvent*>(raw);
    // Sees the X events of every window, so type, window and atom all have to match before the
    // handler runs.
    if (e->type == PropertyNotify && e->xproperty.window == DefaultRootWindow(self->xdisplay_) &&
        e->xproperty.atom == self->active_atom_ && self->active_changed_) {
      // Calls a copy, because the handler may itself call watch_active_window, which would replace
      // the function while it runs.
      const auto handler = self->active_changed_;
      handler();
    }
    // The event always goes on to GDK, which needs it for its own work.
    return GDK_FILTER_CONTINUE;
  }

  // The scale of the monitor at the rectangle's centre, or 1 when GDK names none.
  static double scale_at(GdkDisplay* display, const Rect& r) {
    GdkMonitor* m = gdk_display_get_monitor_at_point(display, r.x + r.width / 2, r.y + r.height / 2);
    return m != nullptr ? gdk_monitor_get_scale_factor(m) : 1;
  }

  // GDK measures in scaled units, so geometry and work area are multiplied back to device pixels:
  // 1280 x 720 at scale 2 becomes 2560 x 1440.
  ScreenDisplay from_gdk(GdkMonitor* m) const {
    ScreenDisplay d;
    GdkRectangle g{}, work{};
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &work);
    const int s = gdk_monitor_get_scale_factor(m);
    d.scale = s;
    d.geometry = {g.x * s, g.y * s, g.width * s, g.height * s};
    d.workarea = {work.x * s, work.y * s, work.width * s, work.height * s};
    const char* model = gdk_monitor_get_model(m);
    d.name = model != nullptr ? model : "";
    return d;
  }

  // RandR 1.5 monitors first: they carry the connector names and the
  // monitors a user set up over part of a screen, which GDK leaves out.
  // A monitor that wholly holds another one listed is a screen someone
  // split that way, so it is left out in their favour.
  std::optional<std::vector<Listed>> list() {
    if (display_ == nullptr) return std::nullopt;
    std::vector<Listed> out;
    int major = 0, minor = 0, event_base = 0, error_base = 0;
    // XRRGetMonitors belongs to RandR 1.5, so the version is checked before it is called.
    if (xdisplay_ != nullptr && XRRQueryExtension(xdisplay_, &event_base, &error_base) &&
        XRRQueryVersion(xdisplay_, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
      int n = 0;
      gdk_x11_display_error_trap_push(display_);
      XRRMonitorInfo* monitors = XRRGetMonitors(xdisplay_, DefaultRootWindow(xdisplay_), True, &n);
      gdk_x11_display_error_trap_pop_ignored(display_);
      for (int i = 0; monitors != nullptr && i < n; ++i) {
        Listed l;
        char* name = XGetAtomName(xdisplay_, monitors[i].name);
        l.display.name = name != nullptr ? name : "";
        if (name != nullptr) XFree(name);
        l.display.geometry = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
        l.primary = monitors[i].primary != 0;
        out.push_back(std::move(l));
      }
      if (monitors != nullptr) XRRFreeMonitors(monitors);
    }
    // Without RandR 1.5, or when it reports nothing, GDK's monitors are used as they are. from_gdk
    // has already set their scale and work area, so the steps below are skipped.
    if (out.empty()) {
      const int n = gdk_display_get_n_monitors(display_);
      GdkMonitor* primary = gdk_display_get_primary_monitor(display_);
      for (int i = 0; i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display_, i);
        out.push_back({from_gdk(m), m == primary});
      }
      return out;
    }
    std::vector<Listed> kept;
    for (std::size_t i = 0; i < out.size(); ++i) {
      bool holds_other = false;
      for (std::size_t j = 0; j < out.size(); ++j) {
        // Equal rectangles, as with mirrored outputs, are exempt: each contains the other, and
        // both would be dropped. A 3840 x 1080 monitor listed with its two 1920-wide halves is
        // dropped, and the halves stay.
        if (i != j && out[i].display.geometry != out[j].display.geometry &&
            contains(out[i].display.geometry, out[j].display.geometry)) {
          holds_other = true;
        }
      }
      if (!holds_other) kept.push_back(out[i]);
    }
    for (Listed& l : kept) {
      l.display.scale = scale_at(display_, l.display.geometry);
      GdkMonitor* m = gdk_display_get_monitor_at_point(display_, l.display.geometry.x + l.display.geometry.width / 2,
                                                       l.display.geometry.y + l.display.geometry.height / 2);
      if (m != nullptr) {
        GdkRectangle work{};
        gdk_monitor_get_workarea(m, &work);
        const int s = gdk_monitor_get_scale_factor(m);
        // GDK's work area covers its whole monitor, so it is cut to this entry; half of a split
        // screen then gets only its own part.
        l.display.workarea = intersect({work.x * s, work.y * s, work.width * s, work.height * s}, l.display.geometry);
      }
    }
    return kept;
  }

  WindowShell& windows_;
  GdkDisplay* display_ = nullptr;
  Display* xdisplay_ = nullptr;
  std::unique_ptr<TopWindows> top_windows_;
  std::unique_ptr<RawClicks> raw_clicks_;
  // Valid only once `filter_installed_` is true.
  Atom active_atom_ = 0;
  // Filled in by pointer() on demand; 0 stands for not found yet.
  KeyCode escape_ = 0;
  bool filter_installed_ = false;
  std::function<void()> active_changed_;
};

}  // namespace

std::unique_ptr<ScreenShell> make_screen_shell(WindowShell& windows) {
  return std::make_unique<X11ScreenShell>(windows);
}

}  // namespace tamboa::shell::gtk
