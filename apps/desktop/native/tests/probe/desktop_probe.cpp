// The desktop program's own run with test hooks, for the tests that drive it
// under a display: it follows a command file that the test appends lines
// to, and writes one answer line per command to standard output. Started
// without a command file it runs as the program does.
//
//   xids                         window <label> <X11 id>, one line each
//   show <label>                 windows::show_window
//   load <label>                 windows::load_page_once: the page of a
//                                window not shown yet, as a call site
//   tray <item id>               the tray menu item chosen
//   foreign <label>              a page of another origin in that window
//   call <tag> <label> <json>    the page posts {"id","cmd","args"} from <json>
//                                and waits for its reply: result <tag> <reply>
//                                (or "no reply" after 15 s)
//   quick-call <tag> ...         the same, giving up after 3 s
//   navigate <label> <url>       the page sets location.href
//   url <label>                  url <label> <the web view's address>
//   rect <tag> <label> <selector>  rect <tag> <x> <y> <width> <height> of the
//                                first visible element that matches, in the
//                                page's own pixels (or "rect <tag> none")
//   storage <tag> <label> <key>  storage <tag> <the page's localStorage value>
//                                (or "storage <tag> none")
//   text <tag> <label> <selector>  text <tag> <JSON text> of the first visible
//                                element that matches (or "text <tag> none")
//   listen <label> <event>       the page keeps every payload of that native
//                                event from now on: listening <label> <event>
//   heard <tag> <label> <event>  heard <tag> <JSON array of those payloads>
//                                (or "heard <tag> null" before a listen)
//   tray <item>                  the tray menu's item chosen, as its menu
//                                hands it on: tray <item>
//
// TAMBOA_PROBE_USAGE_PAUSE_MS, when set, is the usage meter's pause between
// its cycles.
//
// With TAMBOA_PROBE_UPDATE_KEY set (a minisign public key line), the probe
// is a build whose updates come from a test server: account.test on port
// TAMBOA_PROBE_UPDATE_PORT of 127.0.0.1 under the authority in
// TAMBOA_PROBE_UPDATE_CA. Its copies finish an update or a rollback with
// that key, and it has one more command:
//   update-start                 the background check, its first cycle
//                                half a second later: update-start
//
// With TAMBOA_PROBE_RELAY_CA set (a PEM file), the relay's origin is
// https://account.test:TAMBOA_PROBE_RELAY_PORT, it trusts that authority
// alone and reaches every relay host at that port of 127.0.0.1: the test's
// relay peer. Only this test program reads them;
// the desktop program keeps the system's roots and resolver.
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/app/program_entry.hpp"
#include "desktop/native/app/run.hpp"
#include "desktop/native/app/tray.hpp"
#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/relay/relay_record.hpp"
#include "desktop/native/updater/finishing.hpp"
#include "desktop/native/updater/update_commands.hpp"
#include "desktop/native/updater/updater_record.hpp"
#include "desktop/native/usage/usage_meter.hpp"
#include "platform/text.hpp"
#include "platform/posix_io.hpp"
#include "platform/shell/gtk/gtk_window_shell.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using tamboa::app::AppHandle;

void say(const std::string& line) { tamboa::platform::write_all(STDOUT_FILENO, line + "\n"); }

// The page posts the message and waits for the native answer to its id.
constexpr std::string_view call_body = R"JS(
const { wait, call } = JSON.parse(input);
const bridge = window.__tamboa || (window.__tamboa = {});
if (!bridge.probeWaiters) {
  // In front of the page's own resolve, also when the page's shell module
  // sets it later (its modules may still be loading).
  bridge.probeWaiters = new Map();
  let earlier = bridge.resolve;
  const front = (id, ok, value) => {
    const waiter = bridge.probeWaiters.get(id);
    if (waiter) {
      bridge.probeWaiters.delete(id);
      waiter(JSON.stringify({ ok, value }));
    } else if (earlier) {
      earlier(id, ok, value);
    }
  };
  Object.defineProperty(bridge, 'resolve', { configurable: true, get: () => front, set: (fn) => { earlier = fn; } });
}
return await new Promise((resolve) => {
  const timer = setTimeout(() => { bridge.probeWaiters.delete(call.id); resolve('no reply'); }, wait);
  bridge.probeWaiters.set(call.id, (text) => { clearTimeout(timer); resolve(text); });
  window.webkit.messageHandlers.tamboa.postMessage(JSON.stringify(call));
});
)JS";

constexpr std::string_view rect_body = R"JS(
for (const element of document.querySelectorAll(input)) {
  const r = element.getBoundingClientRect();
  if (r.width > 0 && r.height > 0) return [r.x, r.y, r.width, r.height].map(Math.round).join(' ');
}
return 'none';
)JS";

// In front of the page's own event delivery, also when the page's shell
// module sets it later.
constexpr std::string_view listen_body = R"JS(
const bridge = window.__tamboa || (window.__tamboa = {});
if (!bridge.probeHeard) {
  bridge.probeHeard = {};
  let earlier = bridge.emit;
  const front = (name, payload) => {
    if (bridge.probeHeard[name]) bridge.probeHeard[name].push(payload);
    if (earlier) earlier(name, payload);
  };
  Object.defineProperty(bridge, 'emit', { configurable: true, get: () => front, set: (fn) => { earlier = fn; } });
}
bridge.probeHeard[input] = bridge.probeHeard[input] || [];
return 'listening';
)JS";

constexpr std::string_view heard_body = R"JS(
const heard = window.__tamboa && window.__tamboa.probeHeard;
return JSON.stringify(heard && heard[input] ? heard[input] : null);
)JS";

constexpr std::string_view storage_body = R"JS(
const value = localStorage.getItem(input);
return value === null ? 'none' : value;
)JS";

// The update settings of a test build, from the probe's environment.
std::optional<tamboa::updater::UpdateSettings> probe_update_settings() {
  const char* key = std::getenv("TAMBOA_PROBE_UPDATE_KEY");
  if (key == nullptr) return std::nullopt;
  auto s = tamboa::updater::built_in_settings();
  s.key_text = key;
  s.hosts = {"account.test", ""};
  if (const char* ca = std::getenv("TAMBOA_PROBE_UPDATE_CA")) s.exchange.trust_file = ca;
  const char* port_text = std::getenv("TAMBOA_PROBE_UPDATE_PORT");
  const auto port = static_cast<std::uint16_t>(tamboa::text::parse_decimal(port_text ? port_text : "", 65535).value_or(0));
  s.exchange.resolve = [port](const std::string&, std::uint16_t) {
    return std::optional<tamboa::account::http::ResolvedAddress>({"127.0.0.1", port});
  };
  return s;
}

// The relay's trust and addresses of a test build, from the probe's environment.
void probe_relay_peer(tamboa::relay::RelayRecord& relay) {
  const char* ca = std::getenv("TAMBOA_PROBE_RELAY_CA");
  if (ca == nullptr) return;
  relay.session.trust_file = ca;
  const char* port_text = std::getenv("TAMBOA_PROBE_RELAY_PORT");
  const auto port = static_cast<std::uint16_t>(tamboa::text::parse_decimal(port_text ? port_text : "", 65535).value_or(0));
  relay.base_url = [port] { return std::optional<std::string>("https://account.test:" + std::to_string(port)); };
  relay.session.resolve = [port](const std::string&, std::uint16_t) {
    return std::vector{boost::asio::ip::tcp::endpoint{boost::asio::ip::make_address("127.0.0.1"), port}};
  };
}

constexpr std::string_view text_body = R"JS(
for (const element of document.querySelectorAll(input)) {
  const r = element.getBoundingClientRect();
  if (r.width > 0 && r.height > 0) return JSON.stringify(element.textContent);
}
return 'none';
)JS";

constexpr std::string_view foreign_page =
    "<!doctype html><html><head><title>elsewhere</title></head><body>another origin</body></html>";

std::string word(std::string& rest) {
  const auto start = rest.find_first_not_of(' ');
  if (start == std::string::npos) {
    rest.clear();
    return {};
  }
  const auto end = rest.find(' ', start);
  std::string w = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
  rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
  return w;
}

void perform(AppHandle& app, std::string line) {
  const std::string verb = word(line);
  if (verb == "xids") {
    for (const std::string& label : app.windows->labels()) {
      const auto id = tamboa::shell::gtk::x11_window_id(*app.windows, label);
      char hex[32];
      std::snprintf(hex, sizeof hex, "0x%lx", id.value_or(0));
      say("window " + label + " " + hex);
    }
    say("xids done");
  } else if (verb == "show") {
    const std::string label = word(line);
    tamboa::windows::show_window(app, label);
    say("shown " + label);
  } else if (verb == "load") {
    const std::string label = word(line);
    tamboa::windows::load_page_once(app, label);
    say("loading " + label);
  } else if (verb == "tray") {
    const std::string id = word(line);
    tamboa::tray::on_menu_event(app, id);
    say("tray " + id);
  } else if (verb == "foreign") {
    const std::string label = word(line);
    const bool ok = tamboa::shell::gtk::load_foreign_page(*app.windows, label, foreign_page, "http://127.0.0.1:9/");
    say(std::string(ok ? "foreign " : "no foreign ") + label);
  } else if (verb == "navigate") {
    const std::string label = word(line);
    tamboa::shell::gtk::run_page_function(*app.windows, label, "location.href = input; return 'sent';", line,
                                          [label](std::string) { say("navigated " + label); });
  } else if (verb == "url") {
    const std::string label = word(line);
    say("url " + label + " " + app.windows->current_url(label).value_or("none"));
  } else if (verb == "call" || verb == "quick-call") {
    const std::string tag = word(line);
    const std::string label = word(line);
    const std::string input =
        std::string("{\"wait\":") + (verb == "call" ? "15000" : "3000") + ",\"call\":" + line + "}";
    const bool started = tamboa::shell::gtk::run_page_function(
        *app.windows, label, call_body, input, [tag](std::string reply) { say("result " + tag + " " + reply); });
    if (!started) say("result " + tag + " no window");
  } else if (verb == "rect") {
    const std::string tag = word(line);
    const std::string label = word(line);
    const bool started = tamboa::shell::gtk::run_page_function(
        *app.windows, label, rect_body, line, [tag](std::string reply) { say("rect " + tag + " " + reply); });
    if (!started) say("rect " + tag + " none");
  } else if (verb == "update-start") {
    if (app.updater != nullptr) tamboa::updater::start_background_check(*app.updater, [] { return false; });
    say("update-start");
  } else if (verb == "listen") {
    const std::string label = word(line);
    const std::string event = word(line);
    const bool started = tamboa::shell::gtk::run_page_function(
        *app.windows, label, listen_body, event, [label, event](std::string) { say("listening " + label + " " + event); });
    if (!started) say("listening " + label + " none");
  } else if (verb == "heard") {
    const std::string tag = word(line);
    const std::string label = word(line);
    const bool started = tamboa::shell::gtk::run_page_function(
        *app.windows, label, heard_body, word(line), [tag](std::string reply) { say("heard " + tag + " " + reply); });
    if (!started) say("heard " + tag + " null");
  } else if (verb == "storage") {
    const std::string tag = word(line);
    const std::string label = word(line);
    const bool started = tamboa::shell::gtk::run_page_function(
        *app.windows, label, storage_body, line, [tag](std::string reply) { say("storage " + tag + " " + reply); });
    if (!started) say("storage " + tag + " none");
  } else if (verb == "text") {
    const std::string tag = word(line);
    const std::string label = word(line);
    const bool started = tamboa::shell::gtk::run_page_function(
        *app.windows, label, text_body, line, [tag](std::string reply) { say("text " + tag + " " + reply); });
    if (!started) say("text " + tag + " none");
  } else {
    say("unknown " + verb);
  }
}

// Reads what the test appends, line by line, and hands each line to the
// main thread.
void follow(const std::string& path, AppHandle app) {
  std::string pending;
  std::size_t offset = 0;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
      pending.append(buf, static_cast<std::size_t>(n));
      offset += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      app.loop.run_on_main([app, line]() mutable { perform(app, line); });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto update_settings = probe_update_settings();
  if (argc >= 3 && update_settings) {
    const std::string mode = argv[1];
    const auto pid = tamboa::text::parse_decimal(argv[2], UINT32_MAX);
    if (mode == "--finish-update" && pid) {
      return tamboa::updater::finish_update(*update_settings, tamboa::diag::config_dir(), static_cast<std::uint32_t>(*pid));
    }
    if (mode == "--finish-rollback" && pid) {
      return tamboa::updater::finish_rollback(*update_settings, tamboa::diag::config_dir(),
                                              static_cast<std::uint32_t>(*pid));
    }
  }
  // A relaunched copy (--wait-for) is the program itself.
  if (argc >= 2 && std::string_view(argv[1]).starts_with("--")) return tamboa::app::desktop_main(argc, argv);
  // Without a command file it is the program itself, as an autostart entry
  // that names it starts it.
  if (argc < 2) {
    tamboa::app::run({});
    return 0;
  }
  const std::string commands = argv[1];
  tamboa::app::RunHooks hooks;
  hooks.before_setup = [](AppHandle& app) {
    if (app.relay != nullptr) probe_relay_peer(*app.relay);
    const char* pause = std::getenv("TAMBOA_PROBE_USAGE_PAUSE_MS");
    if (pause != nullptr && app.usage != nullptr) {
      app.usage->pause = std::chrono::milliseconds(tamboa::text::parse_decimal(pause, 3'600'000).value_or(60'000));
    }
  };
  hooks.after_setup = [commands, update_settings](AppHandle& app) {
    if (update_settings && app.updater != nullptr) {
      app.updater->settings = *update_settings;
      app.updater->timings.first_delay = std::chrono::milliseconds(500);
      app.updater->timings.wait = std::chrono::hours(1);
    }
    std::thread([commands, app] { follow(commands, app); }).detach();
    say("probe ready");
  };
  tamboa::app::run({}, hooks);
}
