#include "platform/shell/gtk/gtk_main_loop.hpp"

#include "platform/posix_io.hpp"
#include "platform/web_process_environment.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace tamboa::shell::gtk {
namespace {

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

// A stop request that came before the loop took the signals over. Some
// libraries start threads of their own while they load (WebKit's allocator
// does), and such a thread does not block the signals: without a handler a
// stop request delivered to it would end the process on the spot.
std::atomic<bool> early_stop{false};

void note_early_stop(int) { early_stop.store(true); }

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : stop_signals) sigaddset(&set, number);
  return set;
}

class GtkMainLoop : public MainLoop {
 public:
  GtkMainLoop() : main_(std::this_thread::get_id()), loop_(g_main_loop_new(nullptr, FALSE)) {
    // Owning the default context from now on keeps a job posted from
    // another thread from running on that thread before the loop runs.
    g_main_context_acquire(g_main_context_default());
    for (int number : stop_signals) g_unix_signal_add(number, &GtkMainLoop::on_stop_signal, this);
    sigset_t held = stop_signal_set();
    ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    if (early_stop.load()) quit(0);
  }
  ~GtkMainLoop() override { g_main_loop_unref(loop_); }

  int run() override {
    if (!quit_requested_.load()) g_main_loop_run(loop_);
    return exit_code_.load();
  }

  void quit(int exit_code) override {
    bool expected = false;
    if (quit_requested_.compare_exchange_strong(expected, true)) exit_code_.store(exit_code);
    g_main_loop_quit(loop_);
  }

  void run_on_main(std::function<void()> job) override {
    if (on_main_thread()) {
      job();
      return;
    }
    auto* held = new std::function<void()>(std::move(job));
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &GtkMainLoop::run_job, held, &GtkMainLoop::drop_job);
  }

  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }

 private:
  static gboolean run_job(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
  }
  static void drop_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }
  static gboolean on_stop_signal(gpointer self) {
    static_cast<GtkMainLoop*>(self)->quit(0);
    return G_SOURCE_CONTINUE;
  }

  std::thread::id main_;
  GMainLoop* loop_;
  std::atomic<bool> quit_requested_{false};
  std::atomic<int> exit_code_{0};
};

std::optional<LogLevel> level_of(GLogLevelFlags flags) {
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return LogLevel::error;
  if (flags & G_LOG_LEVEL_WARNING) return LogLevel::warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return LogLevel::info;
  if (flags & G_LOG_LEVEL_DEBUG) return LogLevel::debug;
  return std::nullopt;
}

struct WriterSettings {
  LogFilter filter;
  bool colours = true;
};

GLogWriterOutput write_log(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer data) {
  const auto* settings = static_cast<const WriterSettings*>(data);
  std::string_view domain;
  for (gsize i = 0; i < count; ++i) {
    if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].value != nullptr) {
      domain = fields[i].length < 0 ? std::string_view(static_cast<const char*>(fields[i].value))
                                    : std::string_view(static_cast<const char*>(fields[i].value),
                                                       static_cast<std::size_t>(fields[i].length));
    }
  }
  const auto level = level_of(flags);
  if (!level || !log_enabled(settings->filter, domain, *level)) return G_LOG_WRITER_HANDLED;
  gchar* text = g_log_writer_format_fields(flags, fields, count, settings->colours);
  if (text != nullptr) {
    std::string line(text);
    line += '\n';
    g_free(text);
    platform::write_all(STDERR_FILENO, line);
  }
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

Started start_main_loop() {
  ::setenv("GDK_BACKEND", "x11", 1);
  // The pages are small and mostly still: drawn without the GPU, a web
  // process keeps no GL context (about a third less memory each) and the
  // pages look the same. One's own setting is kept.
  // Only the program's own WebKit draws that way: a browser it opens keeps
  // its GPU.
  platform::add_web_process_setting("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  // Drawn that way the program needs no GL of its own either, yet GDK (for
  // GLX visuals) and WebKit (for the DMA-BUF renderer, which only carries
  // composited frames, and the render node it names for that renderer)
  // would load Mesa and its LLVM into it: about 20 MB of its memory. GDK
  // reads GDK_GL once, in gtk_init, so the programs this one starts do not
  // inherit it.
  const char* compositing = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  const bool without_gl = compositing != nullptr && std::strcmp(compositing, "0") != 0;
  const bool own_gdk_gl = std::getenv("GDK_GL") != nullptr;
  if (without_gl) {
    platform::add_web_process_setting("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    // A name that is no device, so WebKit asks EGL for none.
    platform::add_web_process_setting("WEBKIT_WEB_RENDER_DEVICE_FILE", "none");
    if (!own_gdk_gl) ::setenv("GDK_GL", "disable", 1);
  }
  // For the web processes WebKit starts (the launcher has set them already
  // for this process's own WebKit, which reads them before main), and so
  // that the children this program starts get their environment without them.
  platform::set_web_process_environment();
  const bool opened = gtk_init_check(nullptr, nullptr);
  if (without_gl && !own_gdk_gl) ::unsetenv("GDK_GL");
  if (!opened) {
    const char* display = std::getenv("DISPLAY");
    return {nullptr, std::string("cannot open display: ") + (display != nullptr ? display : "")};
  }
  return {std::make_unique<GtkMainLoop>(), {}};
}

void hold_stop_signals() {
  struct sigaction noting {};
  noting.sa_handler = note_early_stop;
  sigemptyset(&noting.sa_mask);
  for (int number : stop_signals) ::sigaction(number, &noting, nullptr);
  sigset_t held = stop_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void install_log_writer(const LogFilter& filter, bool colours) {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  // Kept for the life of the process: GLib calls the writer until the end.
  auto* settings = new WriterSettings{filter, colours};
  g_log_set_writer_func(write_log, settings, nullptr);
}

}  // namespace tamboa::shell::gtk
