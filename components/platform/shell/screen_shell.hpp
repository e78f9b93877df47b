#pragma once
// What the Dorvel windows need of the display beyond the window shell: the
// displays, the pointer, stacking without activation, the focus, the input
// shape as the display server holds it, whether a compositor runs, and the
// active-window watch. Positions and sizes here are physical pixels on the
// virtual screen. gtk/x11_screen_shell.cpp is the X11 backend, fake/ a fake.
//
// Every call is made on the main thread.
#include "platform/shell/window_shell.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::shell {

struct ScreenDisplay {
  std::string name;  // connector or model name; may be empty
  Rect geometry;
  Rect workarea;  // a size of 0: not known
  double scale = 1;
  bool operator==(const ScreenDisplay&) const = default;
};

// A top-level window the window manager lists, whatever program owns it.
struct TopWindow {
  std::uint64_t id = 0;
  std::string title;     // as the window names itself; may be empty
  std::int64_t pid = 0;  // the owner's process as the window states it; 0: not stated
  bool operator==(const TopWindow&) const = default;
};

// Every window the window manager manages, and bringing one of them to the
// front. Unlike the rest of the screen side these calls may come from any
// thread: each one talks to the display server over a connection of its
// own, and every wait is bounded.
class TopWindows {
 public:
  virtual ~TopWindows() = default;
  // In the window manager's order; nothing when it cannot be asked.
  virtual std::optional<std::vector<TopWindow>> list() = 0;
  // Asks the window manager to activate the window (restoring it when
  // minimised); true once it is the active window within `wait`.
  virtual bool activate(std::uint64_t id, std::chrono::milliseconds wait) = 0;
  // The window's place and size on the virtual screen (physical pixels);
  // nothing when it has gone or cannot be read.
  virtual std::optional<Rect> rect(std::uint64_t id) = 0;
};

struct PointerState {
  int x = 0, y = 0;
  bool left_down = false;
  bool right_down = false;
  bool esc_down = false;
};

// The top-level window at a point of the screen.
struct WindowAtPoint {
  std::uint64_t id = 0;
  std::string class_name;  // WM_CLASS's class part; may be empty
  bool operator==(const WindowAtPoint&) const = default;
};

// What the screen shows in a rectangle: rows from the top, 4 bytes a pixel
// in red, green, blue, alpha order, alpha always 255.
struct ScreenPixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// The window the window manager names active (_NET_ACTIVE_WINDOW), as the
// Dorvel window's driver reads it to step aside for a full-screen one.
struct ActiveWindow {
  std::uint64_t id = 0;
  std::string wm_class;       // WM_CLASS's class part; may be empty
  std::optional<Rect> rect;   // the client area on the virtual screen
  bool maximized = false;     // maximised both ways
  bool fullscreen = false;
  // From _MOTIF_WM_HINTS; a window without them is decorated.
  bool caption = true;
  bool frame = true;
  // A DESKTOP or DOCK window type: the desktop itself or a panel.
  bool desktop_or_dock = false;
  std::int64_t pid = 0;  // 0: not stated
  bool operator==(const ActiveWindow&) const = default;
};

// One of this program's own top-level windows as the display server has
// it, for the window diagnostics.
struct OwnWindow {
  std::uint64_t id = 0;
  std::string title;     // may be empty
  Rect rect;             // on the virtual screen
  bool popup = false;    // override-redirect: no window manager frames it
  bool above = false;    // asks to stay above the others (_NET_WM_STATE_ABOVE)
  bool caption = false;  // a window manager may give it a title bar
  bool operator==(const OwnWindow&) const = default;
};

class ScreenShell {
 public:
  virtual ~ScreenShell() = default;

  // The displays in the order the display server lists them; nothing when
  // they cannot be listed.
  virtual std::optional<std::vector<ScreenDisplay>> displays() = 0;
  virtual std::optional<ScreenDisplay> primary_display() = 0;

  virtual std::optional<PointerState> pointer() = 0;
  // Whether the left button was pressed since the last call, however soon
  // it was let go again.
  virtual bool left_pressed_since() = 0;
  // Calls `handler` on the main thread when the screen reports activity: a
  // button or key pressed or let go anywhere, the pointer moved (while
  // motion is watched), a top-level window mapped, unmapped, moved or
  // restacked, a root window property changed. `moved_only`: all that came
  // was pointer motion. Replaces the last handler; false when this screen
  // cannot report activity.
  virtual bool watch_activity(std::function<void(bool moved_only)> handler) = 0;
  // Whether pointer motion counts as activity; off at start, as a moving
  // pointer reports itself many times a second.
  virtual void watch_motion(bool on) = 0;

  // The window's identifier on the display server; nothing before it exists.
  virtual std::optional<std::uint64_t> native_id(std::string_view label) = 0;
  // The window's rectangle as the display server has it now (the page area
  // of an undecorated popup is the whole window).
  virtual std::optional<Rect> server_rect(std::string_view label) = 0;
  // Moves and sizes the window at once on the server, above every other
  // window, without giving it the focus.
  virtual bool place_above(std::string_view label, const Rect& rect) = 0;
  // Back to the top of the stack, not moved, not focused.
  virtual void raise_without_focus(std::string_view label) = 0;
  // Gives the window the keyboard focus.
  virtual void focus(std::string_view label) = 0;
  // The window that holds the keyboard focus now; nothing when none does
  // (or the focus follows the pointer).
  virtual std::optional<std::uint64_t> focused_window() = 0;
  // Gives the focus back to a window by its identifier, when it still
  // exists and can take it.
  virtual void focus_window(std::uint64_t id) = 0;
  // Whether the window is, or lies inside, a program's window that the
  // window manager manages: a window a person can have put the focus on,
  // unlike the root or the window manager's own focus holder.
  virtual bool is_client_window(std::uint64_t id) = 0;
  // The window's bounding shape as the display server holds it, physical
  // pixels relative to the window; an unshaped window is its whole
  // rectangle.
  virtual std::optional<std::vector<Rect>> bounding_shape(std::string_view label) = 0;
  // Whether the window's input shape is empty now (every click passes).
  virtual std::optional<bool> input_passes(std::string_view label) = 0;
  // The active window; nothing when there is none or it cannot be read.
  virtual std::optional<ActiveWindow> active_window() = 0;
  // Whether a compositing manager runs on the screen.
  virtual bool compositing() = 0;
  // Called on the main thread each time the root window's
  // _NET_ACTIVE_WINDOW changes; replaces the last handler.
  virtual void watch_active_window(std::function<void()> handler) = 0;
  // This process's top-level windows that are on the screen now, bottom of
  // the stack first; nothing when they cannot be listed.
  virtual std::optional<std::vector<OwnWindow>> own_windows() = 0;
  // Whether a window manager may give the window a title bar: it is no
  // popup and its _MOTIF_WM_HINTS, when it has them, keep the title.
  virtual std::optional<bool> has_caption(std::string_view label) = 0;
  // The window's opacity (_NET_WM_WINDOW_OPACITY) scaled to 0-255;
  // nothing when it sets none.
  virtual std::optional<std::uint8_t> opacity(std::string_view label) = 0;
  // Moves the window with the pointer, in the main loop, while the left
  // button stays down, for at most `limit`: the person drags it. Nothing
  // when it started, else why it could not.
  virtual std::optional<std::string> begin_move(std::string_view label, std::chrono::milliseconds limit) = 0;
  // The screen's pixels in the rectangle (physical pixels), what lies off
  // the screen black; nothing when the screen cannot be read.
  virtual std::optional<ScreenPixels> capture(const Rect& rect) = 0;
  // The top-level window at the point; nothing when there is none.
  virtual std::optional<WindowAtPoint> window_at(int x, int y) = 0;
  // The other programs' windows; lives as long as the screen side.
  virtual TopWindows& top_windows() = 0;
};

}  // namespace tamboa::shell
