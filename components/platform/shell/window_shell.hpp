#pragma once
// The windows and web views of the desktop program, as the rest of the
// program sees them: every window is addressed by its label. gtk/ holds the
// GTK/WebKitGTK backend, fake/ a recording fake for tests.
//
// Every call is made on the main thread (MainLoop::run_on_main from other
// threads). A request for a label that has no window does nothing, and a
// failed request is ignored: the answers that can fail are optional.
//
// Coordinates and sizes are logical pixels (the display's scale factor
// applied); `scale` in WindowGeometry converts to physical ones.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::shell {

struct Colour {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const Colour&) const = default;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// What a window is created from.
struct WindowRecord {
  std::string label;
  std::string title;
  double width = 0;   // of the page area
  double height = 0;
  std::optional<double> x, y;  // on the virtual screen
  std::optional<double> min_width, min_height;
  bool centered = false;
  bool resizable = true;
  bool focus_on_show = true;
  bool transparent = false;  // the window and its web view paint only what the page paints
  bool decorated = true;
  bool keep_above = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool accept_focus = true;
  // An undecorated window that no window manager frames (X11
  // override-redirect): it places itself and its input shape is its own.
  bool popup = false;
  std::optional<Colour> background;
  std::span<const unsigned char> icon_png;  // PNG bytes; empty: no icon
  // Run at the start of every document the web view loads, before the
  // page's own scripts.
  std::string start_script;
  // Loaded once the window exists; empty: nothing is loaded.
  std::string url;
  // Windows of one named group run their pages in one web process (that of
  // a window of the group already made); empty: a web process of its own.
  std::string web_process_group;
};

struct WindowGeometry {
  Rect outer;   // the frame the window manager draws included
  Rect inner;   // the page area
  double scale = 1;
  bool operator==(const WindowGeometry&) const = default;
};

// What the web view of a window reports of itself.
struct WebViewState {
  bool visible = false;
  std::optional<Rect> bounds;  // within the window, physical pixels
  bool operator==(const WebViewState&) const = default;
};

enum class WindowEventKind : std::uint8_t {
  close_requested,  // by the window manager or a page's close control
  focused,
  unfocused,
  moved,
  resized,
  destroyed,
  mapped,   // on the screen again (shown or re-mapped by the display server)
  pressed,  // a pointer button went down on the window's page
  state_changed,  // maximised, full screen, above, hidden or focused changed
};

struct WindowEvent {
  std::string label;
  WindowEventKind kind = WindowEventKind::focused;
};

enum class PageLoadKind : std::uint8_t { started, finished };

struct PageLoad {
  std::string label;
  PageLoadKind kind = PageLoadKind::started;
  std::string url;
};

// A message a page posted (window.webkit.messageHandlers.tamboa). Only pages
// of the program's own origin get this far; others are dropped and logged.
struct PageMessage {
  std::string label;
  std::string text;
};

// The answer to a request for the program's own page origin.
struct SchemeResponse {
  std::string bytes;
  std::string content_type;
  std::optional<std::string> content_security_policy;  // sent as a header
};

// The program's own page origin, "<scheme>://<host>". Pages load only from
// it; IPC is accepted only from it.
struct PageOrigin {
  std::string scheme = "tamboa";
  std::string host = "app";
  std::string text() const { return scheme + "://" + host; }
};

class WindowShell {
 public:
  // True: the event's default is prevented (a close request then leaves the
  // window alone). Only close requests can be prevented.
  using WindowEventHandler = std::function<bool(const WindowEvent&)>;
  using PageLoadHandler = std::function<void(const PageLoad&)>;
  using PageMessageHandler = std::function<void(const PageMessage&)>;
  // `path` is the request's path, still percent-encoded. Nothing: not found.
  using SchemeHandler = std::function<std::optional<SchemeResponse>(std::string_view path)>;
  // An http or https address a page tried to open or navigate to; it never
  // loads in the window.
  using ExternalLinkHandler = std::function<void(std::string_view url)>;
  // The web process behind a window's page ended (crashed or was killed).
  using WebProcessHandler = std::function<void(std::string_view label)>;

  virtual ~WindowShell() = default;

  // Handlers, set before the first window is created; each replaces the last.
  virtual void on_window_event(WindowEventHandler handler) = 0;
  virtual void on_page_load(PageLoadHandler handler) = 0;
  virtual void on_page_message(PageMessageHandler handler) = 0;
  virtual void serve_origin(SchemeHandler handler) = 0;
  virtual void on_external_link(ExternalLinkHandler handler) = 0;
  virtual void on_web_process_terminated(WebProcessHandler) {}

  // Windows. A window is created hidden; a label already in use is refused
  // with an error text.
  virtual std::optional<std::string> create_window(const WindowRecord& record) = 0;
  virtual void destroy_window(std::string_view label) = 0;
  virtual bool exists(std::string_view label) const = 0;
  virtual std::vector<std::string> labels() const = 0;

  virtual void show(std::string_view label) = 0;
  virtual void hide(std::string_view label) = 0;
  // Shows, raises and gives the keyboard focus.
  virtual void present(std::string_view label) = 0;
  virtual std::optional<bool> is_visible(std::string_view label) const = 0;
  virtual void minimize(std::string_view label) = 0;
  virtual void unminimize(std::string_view label) = 0;
  virtual void toggle_maximize(std::string_view label) = 0;
  virtual std::optional<bool> is_maximized(std::string_view label) const = 0;
  // Asks for the window to close as its close button would: the window
  // event handler sees close_requested first.
  virtual void request_close(std::string_view label) = 0;
  // Moves the window with the pointer while its button stays down.
  virtual void start_drag(std::string_view label) = 0;

  virtual void move(std::string_view label, int x, int y) = 0;
  virtual void resize(std::string_view label, int width, int height) = 0;
  virtual std::optional<WindowGeometry> geometry(std::string_view label) const = 0;
  // The scale factor alone: a backend may answer it without asking the
  // display server, which the rest of the geometry needs.
  virtual std::optional<double> scale(std::string_view label) const {
    const auto g = geometry(label);
    return g ? std::optional<double>(g->scale) : std::nullopt;
  }
  virtual void set_min_size(std::string_view label, int width, int height) = 0;
  virtual void set_resizable(std::string_view label, bool resizable) = 0;
  virtual void set_decorated(std::string_view label, bool decorated) = 0;
  virtual void set_keep_above(std::string_view label, bool above) = 0;
  virtual void set_skip_taskbar(std::string_view label, bool skip) = 0;
  // A window that does not accept the focus takes no keys either, even
  // when the display server would hand it some.
  virtual void set_accept_focus(std::string_view label, bool accept) = 0;
  // Window-local rectangles. Nothing: the whole window. An empty list: none
  // of it (input: clicks go through; bounding: nothing is drawn).
  virtual void set_input_shape(std::string_view label, const std::optional<std::vector<Rect>>& rects) = 0;
  virtual void set_bounding_shape(std::string_view label, const std::optional<std::vector<Rect>>& rects) = 0;

  // Web views, one per window.
  virtual void load(std::string_view label, std::string_view url) = 0;
  virtual void reload(std::string_view label) = 0;
  virtual std::optional<std::string> current_url(std::string_view label) const = 0;
  // Runs in the page's own script context; the result is not kept.
  virtual void evaluate_script(std::string_view label, std::string_view script) = 0;
  // For every later document of that window, before the page's scripts.
  virtual void add_start_script(std::string_view label, std::string_view script) = 0;
  // The web view's visibility and place in its window; nothing when the
  // window has none or cannot tell.
  virtual std::optional<WebViewState> webview_state(std::string_view) const { return std::nullopt; }

  // Page transport. The answer to call `id` (`value_json` is JSON text) and
  // an event (`payload_json` likewise), through the page's window.__tamboa.
  virtual void reply(std::string_view label, std::uint64_t id, bool ok, std::string_view value_json) = 0;
  virtual void emit(std::string_view label, std::string_view event, std::string_view payload_json) = 0;
  // The event to every window.
  virtual void emit_all(std::string_view event, std::string_view payload_json) = 0;
};

}  // namespace tamboa::shell
