/*
 * Keeps windows as records in a map, with a second list for their creation order. A request such
 * as show or resize finds the record by label, changes it and adds a log line; for an unknown
 * label it does nothing. Replies, events and scripts meant for a page land in lists that a test
 * reads as copies. In the other direction the test plays the user or a page, and the registered
 * handler is copied under the mutex but run without it.
 */
#include "platform/shell/fake/fake_window_shell.hpp"

#include "platform/shell/page_transport.hpp"

#include <algorithm>

namespace tamboa::shell {

namespace {
std::string flag(bool on) { return on ? "on" : "off"; }
// No list and an empty list are different shapes, so they get different words, "whole" and "none".
// Two rectangles read like "0 0 10 20,5 5 1 1", each as x, y, width, height.
std::string rects_text(const std::optional<std::vector<Rect>>& rects) {
  if (!rects) return "whole";
  std::string out;
  for (const Rect& r : *rects) {
    if (!out.empty()) out += ',';
    out += std::to_string(r.x) + ' ' + std::to_string(r.y) + ' ' + std::to_string(r.width) + ' ' +
           std::to_string(r.height);
  }
  return out.empty() ? "none" : out;
}
}  // namespace

void FakeWindowShell::note(std::string line) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(line));
}

// Takes no lock: the caller holds mutex_ for as long as it uses the pointer, which stays good
// until that window is erased.
FakeWindowShell::Window* FakeWindowShell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

const FakeWindowShell::Window* FakeWindowShell::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

void FakeWindowShell::on_window_event(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  window_events_ = std::move(handler);
}
void FakeWindowShell::on_page_load(PageLoadHandler handler) {
  std::lock_guard lock(mutex_);
  page_loads_ = std::move(handler);
}
void FakeWindowShell::on_page_message(PageMessageHandler handler) {
  std::lock_guard lock(mutex_);
  page_messages_ = std::move(handler);
}
void FakeWindowShell::serve_origin(SchemeHandler handler) {
  std::lock_guard lock(mutex_);
  scheme_ = std::move(handler);
}
void FakeWindowShell::on_external_link(ExternalLinkHandler handler) {
  std::lock_guard lock(mutex_);
  external_links_ = std::move(handler);
}

// A label in use is refused with an error text before anything changes. A new window starts hidden
// and unfocused until show or present.
std::optional<std::string> FakeWindowShell::create_window(const WindowRecord& record) {
  std::lock_guard lock(mutex_);
  if (find(record.label) != nullptr) return "a window labelled " + record.label + " exists already";
  Window w;
  w.record = record;
  w.keep_above = record.keep_above;
  w.skip_taskbar = record.skip_taskbar;
  w.accept_focus = record.accept_focus;
  w.decorated = record.decorated;
  w.resizable = record.resizable;
  const int width = static_cast<int>(record.width);
  const int height = static_cast<int>(record.height);
  const int x = static_cast<int>(record.x.value_or(0));
  const int y = static_cast<int>(record.y.value_or(0));
  // Outer and inner rectangle start out the same, as the fake has no frame around the page; the
  // last value is the scale.
  w.geometry = {{x, y, width, height}, {x, y, width, height}, 1};
  // One bound without the other is ignored: min_size holds a pair or nothing.
  if (record.min_width && record.min_height) {
    w.min_size = std::pair{static_cast<int>(*record.min_width), static_cast<int>(*record.min_height)};
  }
  if (!record.start_script.empty()) w.start_scripts.push_back(record.start_script);
  w.url = record.url;
  windows_.emplace(record.label, std::move(w));
  order_.push_back(record.label);
  log_.push_back("create " + record.label);
  if (!record.url.empty()) log_.push_back("load " + record.label + " " + record.url);
  return std::nullopt;
}

// Calls no handler; user_closes reports the destruction itself. Scripts, replies and events
// recorded for the label stay, so a later window with the same label adds to the same list of
// scripts.
void FakeWindowShell::destroy_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) {
    windows_.erase(it);
    order_.erase(std::remove(order_.begin(), order_.end(), label), order_.end());
    log_.push_back("destroy " + std::string(label));
  }
}

bool FakeWindowShell::exists(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return find(label) != nullptr;
}

std::vector<std::string> FakeWindowShell::labels() const {
  std::lock_guard lock(mutex_);
  return order_;
}

// Declares lock and w in the calling function and returns from it when the window is unknown, so
// such a request leaves no log line. The line is written before body runs, which lets a body
// append to log_.back(). The body is one macro argument: a comma outside parentheses would split
// it.
#define FAKE_REQUEST(verb, body)                          \
  std::lock_guard lock(mutex_);                           \
  Window* w = find(label);                                \
  if (w == nullptr) return;                               \
  log_.push_back(std::string(verb) + " " + std::string(label)); \
  body

// Showing also ends the minimized state but gives no focus; present does both. These requests
// change the flags without reporting a window event.
void FakeWindowShell::show(std::string_view label) { FAKE_REQUEST("show", w->visible = true; w->minimized = false;) }
void FakeWindowShell::hide(std::string_view label) { FAKE_REQUEST("hide", w->visible = false; w->focused = false;) }
void FakeWindowShell::present(std::string_view label) {
  FAKE_REQUEST("present", w->visible = true; w->minimized = false; w->focused = true;)
}
std::optional<bool> FakeWindowShell::is_visible(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Window* w = find(label);
  if (w == nullptr || w->visibility_fails) return std::nullopt;
  return w->visible;
}
void FakeWindowShell::minimize(std::string_view label) { FAKE_REQUEST("minimize", w->minimized = true;) }
void FakeWindowShell::unminimize(std::string_view label) { FAKE_REQUEST("unminimize", w->minimized = false;) }
void FakeWindowShell::toggle_maximize(std::string_view label) {
  FAKE_REQUEST("toggle_maximize", w->maximized = !w->maximized;)
}
std::optional<bool> FakeWindowShell::is_maximized(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Window* w = find(label);
  if (w == nullptr) return std::nullopt;
  return w->maximized;
}
// Written without FAKE_REQUEST, whose lock would still be held while the close handler runs. The
// request is logged first, so its line stands before the one for the destruction.
void FakeWindowShell::request_close(std::string_view label) {
  if (!exists(label)) return;
  note("request_close " + std::string(label));
  user_closes(label);
}
void FakeWindowShell::start_drag(std::string_view label) { FAKE_REQUEST("start_drag", (void)w;) }

void FakeWindowShell::move(std::string_view label, int x, int y) {
  std::lock_guard lock(mutex_);
  Window* w = find(label);
  if (w == nullptr) return;
  log_.push_back("move " + std::string(label) + " " + std::to_string(x) + " " + std::to_string(y));
  w->geometry.outer.x = w->geometry.inner.x = x;
  w->geometry.outer.y = w->geometry.inner.y = y;
}
// The minimum size and the resizable flag are only recorded, so a size below the minimum is
// applied as asked.
void FakeWindowShell::resize(std::string_view label, int width, int height) {
  std::lock_guard lock(mutex_);
  Window* w = find(label);
  if (w == nullptr) return;
  log_.push_back("resize " + std::string(label) + " " + std::to_string(width) + " " + std::to_string(height));
  w->geometry.outer.width = w->geometry.inner.width = width;
  w->geometry.outer.height = w->geometry.inner.height = height;
}
std::optional<WindowGeometry> FakeWindowShell::geometry(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Window* w = find(label);
  if (w == nullptr) return std::nullopt;
  return w->geometry;
}
void FakeWindowShell::set_min_size(std::string_view label, int width, int height) {
  std::lock_guard lock(mutex_);
  Window* w = find(label);
  if (w == nullptr) return;
  log_.push_back("min_size " + std::string(label) + " " + std::to_string(width) + " " + std::to_string(height));
  w->min_size = std::pair{width, height};
}
// The state is part of the verb and so stands before the label, as in "resizable off card"; the
// four setters below log the same way.
void FakeWindowShell::set_resizable(std::string_view label, bool on) {
  FAKE_REQUEST("resizable " + flag(on), w->resizable = on;)
}
void FakeWindowShell::set_decorated(std::string_view label, bool on) {
  FAKE_REQUEST("decorated " + flag(on), w->decorated = on;)
}
void FakeWindowShell::set_keep_above(std::string_view label, bool on) {
  FAKE_REQUEST("keep_above " + flag(on), w->keep_above = on;)
}
void FakeWindowShell::set_skip_taskbar(std::string_view label, bool on) {
  FAKE_REQUEST("skip_taskbar " + flag(on), w->skip_taskbar = on;)
}
void FakeWindowShell::set_accept_focus(std::string_view label, bool on) {
  FAKE_REQUEST("accept_focus " + flag(on), w->accept_focus = on;)
}
// The shape follows the label: "input_shape card none" for an empty list, "input_shape card whole"
// when no list is given.
void FakeWindowShell::set_input_shape(std::string_view label, const std::optional<std::vector<Rect>>& rects) {
  FAKE_REQUEST("input_shape", w->input_shape = rects; log_.back() += " " + rects_text(rects);)
}
void FakeWindowShell::set_bounding_shape(std::string_view label, const std::optional<std::vector<Rect>>& rects) {
  FAKE_REQUEST("bounding_shape", w->bounding_shape = rects; log_.back() += " " + rects_text(rects);)
}

// The new address counts at once, without a finished load: page_posts judges the page by it and
// page_loads reports it.
void FakeWindowShell::load(std::string_view label, std::string_view url) {
  FAKE_REQUEST("load", w->url = std::string(url); log_.back() += " " + std::string(url);)
}
void FakeWindowShell::reload(std::string_view label) { FAKE_REQUEST("reload", (void)w;) }
std::optional<std::string> FakeWindowShell::current_url(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Window* w = find(label);
  if (w == nullptr) return std::nullopt;
  return w->url;
}
void FakeWindowShell::evaluate_script(std::string_view label, std::string_view script) {
  std::lock_guard lock(mutex_);
  if (find(label) == nullptr) return;
  log_.push_back("evaluate " + std::string(label));
  scripts_[std::string(label)].emplace_back(script);
}
void FakeWindowShell::add_start_script(std::string_view label, std::string_view script) {
  FAKE_REQUEST("start_script", w->start_scripts.emplace_back(script);)
}

// Goes to replies_ and not to the log, so clear_log leaves it; a reply to a window that is gone is
// dropped.
void FakeWindowShell::reply(std::string_view label, std::uint64_t id, bool ok, std::string_view value_json) {
  std::lock_guard lock(mutex_);
  if (find(label) == nullptr) return;
  replies_.push_back({std::string(label), id, ok, std::string(value_json)});
}
void FakeWindowShell::emit(std::string_view label, std::string_view event, std::string_view payload_json) {
  std::lock_guard lock(mutex_);
  if (find(label) == nullptr) return;
  events_.push_back({std::string(label), std::string(event), std::string(payload_json)});
}
// One event for each existing window, in creation order: with two windows a single call adds two
// entries, with none it adds nothing.
void FakeWindowShell::emit_all(std::string_view event, std::string_view payload_json) {
  std::lock_guard lock(mutex_);
  for (const std::string& label : order_) events_.push_back({label, std::string(event), std::string(payload_json)});
}

#undef FAKE_REQUEST

bool FakeWindowShell::user_closes(std::string_view label) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (find(label) == nullptr) return false;
    // A copy, so that the handler runs without the lock and stays callable even if it registers
    // another one meanwhile.
    handler = window_events_;
  }
  const bool prevented = handler && handler(WindowEvent{std::string(label), WindowEventKind::close_requested});
  if (!prevented) {
    // Destroyed first and reported after, so a handler that asks exists(label) on the second event
    // gets false.
    destroy_window(label);
    if (handler) handler(WindowEvent{std::string(label), WindowEventKind::destroyed});
  }
  return prevented;
}

void FakeWindowShell::page_loads(std::string_view label, PageLoadKind kind) {
  PageLoadHandler handler;
  std::string url;
  {
    std::lock_guard lock(mutex_);
    const Window* w = find(label);
    if (w == nullptr) return;
    handler = page_loads_;
    url = w->url;
  }
  if (handler) handler(PageLoad{std::string(label), kind, url});
}

void FakeWindowShell::on_web_process_terminated(WebProcessHandler handler) {
  std::lock_guard lock(mutex_);
  web_process_ends_ = std::move(handler);
}

void FakeWindowShell::web_process_dies(std::string_view label) {
  WebProcessHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (find(label) == nullptr) return;
    handler = web_process_ends_;
  }
  if (handler) handler(label);
}

// The flag is set before the handler runs, which thus sees the new state. Other windows keep
// theirs: moving the focus takes two calls, one with false and one with true.
void FakeWindowShell::focus_changes(std::string_view label, bool focused) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    Window* w = find(label);
    if (w == nullptr) return;
    w->focused = focused;
    handler = window_events_;
  }
  if (handler) handler(WindowEvent{std::string(label), focused ? WindowEventKind::focused : WindowEventKind::unfocused});
}

// Only reports: the kind destroyed leaves the window in place, and focused leaves its flag alone.
void FakeWindowShell::window_event_happens(std::string_view label, WindowEventKind kind) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (find(label) == nullptr) return;
    handler = window_events_;
  }
  if (handler) handler(WindowEvent{std::string(label), kind});
}

std::optional<WebViewState> FakeWindowShell::webview_state(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Window* w = find(label);
  if (w == nullptr || !w->visible) return std::nullopt;
  const Rect& inner = w->geometry.inner;
  const double s = w->geometry.scale;
  // The area starts at 0,0 wherever the window is, and has the inner size times the scale with the
  // fraction dropped: 301 by 200 at 1.5 gives 451 by 300.
  return WebViewState{true, Rect{0, 0, static_cast<int>(inner.width * s), static_cast<int>(inner.height * s)}};
}

bool FakeWindowShell::page_posts(std::string_view label, std::string_view text) {
  PageMessageHandler handler;
  {
    std::lock_guard lock(mutex_);
    const Window* w = find(label);
    // The address last loaded decides, and an unknown window is treated like a foreign page: both
    // leave a "dropped message" line and return false.
    if (w == nullptr || !is_own_page(PageOrigin{}, w->url)) {
      log_.push_back("dropped message " + std::string(label));
      return false;
    }
    handler = page_messages_;
  }
  if (handler) handler(PageMessage{std::string(label), std::string(text)});
  // True says the message passed the origin check, even when no handler was there to take it.
  return true;
}

std::optional<SchemeResponse> FakeWindowShell::fetch(std::string_view path) const {
  SchemeHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = scheme_;
  }
  if (!handler) return std::nullopt;
  return handler(path);
}

void FakeWindowShell::link_clicked(std::string_view url) {
  ExternalLinkHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = external_links_;
  }
  // An address that is_web_address turns down is dropped without a log line.
  if (handler && is_web_address(url)) handler(url);
}

std::vector<std::string> FakeWindowShell::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}
void FakeWindowShell::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}
std::vector<FakeWindowShell::Reply> FakeWindowShell::replies() const {
  std::lock_guard lock(mutex_);
  return replies_;
}
std::vector<FakeWindowShell::Event> FakeWindowShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void FakeWindowShell::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}
std::vector<std::string> FakeWindowShell::scripts(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = scripts_.find(label);
  return it == scripts_.end() ? std::vector<std::string>{} : it->second;
}
std::optional<FakeWindowShell::Window> FakeWindowShell::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Window* w = find(label);
  if (w == nullptr) return std::nullopt;
  return *w;
}
// The edit runs with the lock held. As the mutex is recursive it may call the shell from the same
// thread, but it must not destroy this window while using the reference, nor keep that reference.
// Nothing is logged.
void FakeWindowShell::change(std::string_view label, const std::function<void(Window&)>& edit) {
  std::lock_guard lock(mutex_);
  if (Window* w = find(label)) edit(*w);
}

}  // namespace tamboa::shell
