/*
 * Lists, activates and measures top-level windows over xcb, apart from the connection GDK uses.
 * Each call opens a Connection of its own and closes it on return, so calls share nothing but the
 * display name. Failed requests show up as null replies, not through Xlib's error handler, so a
 * window that vanishes midway costs only its own data. Listing and activation both rely on a
 * window manager that keeps the _NET properties on the root window.
 */
#include "platform/shell/gtk/xcb_top_windows.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace tamboa::shell::gtk {
namespace {

// At most this many windows are read from the list.
constexpr std::uint32_t list_limit = 4096;
// Titles longer than this are cut (in 4-byte units of the request).
constexpr std::uint32_t title_limit = 1024;

// One xcb connection with the root window of its screen. The constructor does not throw; callers
// must check ok() before they use anything else.
struct Connection {
  explicit Connection(const std::string& display) {
    // An empty name becomes null, for which xcb reads the DISPLAY variable. xcb also fills in the
    // number of the preferred screen.
    c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
    if (c != nullptr && xcb_connection_has_error(c) != 0) {
      // A failed xcb_connect still returns an object, which has to be released with
      // xcb_disconnect.
      xcb_disconnect(c);
      c = nullptr;
    }
    if (c == nullptr) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the preferred screen: number 1 takes one step, to the second. If the setup has
    // fewer screens, `root` stays 0 and ok() is false.
    for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem > 0) root = it.data->root;
  }
  ~Connection() {
    if (c != nullptr) xcb_disconnect(c);
  }
  // A copy would disconnect the same connection a second time.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return c != nullptr && root != 0; }

  xcb_atom_t atom(const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
  }

  // The property's bytes when it has the type (any type for XCB_ATOM_ANY)
  // and the format.
  std::optional<std::string> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, std::uint8_t format,
                                      std::uint32_t length) {
    // The length counts 4-byte units, so 1024 allows 4096 bytes of title, and 4096 allows as many
    // window ids.
    auto cookie = xcb_get_property(c, 0, window, name, type, 0, length);
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, &error);
    std::free(error);
    if (reply == nullptr) return std::nullopt;
    std::optional<std::string> out;
    if (reply->type != XCB_ATOM_NONE && reply->format == format) {
      const int n = xcb_get_property_value_length(reply);
      out = std::string(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<std::size_t>(n));
    }
    std::free(reply);
    return out;
  }

  std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    auto bytes = property(window, name, type, 32, 1);
    // The size check matters because the server answers a request for another type than the stored
    // one with no bytes at all.
    if (!bytes || bytes->size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes->data(), 4);
    return value;
  }

  xcb_connection_t* c = nullptr;
  int screen_number = 0;
  xcb_window_t root = 0;
};

class XcbTopWindows : public TopWindows {
 public:
  explicit XcbTopWindows(std::string display) : display_(std::move(display)) {}

  std::optional<std::vector<TopWindow>> list() override {
    Connection x(display_);
    if (!x.ok()) return std::nullopt;
    const xcb_atom_t client_list = x.atom("_NET_CLIENT_LIST");
    const xcb_atom_t wm_name = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    const xcb_atom_t wm_pid = x.atom("_NET_WM_PID");
    // Without this property on the root there is no list to give, which is told apart from an
    // empty list.
    auto ids = x.property(x.root, client_list, XCB_ATOM_WINDOW, 32, list_limit);
    if (!ids) return std::nullopt;
    std::vector<TopWindow> out;
    // Each id takes four bytes. They are copied out because the string's buffer is plain bytes,
    // not an array of ids.
    for (std::size_t at = 0; at + 4 <= ids->size(); at += 4) {
      xcb_window_t id = 0;
      std::memcpy(&id, ids->data() + at, 4);
      TopWindow w;
      w.id = id;
      auto title = x.property(id, wm_name, utf8, 8, title_limit);
      // The older WM_NAME comes in several text types, so any is accepted; its bytes are passed on
      // unconverted.
      if (!title) title = x.property(id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 8, title_limit);
      if (title) w.title = std::move(*title);
      // A window that states no process gets 0, and one closed since the list was read stays in
      // the result with what could be read.
      w.pid = x.cardinal(id, wm_pid, XCB_ATOM_CARDINAL).value_or(0);
      out.push_back(std::move(w));
    }
    return out;
  }

  bool activate(std::uint64_t id, std::chrono::milliseconds wait) override {
    Connection x(display_);
    // Window ids have 32 bits; a larger value would be cut by the cast below and could name a
    // different window.
    if (!x.ok() || id == 0 || id > UINT32_MAX) return false;
    const xcb_atom_t active = x.atom("_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE) return false;
    const auto window = static_cast<xcb_window_t>(id);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active;
    message.data.data32[0] = 2;  // the request comes from a pager: window managers honour it
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root with the substructure masks, the message reaches the window manager, which
    // decides whether to change the active window.
    xcb_send_event(x.c, 0, x.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(x.c);
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      // Polls the root property, as sending the message says nothing about its outcome. The first
      // look comes before the deadline test, so even a wait of 0 checks once; a missing value
      // never equals the window.
      if (x.cardinal(x.root, active, XCB_ATOM_WINDOW) == window) return true;
      if (std::chrono::steady_clock::now() >= until || xcb_connection_has_error(x.c) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::optional<Rect> rect(std::uint64_t id) override {
    Connection x(display_);
    if (!x.ok() || id == 0 || id > UINT32_MAX) return std::nullopt;
    const auto window = static_cast<xcb_window_t>(id);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, window), nullptr);
    if (g == nullptr) return std::nullopt;
    // Only the size is kept, since the geometry's position is relative to the parent. The
    // translation below supplies the position on the root.
    const Rect size{0, 0, g->width, g->height};
    std::free(g);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, window, x.root, 0, 0), nullptr);
    if (t == nullptr) return std::nullopt;
    const Rect out{t->dst_x, t->dst_y, size.width, size.height};
    std::free(t);
    return out;
  }

 private:
  std::string display_;
};

}  // namespace

std::unique_ptr<TopWindows> make_top_windows(std::string display) {
  return std::make_unique<XcbTopWindows>(std::move(display));
}

}  // namespace tamboa::shell::gtk
