// Plays one scenario on a real Dorvel window and prints what it saw, one
// "key value" line each; the exit code is 0 when the scenario could run.
//   dorvel_window_probe screens|bounds|blocked|clicks|attributes|drag|hold|desk|mirrors
#include "desktop/native/dorvel/click_through.hpp"
#include "desktop/native/dorvel/dorvel_commands.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "desktop/native/dorvel/drag_drop.hpp"
#include "desktop/native/dorvel/keyboard_focus.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"
#include "platform/child_process.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/gtk/gtk_main_loop.hpp"
#include "platform/shell/gtk/gtk_window_shell.hpp"
#include "platform/shell/gtk/x11_screen_shell.hpp"

#include <nlohmann/json.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tamboa;
using namespace std::chrono_literals;

namespace {

// What a scenario works with. Scenarios run on their own thread and reach the windows through
// `main` and `ask`; the window callbacks fill `messages` and `loaded`, which is why both are read
// and written under `mutex`.
struct Probe {
  shell::MainLoop& loop;
  shell::WindowShell& windows;
  place::DorvelShell& d;
  runtime::Runtime& rt;
  std::mutex mutex;
  std::vector<std::string> messages;  // "<label> <text>"
  std::vector<std::string> loaded;

  // Passes the job to the main loop and waits for it, with 3 s as the limit. An empty job serves
  // the scenarios as a way to wait until the loop has come round.
  bool main(std::function<void()> job) { return shell::run_on_main_waiting(loop, std::move(job), 3s); }

  // Fetches a value from the main thread. When the job did not run the answer is T{}, so 0, false
  // or an empty string can also mean that nothing was asked.
  template <class T>
  T ask(std::function<T()> question) {
    T value{};
    main([&] { value = question(); });
    return value;
  }

  // Checks every 10 ms on the calling thread, so the condition may itself use `ask`. The last
  // check after the limit counts a condition that came true during the final sleep.
  bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (condition()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return condition();
  }

  // Matches the whole "<label> <text>" string, so "dorvel press" does not count presses on
  // "dorvel-2".
  std::size_t count(const std::string& message) {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const auto& m : messages) n += m == message;
    return n;
  }

  bool page_loaded(const std::string& label) {
    std::lock_guard lock(mutex);
    return std::find(loaded.begin(), loaded.end(), label) != loaded.end();
  }

  // Gives 0 when the window has no X11 id.
  unsigned long xid(const std::string& label) {
    return ask<unsigned long>([&] { return shell::gtk::x11_window_id(windows, label).value_or(0); });
  }
};

// Runs a program to its end, with a 10 s limit, and returns its standard output. A program that is
// not installed gives an empty string, the same as one that printed nothing. `argv` must not be
// empty.
std::string tool(const std::vector<std::string>& argv) {
  auto path = platform::find_program(argv[0]);
  if (!path) return "";
  platform::ChildSpec spec;
  spec.argv = argv;
  spec.argv[0] = *path;
  return platform::run_to_end(spec, 10s).out;
}

// "Width: 500" and the like from xwininfo.
long xwininfo_value(const std::string& text, const std::string& key) {
  // Reads the number after the first match of the key; strtol skips the blanks between. A missing
  // key gives -1, which a window just left of or above the screen origin can also report.
  const auto at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

// The format is read back elsewhere: drag_by parses "x=" and "y=" out of it, and blocked looks for
// the prefix "x=50 ".
std::string window_line(unsigned long xid) {
  const std::string text = tool({"xwininfo", "-id", std::to_string(xid)});
  return "x=" + std::to_string(xwininfo_value(text, "Absolute upper-left X:")) +
         " y=" + std::to_string(xwininfo_value(text, "Absolute upper-left Y:")) +
         " w=" + std::to_string(xwininfo_value(text, "Width:")) +
         " h=" + std::to_string(xwininfo_value(text, "Height:"));
}

// Returns once the tool has ended; the window may handle the input later, so callers wait for the
// effect.
void xdotool(const std::vector<std::string>& words) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), words.begin(), words.end());
  tool(argv);
}

// The page posts "press" at each mouse button press and one "mirror=" message when its script
// runs. The strict comparison makes an unset flag report false.
std::string page(const char* colour) {
  return std::string("<!doctype html><html><body style=\"margin:0;height:100vh;background:") + colour +
         "\" onmousedown=\"window.webkit.messageHandlers.tamboa.postMessage('press')\"><script>"
         "window.webkit.messageHandlers.tamboa.postMessage('mirror=' + (window.__tamBoaMirror === true))"
         "</script></body></html>";
}

shell::WindowRecord popup(std::string label, std::string path, double w, double h) {
  shell::WindowRecord r;
  r.label = std::move(label);
  // Copied from the record, because `label` has already been moved from.
  r.title = r.label;
  r.width = w;
  r.height = h;
  r.x = 0;
  r.y = 0;
  r.resizable = false;
  r.decorated = false;
  r.shadow = false;
  r.popup = true;
  r.url = "tamboa://app/" + path;
  return r;
}

// The size matches the 328x40 that reveal asks for. The mirrors scenario also hands out this
// record through its seam.
shell::WindowRecord dorvel_record() {
  shell::WindowRecord r = popup("dorvel", "dorvel", 328, 40);
  r.transparent = true;
  r.focus_on_show = false;
  r.accept_focus = false;
  r.keep_above = true;
  r.skip_taskbar = true;
  return r;
}

// Placing and raising share one job, so no other main-loop job comes between them.
void reveal(Probe& p) {
  p.d.record.revealed = true;
  p.main([&] {
    place::place_dorvel(p.d, "dorvel", 328, 40, false);
    place::raise_on_main_thread(p.d, "dorvel");
  });
}

int screens(Probe& p) {
  std::printf("screens %s\n", p.ask<std::string>([&] { return dorvel::display_screens(p.d).dump(); }).c_str());
  return 0;
}

// Prints the rectangle before the resize, at the moment the command answers and after the window
// has settled.
int bounds(Probe& p) {
  reveal(p);
  const unsigned long xid = p.xid("dorvel");
  std::printf("start %s\n", window_line(xid).c_str());
  auto done = boost::asio::co_spawn(p.rt.executor(), dorvel::set_dorvel_bounds(p.d, 500, 120, false),
                                    boost::asio::use_future);
  // Exit code 3 means that the coroutine did not finish in time, here and in blocked.
  if (done.wait_for(5s) != std::future_status::ready) return 3;
  // Read before anything else can run: the answer must follow the move.
  std::printf("answered %s\n", window_line(xid).c_str());
  std::this_thread::sleep_for(500ms);
  // The attributes are applied once more, so "settled" also shows whether the new bounds hold
  // through that.
  p.main([&] { place::apply_dorvel_attributes(p.d, "dorvel"); });
  std::this_thread::sleep_for(300ms);
  std::printf("settled %s\n", window_line(xid).c_str());
  return 0;
}

// Measures how long set_bounds takes to return while the main thread is held up, then frees the
// thread and watches for the move to arrive.
int blocked(Probe& p) {
  reveal(p);
  // Known before the main thread is held up: asking for it there would wait.
  const unsigned long xid = p.xid("dorvel");
  std::printf("start %s\n", window_line(xid).c_str());
  // The main thread stays busy until the caller has given up and been
  // seen to, however slowly a loaded machine runs either side.
  std::atomic<bool> busy{false};
  std::atomic<bool> release{false};
  p.loop.run_on_main([&busy, &release] {
    busy = true;
    // The 10 s limit frees the main loop even if `release` is never set. It is longer than the 5 s
    // wait for the coroutine, so the hold outlasts that wait.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!release.load() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    busy = false;
  });
  // The call must not start before the main thread is really held, or it would be timed against a
  // free one.
  p.wait_for([&] { return busy.load(); });
  // The shell comes in as a parameter, not a capture: the closure is a temporary that is gone when
  // the coroutine resumes, while parameters live in the coroutine's frame.
  auto done = boost::asio::co_spawn(
      p.rt.executor(),
      [](place::DorvelShell& d) -> runtime::Task<long> {
        // Started inside the coroutine, so the time needed to spawn it is not counted.
        const auto start = std::chrono::steady_clock::now();
        place::set_bounds(d, "dorvel", 50, 60, 328, 40, "place", d.record.reveal_generation());
        co_return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
      }(p.d),
      boost::asio::use_future);
  if (done.wait_for(5s) != std::future_status::ready) return 3;
  std::printf("returned-ms %ld\n", done.get());
  // 1 shows that the call came back while the main thread was still held.
  std::printf("main-busy %d\n", busy.load() ? 1 : 0);
  std::printf("returned %s\n", window_line(xid).c_str());
  release = true;
  p.wait_for([&] { return !busy.load(); });
  p.main([] {});
  // 50 is the x requested above. The line below is printed even if the window never gets there.
  p.wait_for([&] { return window_line(xid).starts_with("x=50 "); }, 3s);
  std::printf("later %s\n", window_line(xid).c_str());
  return 0;
}

// Lays the Dorvel window over a second one and checks which of the two gets a press. At scale 1
// "below" covers x 100 to 700 and y 100 to 300, and the Dorvel window x 200 to 528 and y 120 to
// 160. The hit rectangle takes only x 200 to 300 of it, so (450, 140) is over the window but off
// the rectangle, and (250, 140) is on it.
int clicks(Probe& p) {
  p.main([&] {
    p.windows.create_window(popup("below", "below", 600, 200));
    p.windows.move("below", 100, 100);
    p.windows.show("below");
  });
  reveal(p);
  // Exit code 4 means that a page did not load in time. A press before that would find no handler
  // to report it.
  if (!p.wait_for([&] { return p.page_loaded("dorvel") && p.page_loaded("below"); })) return 4;
  p.main([&] { place::set_bounds(p.d, "dorvel", 200, 120, 328, 40, "place", p.d.record.reveal_generation()); });
  std::printf("dorvel %s\n", window_line(p.xid("dorvel")).c_str());
  // Takes the handler from the command table by name and calls it with "dorvel" as the sender, on
  // the main thread.
  const auto answer = p.ask<ipc::Answer>([&] {
    for (const auto& row : dorvel::dorvel_commands()) {
      if (row.name == "set_hit_rects") {
        return row.main(p.d, ipc::Request{"set_hit_rects", nlohmann::json{{"rects", {{0, 0, 100, 40}}}}, "dorvel"});
      }
    }
    return ipc::failure("no set_hit_rects row");
  });
  std::printf("set_hit_rects ok=%d\n", answer.ok ? 1 : 0);
  // Pointer polling comes with pointer routing; here a plain 20 ms pass.
  std::atomic<bool> polling{true};
  // Queues a hit test on the main loop every 20 ms. It uses `polling` and `p` by reference, so it
  // has to be joined before this function returns.
  std::thread poll([&] {
    while (polling) {
      p.loop.run_on_main([&p] { pointer::hit_test_closure(p.d, "dorvel"); });
      std::this_thread::sleep_for(20ms);
    }
  });
  std::this_thread::sleep_for(300ms);  // both pages painted once

  // The pass above changes the input shape soon after each move; wait for
  // it rather than for a fixed time.
  const auto passes = [&] { return p.ask<bool>([&] { return p.d.screen.input_passes("dorvel").value_or(false); }); };
  // True when the window reaches the wanted state within 3 s, false when it is still in the other
  // one.
  const auto settles = [&](bool through) { return p.wait_for([&] { return passes() == through; }, 3s); };

  xdotool({"mousemove", "450", "140"});
  settles(true);
  xdotool({"click", "1"});
  p.wait_for([&] { return p.count("below press") > 0; }, 3s);
  // A press that passed through reads below=1 dorvel=0.
  std::printf("outside below=%zu dorvel=%zu\n", p.count("below press"), p.count("dorvel press"));

  xdotool({"mousemove", "250", "140"});
  settles(false);
  xdotool({"click", "1"});
  p.wait_for([&] { return p.count("dorvel press") > 0; }, 3s);
  // The counts are totals, so the earlier press on "below" is still in them; a press kept by the
  // Dorvel window reads below=1 dorvel=1.
  std::printf("inside below=%zu dorvel=%zu\n", p.count("below press"), p.count("dorvel press"));

  xdotool({"mousemove", "450", "140"});
  const bool passes_free = settles(true);
  xdotool({"mousedown", "1"});
  // Negated so that all three values mean "lets presses through": a window that stops passing
  // while the button is down prints held=0.
  const bool passes_held = !settles(false);
  xdotool({"mouseup", "1"});
  const bool passes_after = settles(true);
  std::printf("through free=%d held=%d after=%d\n", passes_free, passes_held, passes_after);
  // Cleared before the join, which would otherwise wait forever.
  polling = false;
  poll.join();
  return 0;
}

// Takes the window's hints three times: as revealed, after typing was requested and after a press
// on the page, so the change each step makes can be compared.
int attributes(Probe& p) {
  reveal(p);
  if (!p.wait_for([&] { return p.page_loaded("dorvel"); })) return 4;
  const std::string id = std::to_string(p.xid("dorvel"));
  std::printf("xid %s\n", id.c_str());
  std::printf("xprop %s", tool({"xprop", "-id", id, "_NET_WM_STATE", "WM_HINTS"}).c_str());
  std::printf("override %s", tool({"xwininfo", "-id", id}).find("Override Redirect State: yes") !=
                                     std::string::npos
                                 ? "yes\n"
                                 : "no\n");
  p.main([&] { dorvel::set_dorvel_typing(p.d, true); });
  p.main([] {});
  // The hints are read by a separate program through the X server, so the change gets time to
  // arrive there first.
  std::this_thread::sleep_for(200ms);
  std::printf("typing-xprop %s", tool({"xprop", "-id", id, "WM_HINTS"}).c_str());
  // The person clicks into the card: only now the keyboard is given.
  p.main([&] { place::page_pressed(p.d, "dorvel"); });
  p.main([] {});
  std::this_thread::sleep_for(200ms);
  std::printf("given-xprop %s", tool({"xprop", "-id", id, "WM_HINTS"}).c_str());
  std::printf("focus %s", tool({"xdotool", "getwindowfocus"}).c_str());
  return 0;
}

// Presses on the window, asks for the drag as the page would, moves the
// pointer by (dx, dy) in steps and lets go after `hold`.
int drag_by(Probe& p, int dx, int dy, std::chrono::milliseconds hold) {
  reveal(p);
  if (!p.wait_for([&] { return p.page_loaded("dorvel"); })) return 4;
  std::this_thread::sleep_for(300ms);
  const unsigned long xid = p.xid("dorvel");
  const std::string start = window_line(xid);
  std::printf("start %s\n", start.c_str());
  // Half of 328 and half of 40: the press lands in the middle of the bar. A window at x=500 is
  // pressed at 664.
  const long x = xwininfo_value(start, "x=") + 164, y = xwininfo_value(start, "y=") + 20;
  xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  xdotool({"mousedown", "1"});
  // The press should have reached the window before the drag is requested.
  std::this_thread::sleep_for(100ms);
  // An empty answer means that the drag started; otherwise it holds the error text.
  const auto error = p.ask<std::optional<std::string>>([&] { return pointer::desk_drag(p.d); });
  std::printf("drag %s\n", error ? error->c_str() : "started");
  for (int i = 1; i <= 10; ++i) {
    // Multiplies before dividing, so the last step lands exactly on the target: with dx -400 the
    // first step is -40 and the tenth -400.
    xdotool({"mousemove", std::to_string(x + dx * i / 10), std::to_string(y + dy * i / 10)});
    std::this_thread::sleep_for(30ms);
  }
  std::this_thread::sleep_for(hold);
  // Read before the button is let go, so it tells a drag that ended by itself from one ended by
  // the release.
  const bool timed_out = !p.d.record.drag_active.load();
  xdotool({"mouseup", "1"});
  std::printf("ended-while-held %d\n", timed_out ? 1 : 0);
  // The drag ends some time after the release; the final position is read only once it has.
  p.wait_for([&] { return !p.d.record.drag_active.load(); });
  p.main([] {});
  std::this_thread::sleep_for(300ms);
  std::printf("after %s\n", window_line(xid).c_str());
  // The captures of the drag and the drop take 4 s.
  if (std::getenv("TAM_BOA_POINTER_LOG") != nullptr) std::this_thread::sleep_for(5s);
  return 0;
}

// The window as a fresh start places it.
int desk(Probe& p) {
  reveal(p);
  std::this_thread::sleep_for(500ms);
  std::printf("placed %s\n", window_line(p.xid("dorvel")).c_str());
  return 0;
}

// Times the creation of two mirrors, then reports where each window is and whether it can be seen.
// The executor and the record seam are set before reveal, whose placement is the step after which
// the mirrors are awaited.
int mirrors(Probe& p) {
  p.d.tasks = p.rt.executor();
  p.d.seams.dorvel_record = [] { return std::optional<shell::WindowRecord>(dorvel_record()); };
  const auto begun = std::chrono::steady_clock::now();
  reveal(p);
  std::vector<long> made;
  for (const char* label : {"dorvel-2", "dorvel-3"}) {
    p.wait_for([&] { return p.ask<bool>([&] { return p.windows.exists(label); }); });
    // Both times count from the same start, so the second includes the first. A failed wait is not
    // reported: a value of about 10000 or more points to a mirror that did not appear.
    made.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun)
                       .count());
  }
  std::printf("made-ms %ld %ld\n", made[0], made[1]);
  p.wait_for([&] { return p.page_loaded("dorvel-2") && p.page_loaded("dorvel-3"); });
  // The page's message arrives separately from the load event, so it is waited for by itself.
  p.wait_for([&] { return p.count("dorvel-3 mirror=true") > 0; }, 3s);
  std::this_thread::sleep_for(300ms);
  for (const char* label : {"dorvel", "dorvel-2", "dorvel-3"}) {
    const std::string id = std::to_string(p.xid(label));
    const bool viewable = tool({"xwininfo", "-id", id}).find("IsViewable") != std::string::npos;
    std::printf("%s %s viewable=%d mirror=%zu plain=%zu\n", label, window_line(p.xid(label)).c_str(), viewable ? 1 : 0,
                p.count(std::string(label) + " mirror=true"), p.count(std::string(label) + " mirror=false"));
  }
  // When set, this names a settings file that replaces ui.json, and the mirrors are looked at
  // again under the new settings.
  const char* primary = std::getenv("PROBE_PRIMARY_SETTINGS");
  if (primary != nullptr) {
    FILE* f = std::fopen(primary, "r");
    std::string text;
    if (f != nullptr) {
      char buf[512];
      std::size_t n = 0;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    const char* config = std::getenv("TAM_BOA_CONFIG_DIR");
    FILE* out = std::fopen((std::string(config) + "/ui.json").c_str(), "w");
    if (out != nullptr) {
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    }
    // Same size as before, so what changes in the mirrors comes from the settings.
    p.main([&] { place::place_dorvel(p.d, "dorvel", 328, 40, false); });
    p.main([] {});
    std::this_thread::sleep_for(300ms);
    for (const char* label : {"dorvel-2", "dorvel-3"}) {
      const bool viewable = tool({"xwininfo", "-id", std::to_string(p.xid(label))}).find("IsViewable") != std::string::npos;
      std::printf("primary %s viewable=%d\n", label, viewable ? 1 : 0);
    }
    std::printf("plans %zu\n", p.d.record.mirror_plans.get().size());
  }
  return 0;
}

}  // namespace

// Sets up the loop, the shells and the runtime, then runs the chosen scenario on a second thread
// while this one runs the main loop. The scenario's result becomes the exit code.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dorvel_window_probe screens|bounds|blocked|clicks|attributes|drag|hold|desk|mirrors\n");
    return 2;
  }
  const std::string scenario = argv[1];
  auto started = shell::gtk::start_main_loop();
  if (!started.loop) {
    std::fprintf(stderr, "%s\n", started.error.c_str());
    return 2;
  }
  auto windows = shell::gtk::make_window_shell();
  auto screen = shell::gtk::make_screen_shell(*windows);
  place::DorvelShell d{*started.loop, *windows, *screen, {}};
  runtime::Runtime rt;
  rt.start();
  Probe p{*started.loop, *windows, d, rt, {}, {}, {}};
  // The page sources and both callbacks are in place before the window is created, so its first
  // load and messages are not missed.
  windows->serve_origin([](std::string_view path) -> std::optional<shell::SchemeResponse> {
    if (path == "/dorvel") return shell::SchemeResponse{page("#36c"), "text/html", std::nullopt};
    if (path == "/below") return shell::SchemeResponse{page("#c63"), "text/html", std::nullopt};
    return std::nullopt;
  });
  windows->on_page_message([&p](const shell::PageMessage& m) {
    std::lock_guard lock(p.mutex);
    p.messages.push_back(m.label + " " + m.text);
  });
  windows->on_page_load([&p](const shell::PageLoad& l) {
    // Other load stages are skipped, so `loaded` means that the page has finished.
    if (l.kind != shell::PageLoadKind::finished) return;
    std::lock_guard lock(p.mutex);
    p.loaded.push_back(l.label);
  });
  if (auto error = windows->create_window(dorvel_record())) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 2;
  }
  // Stays 2 for an unknown scenario word. The script thread writes it and this thread reads it
  // after the join, so it needs no lock.
  int result = 2;
  // Scenarios wait for jobs on the main loop; run on the loop's own thread they would block it.
  std::thread script([&] {
    if (scenario == "screens") {
      result = screens(p);
    } else if (scenario == "bounds") {
      result = bounds(p);
    } else if (scenario == "blocked") {
      result = blocked(p);
    } else if (scenario == "clicks") {
      result = clicks(p);
    } else if (scenario == "attributes") {
      result = attributes(p);
    } else if (scenario == "drag") {
      result = drag_by(p, -400, -300, 200ms);
    } else if (scenario == "hold") {
      // Holds the button for 31 s, where "drag" lets go after 200 ms, to show whether a drag ends
      // while still held.
      result = drag_by(p, -400, -300, 31s);
    } else if (scenario == "desk") {
      result = desk(p);
    } else if (scenario == "mirrors") {
      result = mirrors(p);
    }
    std::fflush(stdout);
    // Makes run() below return, so it comes after the output is flushed.
    p.loop.quit(result);
  });
  started.loop->run();
  // Joined before the runtime stops, since a scenario may still be waiting on a coroutine there.
  script.join();
  rt.stop();
  rt.join();
  return result;
}
