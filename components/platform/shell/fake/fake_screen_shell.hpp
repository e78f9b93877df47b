#pragma once
// The screen side for tests: the test sets the displays and the pointer;
// placements, raises and focus requests are recorded. A window's server
// rectangle is the last place_above (or, before one, the fake window
// shell's geometry), so a refused move keeps it as it was.
#include "platform/shell/fake/fake_window_shell.hpp"
#include "platform/shell/screen_shell.hpp"

#include <map>
#include <mutex>
#include <set>

namespace tamboa::shell {

// The other programs' windows for tests: the test sets the list; an
// activation succeeds for a listed window unless refused, and is recorded.
class FakeTopWindows : public TopWindows {
 public:
  std::optional<std::vector<TopWindow>> list() override;
  bool activate(std::uint64_t id, std::chrono::milliseconds wait) override;
  std::optional<Rect> rect(std::uint64_t id) override;

  void set_list(std::optional<std::vector<TopWindow>> windows);
  void set_rect(std::uint64_t id, Rect rect);
  void refuse_activation(bool refuse);
  std::vector<std::uint64_t> activated() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<TopWindow>> windows_ = std::vector<TopWindow>{};
  bool refuse_ = false;
  std::vector<std::uint64_t> activated_;
  std::map<std::uint64_t, Rect> rects_;
};

class FakeScreenShell : public ScreenShell {
 public:
  explicit FakeScreenShell(FakeWindowShell& windows) : windows_(windows) {}

  std::optional<std::vector<ScreenDisplay>> displays() override;
  std::optional<ScreenDisplay> primary_display() override;
  std::optional<PointerState> pointer() override;
  bool left_pressed_since() override;
  bool watch_activity(std::function<void(bool)> handler) override;
  void watch_motion(bool on) override;
  // Calls the activity handler, as the display would (main thread).
  void report_activity(bool moved_only = false);
  bool motion_watched() const;
  std::optional<std::uint64_t> native_id(std::string_view label) override;
  std::optional<Rect> server_rect(std::string_view label) override;
  bool place_above(std::string_view label, const Rect& rect) override;
  void raise_without_focus(std::string_view label) override;
  void focus(std::string_view label) override;
  std::optional<std::uint64_t> focused_window() override;
  void focus_window(std::uint64_t id) override;
  bool is_client_window(std::uint64_t id) override;
  std::optional<std::vector<Rect>> bounding_shape(std::string_view label) override;
  std::optional<bool> input_passes(std::string_view label) override;
  std::optional<ActiveWindow> active_window() override;
  bool compositing() override;
  void watch_active_window(std::function<void()> handler) override;
  // Unless set: the fake window shell's visible windows in their order,
  // a popup never with a caption, another window with one while decorated.
  std::optional<std::vector<OwnWindow>> own_windows() override;
  std::optional<bool> has_caption(std::string_view label) override;
  std::optional<std::uint8_t> opacity(std::string_view label) override;
  std::optional<std::string> begin_move(std::string_view label, std::chrono::milliseconds limit) override;
  // From the screen image when one is set (black outside it), else a grey
  // picture of the rectangle's size unless capture was made to fail.
  std::optional<ScreenPixels> capture(const Rect& rect) override;
  std::optional<WindowAtPoint> window_at(int x, int y) override;
  FakeTopWindows& top_windows() override { return top_windows_; }

  // The test's side.
  void set_displays(std::optional<std::vector<ScreenDisplay>> displays, std::optional<std::size_t> primary);
  void set_pointer(std::optional<PointerState> pointer);
  // A left press and release between two reads of the pointer.
  void quick_left_click();
  void set_compositing(bool on);
  void set_active_window(std::optional<ActiveWindow> window);
  // place_above leaves the window where it is, as a refused move would.
  void refuse_moves(bool refuse);
  void active_window_changes();
  // The window holding the focus; focus(label) moves it to that window's id.
  void set_focused(std::optional<std::uint64_t> id);
  // Every window counts as a program's window unless marked here as the
  // window manager's own.
  void mark_not_client(std::uint64_t id);
  // What the display server holds as the window's bounding shape from now
  // on, whatever the window shell was asked (nothing: follow the shell).
  void override_bounding_shape(std::string_view label, std::optional<std::vector<Rect>> rects);
  void set_own_windows(std::optional<std::vector<OwnWindow>> windows);
  void set_caption(std::string_view label, bool caption);
  void set_opacity(std::string_view label, std::uint8_t alpha);
  // The whole screen as RGBA rows; capture copies from it.
  void set_screen_image(int width, int height, std::vector<std::uint8_t> pixels);
  // begin_move answers this error from now on (nothing: it starts).
  void refuse_move(std::optional<std::string> error);
  // What capture answers: a grey picture of the rectangle's size, or
  // nothing (the screen cannot be read).
  void set_capture_works(bool works);
  void set_window_at(std::optional<WindowAtPoint> window);
  std::vector<std::string> log() const;
  void clear_log();

 private:
  void note(std::string line);

  FakeWindowShell& windows_;
  mutable std::mutex mutex_;
  std::optional<std::vector<ScreenDisplay>> displays_;
  std::optional<std::size_t> primary_;
  std::optional<PointerState> pointer_;
  bool left_pressed_ = false;
  bool compositing_ = false;
  std::optional<ActiveWindow> active_;
  bool refuse_moves_ = false;
  std::function<void()> active_changed_;
  std::function<void(bool)> activity_;
  bool motion_watched_ = false;
  std::optional<std::uint64_t> focused_;
  std::set<std::uint64_t> not_clients_;
  std::map<std::string, std::vector<Rect>, std::less<>> shape_overrides_;
  std::map<std::string, std::uint64_t, std::less<>> ids_;
  std::map<std::string, Rect, std::less<>> rects_;
  std::vector<std::string> log_;
  std::optional<std::optional<std::vector<OwnWindow>>> own_windows_;
  std::map<std::string, bool, std::less<>> captions_;
  std::map<std::string, std::uint8_t, std::less<>> opacity_;
  std::optional<std::pair<int, int>> image_size_;
  std::vector<std::uint8_t> image_;
  std::optional<std::string> move_error_;
  bool capture_works_ = true;
  std::optional<WindowAtPoint> window_at_;
  FakeTopWindows top_windows_;
};

}  // namespace tamboa::shell
