/*
 * Imitates a desktop for tests: setters store what the queries then return, and actions on windows
 * are written to a log. Queries about a labelled window generally ask windows_ whether it exists,
 * then prefer a value the test has set, then derive one from the window's own state. note(),
 * native_id() and server_rect() lock the mutex themselves, so their callers take it before or
 * after such a call, not around it. Handlers are copied under the lock and called after its
 * release. FakeTopWindows keeps a separate list of top-level windows under its own mutex.
 */
#include "platform/shell/fake/fake_screen_shell.hpp"

#include <utility>

namespace tamboa::shell {

void FakeScreenShell::note(std::string line) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(line));
}

std::optional<std::vector<ScreenDisplay>> FakeScreenShell::displays() {
  std::lock_guard lock(mutex_);
  return displays_;
}

std::optional<ScreenDisplay> FakeScreenShell::primary_display() {
  std::lock_guard lock(mutex_);
  // primary_ is an index into displays_, set without a check: index 2 with two displays gives none
  // here.
  if (!displays_ || !primary_ || *primary_ >= displays_->size()) return std::nullopt;
  return (*displays_)[*primary_];
}

std::optional<PointerState> FakeScreenShell::pointer() {
  std::lock_guard lock(mutex_);
  return pointer_;
}

bool FakeScreenShell::left_pressed_since() {
  std::lock_guard lock(mutex_);
  // Reading clears the flag, so a click is reported to one caller once.
  return std::exchange(left_pressed_, false);
}

bool FakeScreenShell::watch_activity(std::function<void(bool)> handler) {
  std::lock_guard lock(mutex_);
  activity_ = std::move(handler);
  return true;
}

void FakeScreenShell::watch_motion(bool on) {
  std::lock_guard lock(mutex_);
  motion_watched_ = on;
}

void FakeScreenShell::report_activity(bool moved_only) {
  std::function<void(bool)> handler;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the handler runs without the lock and may call back into this object, even to
    // replace itself.
    handler = activity_;
  }
  if (handler) handler(moved_only);
}

bool FakeScreenShell::motion_watched() const {
  std::lock_guard lock(mutex_);
  return motion_watched_;
}

void FakeScreenShell::quick_left_click() {
  std::lock_guard lock(mutex_);
  // Stays set until left_pressed_since() reads it. The pointer state is left as it was, like a
  // click that came and went between two looks at the pointer.
  left_pressed_ = true;
}

std::optional<std::uint64_t> FakeScreenShell::native_id(std::string_view label) {
  if (!windows_.exists(label)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = ids_.find(label);
  if (it != ids_.end()) return it->second;
  // The first label gets 256, the next 257. Ids stay unique because entries are never erased from
  // ids_ here, and a label keeps its id when asked again.
  const std::uint64_t id = 0x100 + ids_.size();
  ids_.emplace(std::string(label), id);
  return id;
}

std::optional<Rect> FakeScreenShell::server_rect(std::string_view label) {
  if (!windows_.exists(label)) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    // A rectangle placed or pinned earlier wins over the geometry that windows_ reports.
    if (auto it = rects_.find(label); it != rects_.end()) return it->second;
  }
  auto g = windows_.geometry(label);
  if (!g) return std::nullopt;
  return g->outer;
}

bool FakeScreenShell::place_above(std::string_view label, const Rect& rect) {
  if (!windows_.exists(label)) return false;
  // The request is logged even when moves are refused. Placing "main" at 10, 20 with size 300 by
  // 200 gives "place main 10 20 300 200".
  note("place " + std::string(label) + " " + std::to_string(rect.x) + " " + std::to_string(rect.y) + " " +
       std::to_string(rect.width) + " " + std::to_string(rect.height));
  std::lock_guard lock(mutex_);
  // A refused move still returns true; the caller can notice it only because server_rect() keeps
  // the old rectangle.
  if (!refuse_moves_) rects_[std::string(label)] = rect;
  return true;
}

std::optional<std::string> FakeScreenShell::begin_move(std::string_view label, std::chrono::milliseconds limit) {
  // Logged before the window is looked up, so attempts on unknown labels show in the log too.
  note("begin_move " + std::string(label) + " " + std::to_string(limit.count()));
  std::lock_guard lock(mutex_);
  if (!windows_.exists(label)) return "no window " + std::string(label);
  // None means the move began; a text is the reason it did not.
  return move_error_;
}

std::optional<ScreenPixels> FakeScreenShell::capture(const Rect& rect) {
  std::lock_guard lock(mutex_);
  if (rect.width <= 0 || rect.height <= 0) return std::nullopt;
  ScreenPixels p{rect.width, rect.height, {}};
  // With a screen image set, capture_works_ is not consulted.
  if (image_size_) {
    p.rgba.assign(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height) * 4, 0);
    const auto [w, h] = *image_size_;
    for (int y = 0; y < rect.height; ++y) {
      // The rectangle is in screen coordinates and may reach past the image on any side, even into
      // negative positions.
      const int sy = rect.y + y;
      for (int x = 0; x < rect.width; ++x) {
        const int sx = rect.x + x;
        const std::size_t to = (static_cast<std::size_t>(y) * rect.width + x) * 4;
        // Set before the bounds check, so pixels outside the image come out opaque black instead
        // of transparent.
        p.rgba[to + 3] = 255;
        if (sy < 0 || sy >= h || sx < 0 || sx >= w) continue;
        // Four bytes per pixel, row by row. For an image 4 wide and a 2 by 2 rectangle at 1, 1,
        // the last captured pixel is written at byte 12 and read from (2 * 4 + 2) * 4 = 40.
        const std::size_t from = (static_cast<std::size_t>(sy) * w + sx) * 4;
        if (from + 3 >= image_.size()) continue;
        // Three channels are copied; the image's own alpha is ignored.
        for (int c = 0; c < 3; ++c) p.rgba[to + c] = image_[from + c];
      }
    }
    return p;
  }
  if (!capture_works_) return std::nullopt;
  // Without an image the capture is a uniform grey; the loop below then makes bytes 3, 7, 11 and
  // so on opaque.
  p.rgba.assign(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height) * 4, 128);
  for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return p;
}

// The point is ignored: the answer is whatever set_window_at() stored last.
std::optional<WindowAtPoint> FakeScreenShell::window_at(int, int) {
  std::lock_guard lock(mutex_);
  return window_at_;
}

void FakeScreenShell::refuse_move(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  move_error_ = std::move(error);
}

void FakeScreenShell::set_capture_works(bool works) {
  std::lock_guard lock(mutex_);
  capture_works_ = works;
}

void FakeScreenShell::set_window_at(std::optional<WindowAtPoint> window) {
  std::lock_guard lock(mutex_);
  window_at_ = std::move(window);
}

void FakeScreenShell::raise_without_focus(std::string_view label) { note("raise " + std::string(label)); }

void FakeScreenShell::focus(std::string_view label) {
  note("focus " + std::string(label));
  // Fetched before the lock is taken, because native_id() locks too. An unknown label is logged
  // but leaves the focus where it was.
  const auto id = native_id(label);
  std::lock_guard lock(mutex_);
  if (id) focused_ = id;
}

std::optional<std::uint64_t> FakeScreenShell::focused_window() {
  std::lock_guard lock(mutex_);
  return focused_;
}

void FakeScreenShell::focus_window(std::uint64_t id) {
  note("focus window " + std::to_string(id));
  std::lock_guard lock(mutex_);
  focused_ = id;
}

std::optional<ActiveWindow> FakeScreenShell::active_window() {
  std::lock_guard lock(mutex_);
  return active_;
}

void FakeScreenShell::set_active_window(std::optional<ActiveWindow> window) {
  std::lock_guard lock(mutex_);
  active_ = std::move(window);
}

bool FakeScreenShell::is_client_window(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Any id counts as a client window until a test marks it, including ids that were never handed
  // out.
  return !not_clients_.contains(id);
}

void FakeScreenShell::mark_not_client(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  not_clients_.insert(id);
}

void FakeScreenShell::set_focused(std::optional<std::uint64_t> id) {
  std::lock_guard lock(mutex_);
  focused_ = id;
}

std::optional<std::vector<Rect>> FakeScreenShell::bounding_shape(std::string_view label) {
  auto w = windows_.window(label);
  if (!w) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    // The override comes first, then the window's own shape, then its full rectangle.
    if (auto it = shape_overrides_.find(label); it != shape_overrides_.end()) return it->second;
  }
  if (w->bounding_shape) return w->bounding_shape;
  const auto r = server_rect(label);
  if (!r) return std::nullopt;
  // The shape is relative to the window, so it starts at 0, 0: a 300 by 200 window at 50, 60 gives
  // {0, 0, 300, 200}.
  return std::vector<Rect>{{0, 0, r->width, r->height}};
}

void FakeScreenShell::override_bounding_shape(std::string_view label, std::optional<std::vector<Rect>> rects) {
  std::lock_guard lock(mutex_);
  // None removes the override, and the window's own shape counts again.
  if (rects) {
    shape_overrides_[std::string(label)] = std::move(*rects);
  } else if (auto it = shape_overrides_.find(label); it != shape_overrides_.end()) {
    shape_overrides_.erase(it);
  }
}

std::optional<bool> FakeScreenShell::input_passes(std::string_view label) {
  auto w = windows_.window(label);
  if (!w) return std::nullopt;
  // An input shape that is present but empty lets input through; a window with no input shape set
  // takes it.
  return w->input_shape && w->input_shape->empty();
}

bool FakeScreenShell::compositing() {
  std::lock_guard lock(mutex_);
  return compositing_;
}

void FakeScreenShell::watch_active_window(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  active_changed_ = std::move(handler);
}

void FakeScreenShell::set_displays(std::optional<std::vector<ScreenDisplay>> displays,
                                   std::optional<std::size_t> primary) {
  std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
  primary_ = primary;
}

void FakeScreenShell::set_pointer(std::optional<PointerState> pointer) {
  std::lock_guard lock(mutex_);
  pointer_ = pointer;
}

void FakeScreenShell::set_compositing(bool on) {
  std::lock_guard lock(mutex_);
  compositing_ = on;
}

// Pinning is needed because server_rect() otherwise follows windows_.geometry(), where a later
// change would look like a move that went through.
void FakeScreenShell::refuse_moves(bool refuse) {
  // Every window keeps the rectangle it has now.
  for (const std::string& label : windows_.labels()) {
    auto now = server_rect(label);
    std::lock_guard lock(mutex_);
    if (now) rects_[label] = *now;
  }
  std::lock_guard lock(mutex_);
  refuse_moves_ = refuse;
}

void FakeScreenShell::active_window_changes() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    handler = active_changed_;
  }
  if (handler) handler();
}

std::vector<std::string> FakeScreenShell::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void FakeScreenShell::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

}  // namespace tamboa::shell

namespace tamboa::shell {

std::optional<std::vector<TopWindow>> FakeTopWindows::list() {
  std::lock_guard held(mutex_);
  return windows_;
}

bool FakeTopWindows::activate(std::uint64_t id, std::chrono::milliseconds) {
  std::lock_guard held(mutex_);
  // Recorded before the outcome is known, so refused attempts and unknown ids appear in
  // activated() as well.
  activated_.push_back(id);
  if (refuse_ || !windows_) return false;
  for (const auto& w : *windows_) {
    if (w.id == id) return true;
  }
  return false;
}

void FakeTopWindows::set_list(std::optional<std::vector<TopWindow>> windows) {
  std::lock_guard held(mutex_);
  windows_ = std::move(windows);
}

void FakeTopWindows::refuse_activation(bool refuse) {
  std::lock_guard held(mutex_);
  refuse_ = refuse;
}

std::vector<std::uint64_t> FakeTopWindows::activated() const {
  std::lock_guard held(mutex_);
  return activated_;
}

}  // namespace tamboa::shell

namespace tamboa::shell {

std::optional<std::vector<OwnWindow>> FakeScreenShell::own_windows() {
  {
    std::lock_guard lock(mutex_);
    // A list set by the test replaces the derived one entirely, even when it is empty.
    if (own_windows_) return *own_windows_;
  }
  std::vector<OwnWindow> out;
  for (const std::string& label : windows_.labels()) {
    const auto w = windows_.window(label);
    const auto id = native_id(label);
    const auto rect = server_rect(label);
    // The lookups lock separately, so a window may vanish between them; one that lacks an answer
    // is left out, as is a hidden one.
    if (!w || !w->visible || !id || !rect) continue;
    out.push_back({*id, w->record.title, *rect, w->record.popup, w->keep_above, has_caption(label).value_or(false)});
  }
  return out;
}

std::optional<bool> FakeScreenShell::has_caption(std::string_view label) {
  const auto w = windows_.window(label);
  if (!w) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (auto it = captions_.find(label); it != captions_.end()) return it->second;
  // Without a test's override, a decorated window that is not a popup has a caption.
  return !w->record.popup && w->decorated;
}

std::optional<std::uint8_t> FakeScreenShell::opacity(std::string_view label) {
  if (!windows_.exists(label)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (auto it = opacity_.find(label); it != opacity_.end()) return it->second;
  // None stands both for an unknown window and for one whose opacity was never set.
  return std::nullopt;
}

void FakeScreenShell::set_own_windows(std::optional<std::vector<OwnWindow>> windows) {
  std::lock_guard lock(mutex_);
  own_windows_ = std::move(windows);
}

void FakeScreenShell::set_caption(std::string_view label, bool caption) {
  std::lock_guard lock(mutex_);
  // The label is not checked, so a test may set this before the window exists.
  captions_[std::string(label)] = caption;
}

void FakeScreenShell::set_opacity(std::string_view label, std::uint8_t alpha) {
  std::lock_guard lock(mutex_);
  opacity_[std::string(label)] = alpha;
}

void FakeScreenShell::set_screen_image(int width, int height, std::vector<std::uint8_t> pixels) {
  std::lock_guard lock(mutex_);
  // Pads with zeros or cuts to width * height * 4 bytes, so capture() can index the whole image: 2
  // by 2 needs 16, and 12 given bytes gain 4 zeros.
  pixels.resize(static_cast<std::size_t>(width) * height * 4, 0);
  image_size_ = std::pair{width, height};
  image_ = std::move(pixels);
}

}  // namespace tamboa::shell

namespace tamboa::shell {

std::optional<Rect> FakeTopWindows::rect(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Independent of the window list: an id can have a rectangle without being listed, and a listed
  // window has none until set_rect() gives it one.
  if (auto it = rects_.find(id); it != rects_.end()) return it->second;
  return std::nullopt;
}

void FakeTopWindows::set_rect(std::uint64_t id, Rect rect) {
  std::lock_guard lock(mutex_);
  rects_[id] = rect;
}

}  // namespace tamboa::shell
