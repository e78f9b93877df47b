#pragma once
// The window shell for tests: windows are records, every request is written
// to a log ("show card", "move dorvel 10 20"), and the test plays the
// window manager and the pages (close requests, finished loads, messages).
#include "platform/shell/window_shell.hpp"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tamboa::shell {

class FakeWindowShell : public WindowShell {
 public:
  struct Window {
    WindowRecord record;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool keep_above = false;
    bool skip_taskbar = false;
    bool accept_focus = true;
    bool decorated = true;
    bool resizable = true;
    WindowGeometry geometry;
    std::optional<std::pair<int, int>> min_size;
    std::optional<std::vector<Rect>> input_shape;
    std::optional<std::vector<Rect>> bounding_shape;
    std::string url;
    std::vector<std::string> start_scripts;
    bool visibility_fails = false;  // is_visible answers nothing
  };
  struct Reply {
    std::string label;
    std::uint64_t id = 0;
    bool ok = false;
    std::string value_json;
  };
  struct Event {
    std::string label;
    std::string event;
    std::string payload_json;
  };

  // WindowShell
  void on_window_event(WindowEventHandler handler) override;
  void on_page_load(PageLoadHandler handler) override;
  void on_page_message(PageMessageHandler handler) override;
  void serve_origin(SchemeHandler handler) override;
  void on_external_link(ExternalLinkHandler handler) override;
  void on_web_process_terminated(WebProcessHandler handler) override;
  std::optional<std::string> create_window(const WindowRecord& record) override;
  void destroy_window(std::string_view label) override;
  bool exists(std::string_view label) const override;
  std::vector<std::string> labels() const override;
  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  void present(std::string_view label) override;
  std::optional<bool> is_visible(std::string_view label) const override;
  void minimize(std::string_view label) override;
  void unminimize(std::string_view label) override;
  void toggle_maximize(std::string_view label) override;
  std::optional<bool> is_maximized(std::string_view label) const override;
  void request_close(std::string_view label) override;
  void start_drag(std::string_view label) override;
  void move(std::string_view label, int x, int y) override;
  void resize(std::string_view label, int width, int height) override;
  std::optional<WindowGeometry> geometry(std::string_view label) const override;
  void set_min_size(std::string_view label, int width, int height) override;
  void set_resizable(std::string_view label, bool resizable) override;
  void set_decorated(std::string_view label, bool decorated) override;
  void set_keep_above(std::string_view label, bool above) override;
  void set_skip_taskbar(std::string_view label, bool skip) override;
  void set_accept_focus(std::string_view label, bool accept) override;
  void set_input_shape(std::string_view label, const std::optional<std::vector<Rect>>& rects) override;
  void set_bounding_shape(std::string_view label, const std::optional<std::vector<Rect>>& rects) override;
  void load(std::string_view label, std::string_view url) override;
  void reload(std::string_view label) override;
  std::optional<std::string> current_url(std::string_view label) const override;
  void evaluate_script(std::string_view label, std::string_view script) override;
  void add_start_script(std::string_view label, std::string_view script) override;
  // A visible window's web view fills its page area; nothing while hidden.
  std::optional<WebViewState> webview_state(std::string_view label) const override;
  void reply(std::string_view label, std::uint64_t id, bool ok, std::string_view value_json) override;
  void emit(std::string_view label, std::string_view event, std::string_view payload_json) override;
  void emit_all(std::string_view event, std::string_view payload_json) override;

  // The test's side. A close request the handler does not prevent destroys
  // the window, as a window manager's close does; true when prevented.
  bool user_closes(std::string_view label);
  void page_loads(std::string_view label, PageLoadKind kind = PageLoadKind::finished);
  void focus_changes(std::string_view label, bool focused);
  // Any other window event, as the backend would report it.
  void window_event_happens(std::string_view label, WindowEventKind kind);
  // The window's web process ends, as the backend reports it.
  void web_process_dies(std::string_view label);
  // Goes to the message handler as the backend would: only from a page on
  // the own origin (PageOrigin{}); else it is dropped and false returned.
  bool page_posts(std::string_view label, std::string_view text);
  std::optional<SchemeResponse> fetch(std::string_view path) const;
  void link_clicked(std::string_view url);

  // Records, safe from any thread.
  std::vector<std::string> log() const;
  void clear_log();
  std::vector<Reply> replies() const;
  std::vector<Event> events() const;
  void clear_events();
  std::vector<std::string> scripts(std::string_view label) const;
  // The window's record and state; a copy. Nothing when it does not exist.
  std::optional<Window> window(std::string_view label) const;
  // Changes a window's state directly (visibility that fails, a size of 0).
  void change(std::string_view label, const std::function<void(Window&)>& edit);

 private:
  void note(std::string line);
  Window* find(std::string_view label);
  const Window* find(std::string_view label) const;

  mutable std::recursive_mutex mutex_;
  std::map<std::string, Window, std::less<>> windows_;
  std::vector<std::string> order_;
  std::vector<std::string> log_;
  std::vector<Reply> replies_;
  std::vector<Event> events_;
  std::map<std::string, std::vector<std::string>, std::less<>> scripts_;
  WindowEventHandler window_events_;
  PageLoadHandler page_loads_;
  PageMessageHandler page_messages_;
  SchemeHandler scheme_;
  ExternalLinkHandler external_links_;
  WebProcessHandler web_process_ends_;
};

}  // namespace tamboa::shell
