// The GTK/WebKitGTK window shell under a display of its own: pages come from
// the own origin's handler, the policy header it sends is enforced (an
// inline script the policy does not allow never runs), and page messages
// arrive with their window's label; the program draws its windows and runs
// its pages without loading a GL driver.
#include "platform/shell/gtk/gtk_main_loop.hpp"
#include "platform/shell/gtk/gtk_window_shell.hpp"
#include "tests/support/test_display.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

// What the display libraries keep until the process ends (font caches, the
// session bus, the script engine's heap) is theirs, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libwebkit2gtk-4.1.so\n"
         "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\n";
}

namespace tamboa::shell::gtk {
namespace {

using namespace std::chrono_literals;

constexpr const char* guarded_page =
    "<!doctype html><html><head>"
    "<script>window.webkit.messageHandlers.tamboa.postMessage('inline')</script>"
    "<script src=\"/post.js\"></script></head><body>guarded</body></html>";
constexpr const char* open_page =
    "<!doctype html><html><head>"
    "<script>window.webkit.messageHandlers.tamboa.postMessage('open ' + window.__tamboa.label)</script>"
    "</head><body>open</body></html>";

TEST(GtkWindowShell, ServesTheOriginUnderItsPolicyAndDeliversMessagesByLabel) {
  testing::TestDisplay display;
  ASSERT_TRUE(display.ok());
  ::setenv("DISPLAY", display.display().c_str(), 1);
  auto started = start_main_loop();
  ASSERT_TRUE(started.loop) << started.error;
  MainLoop& loop = *started.loop;
  auto shell = make_window_shell();

  std::mutex mutex;
  std::set<std::string> messages;
  std::set<std::string> finished;
  std::set<std::string> asked;
  auto check_done = [&] {
    if (messages.count("guarded:file") && messages.count("open:open open") && finished.size() == 2) loop.quit(0);
  };
  shell->serve_origin([&](std::string_view path) -> std::optional<SchemeResponse> {
    std::lock_guard lock(mutex);
    asked.insert(std::string(path));
    if (path == "/") return SchemeResponse{guarded_page, "text/html", "default-src 'self'; script-src 'self'"};
    if (path == "/open") return SchemeResponse{open_page, "text/html", std::nullopt};
    if (path == "/post.js") {
      return SchemeResponse{"window.webkit.messageHandlers.tamboa.postMessage('file')", "text/javascript",
                            std::nullopt};
    }
    return std::nullopt;
  });
  shell->on_page_message([&](const PageMessage& m) {
    std::lock_guard lock(mutex);
    messages.insert(m.label + ":" + m.text);
    check_done();
  });
  shell->on_page_load([&](const PageLoad& l) {
    std::lock_guard lock(mutex);
    if (l.kind == PageLoadKind::finished) finished.insert(l.label + " " + l.url);
    check_done();
  });

  WindowRecord guarded;
  guarded.label = "guarded";
  guarded.width = 200;
  guarded.height = 100;
  guarded.url = "tamboa://app/";
  ASSERT_FALSE(shell->create_window(guarded));
  EXPECT_TRUE(shell->create_window(guarded));  // the label is taken
  WindowRecord open = guarded;
  open.label = "open";
  open.url = "tamboa://app/open";
  ASSERT_FALSE(shell->create_window(open));
  EXPECT_EQ(shell->labels(), (std::vector<std::string>{"guarded", "open"}));
  EXPECT_EQ(shell->is_visible("guarded"), false);
  EXPECT_TRUE(x11_window_id(*shell, "guarded").has_value());

  std::atomic<bool> stop{false};
  std::thread limit([&] {
    for (int i = 0; i < 600 && !stop; ++i) std::this_thread::sleep_for(100ms);
    loop.quit(1);
  });
  const int code = loop.run();
  stop = true;
  limit.join();

  std::lock_guard lock(mutex);
  EXPECT_EQ(code, 0) << "pages did not finish in time";
  EXPECT_EQ(messages, (std::set<std::string>{"guarded:file", "open:open open"}));
  EXPECT_EQ(finished, (std::set<std::string>{"guarded tamboa://app/", "open tamboa://app/open"}));
  EXPECT_TRUE(asked.count("/post.js"));

  // Pages drawn without compositing need no GL in the program: Mesa and its
  // LLVM are about 20 MB of it. GDK's switch does not reach child programs.
  std::ifstream maps("/proc/self/maps");
  std::stringstream mapped;
  mapped << maps.rdbuf();
  for (const char* driver : {"libGLX_mesa", "libEGL_mesa", "_dri.so", "libLLVM"}) {
    EXPECT_EQ(mapped.str().find(driver), std::string::npos) << driver;
  }
  EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
}

}  // namespace
}  // namespace tamboa::shell::gtk
