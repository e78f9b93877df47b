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
#include <string>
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

// The shell's main loop on a display of its own.
class GtkWindowShell : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ok());
    ::setenv("DISPLAY", display.display().c_str(), 1);
    started = start_main_loop();
  }

  // The loop's own exit code, or 1 when it was still running at the limit.
  static int run_at_most(MainLoop& loop, std::chrono::seconds limit) {
    std::atomic<bool> stop{false};
    std::thread watch([&] {
      for (auto waited = 0ms; waited < limit && !stop; waited += 100ms) std::this_thread::sleep_for(100ms);
      loop.quit(1);
    });
    const int code = loop.run();
    stop = true;
    watch.join();
    return code;
  }

  testing::TestDisplay display;
  Started started;
};

constexpr const char* guarded_page =
    "<!doctype html><html><head>"
    "<script>window.webkit.messageHandlers.tamboa.postMessage('inline')</script>"
    "<script src=\"/post.js\"></script></head><body>guarded</body></html>";
constexpr const char* open_page =
    "<!doctype html><html><head>"
    "<script>window.webkit.messageHandlers.tamboa.postMessage('open ' + window.__tamboa.label)</script>"
    "</head><body>open</body></html>";

TEST_F(GtkWindowShell, ServesTheOriginUnderItsPolicyAndDeliversMessagesByLabel) {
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

  const int code = run_at_most(loop, 60s);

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


// The page's resolve throws for call 2; the page reports what reached it
// once call 4 is answered.
constexpr const char* order_page =
    "<!doctype html><html><head><script>"
    "const seen=[];const t=window.__tamboa;"
    "t.resolve=function(id,ok,v){seen.push('r'+id+'='+v);"
    "if(id===4)window.webkit.messageHandlers.tamboa.postMessage('seen '+seen.join(','));"
    "if(id===2)throw new Error('page fault');};"
    "t.emit=function(name,p){seen.push(name+'='+p);};"
    "window.webkit.messageHandlers.tamboa.postMessage('go');"
    "</script></head><body>order</body></html>";

// Replies made together may reach the page together, yet an event sent
// between them still comes between them, and a reply the page chokes on
// keeps none of the others from it.
TEST_F(GtkWindowShell, RepliesAndEventsReachThePageInTheOrderSent) {
  ASSERT_TRUE(started.loop) << started.error;
  MainLoop& loop = *started.loop;
  auto shell = make_window_shell();
  shell->serve_origin([&](std::string_view path) -> std::optional<SchemeResponse> {
    if (path == "/order") return SchemeResponse{order_page, "text/html", std::nullopt};
    return std::nullopt;
  });
  std::string seen;
  shell->on_page_message([&](const PageMessage& m) {
    if (m.text == "go") {
      // Quotes of both kinds, a backslash, an end tag and a line separator
      // reach the page as the text they were.
      shell->reply(m.label, 1, true, "\"it's \\\"a\\\" \\\\ </script>\xe2\x80\xa8.\"");
      shell->reply(m.label, 2, true, "\"b\"");
      shell->reply(m.label, 3, false, "\"c\"");
      shell->emit(m.label, "between", "\"e\"");
      shell->reply(m.label, 4, true, "\"d\"");
    } else if (m.text.starts_with("seen ")) {
      seen = m.text.substr(5);
      loop.quit(0);
    }
  });
  WindowRecord order;
  order.label = "order";
  order.width = 200;
  order.height = 100;
  order.url = "tamboa://app/order";
  ASSERT_FALSE(shell->create_window(order));

  const int code = run_at_most(loop, 60s);
  EXPECT_EQ(code, 0) << "the page did not report in time";
  EXPECT_EQ(seen, "r1=it's \"a\" \\ </script>\xe2\x80\xa8.,r2=b,r3=c,between=e,r4=d");
}

}  // namespace
}  // namespace tamboa::shell::gtk
