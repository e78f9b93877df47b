// The Dorvel window over many starts of the program. The page asks for its
// size from a task, off the main thread, so a placement worked out while
// the window was still parked can reach the main thread after the delayed
// reveal has placed it, when the two come close together. Each start ends
// as soon as the window has been placed; a few programs start side by side,
// each with a home of its own, on the one display. 200 starts in ten
// cases of 20, so each case stays short in a sanitizer build.
#include "probe_fixture.hpp"

#include <future>
#include <thread>

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::read_bytes;

constexpr int starts = 20;
constexpr int cases = 10;
constexpr int side_by_side = 4;
constexpr int cut_starts = 12;
constexpr int screen_width = 1280;
constexpr int screen_height = 800;

class DorvelStarts : public testing::ProbeFixture, public ::testing::WithParamInterface<int> {
 protected:
  // One start in `folder`: the program up, its Dorvel window placed by the
  // reveal, and a moment for a late placement; then stopped. What xwininfo
  // read of the window ("on screen <x>,<y> <map state>"), or why nothing.
  std::string one_start(const std::filesystem::path& folder) {
    const auto config_dir = folder / "config";
    const auto commands = folder / "commands";
    const auto out = folder / "probe.out";
    std::filesystem::remove_all(config_dir / "logs");
    std::ofstream(commands, std::ios::trunc).flush();
    std::ofstream(out, std::ios::trunc).flush();
    auto e = env({{"HOME", folder.string()},
                  {"TAM_BOA_CONFIG_DIR", config_dir.string()},
                  {"XDG_RUNTIME_DIR", (folder / "runtime").string()}});
    testing::SpawnedProcess program;
    if (!program.start({TAMBOA_DESKTOP_PROBE, commands.string()}, e, out.string())) {
      return "did not start";
    }
    const auto log = [&] { return read_bytes(config_dir / "logs" / "dorvel.log"); };
    const auto said = [&](const std::string& text) {
      return read_bytes(out).find(text) != std::string::npos;
    };
    std::string seen;
    std::ofstream(commands, std::ios::app) << "xids\n";
    if (!eventually([&] { return said("xids done\n"); }, 60s)) {
      seen = "no window list";
    } else if (!eventually([&] { return log().find("place reason=place ") != std::string::npos; }, 120s)) {
      seen = "never placed";
    } else {
      std::this_thread::sleep_for(300ms);
      const std::string text = read_bytes(out);
      const auto at = text.find("window dorvel ");
      const std::string id = text.substr(at + 14, text.find('\n', at) - at - 14);
      const auto x = window_value(id, "Absolute upper-left X");
      const auto y = window_value(id, "Absolute upper-left Y");
      const bool on_screen = x && y && *x >= 0 && *x < screen_width && *y >= 0 && *y < screen_height;
      seen = (on_screen ? "on screen " : "off screen ") + std::to_string(x.value_or(-1)) + "," +
             std::to_string(y.value_or(-1)) + " " + map_state(id);
    }
    program.stop(SIGTERM, 10s);
    return seen + "\n" + log();
  }
};

TEST_P(DorvelStarts, TheWindowIsOnScreenAfterEveryStart) {
  ASSERT_TRUE(display.ok());
  std::vector<std::future<std::vector<std::string>>> slots;
  for (int slot = 0; slot < side_by_side; ++slot) {
    const auto folder = home / ("slot" + std::to_string(slot));
    std::filesystem::create_directories(folder / "config");
    std::filesystem::create_directories(folder / "runtime");
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
    // Not a first start: onboarding would open over the window.
    std::ofstream(folder / "config" / "ui.json") << "{}";
    slots.push_back(std::async(std::launch::async, [this, folder] {
      std::vector<std::string> off;
      for (int run = 0; run < starts / side_by_side && off.size() < 2; ++run) {
        const std::string seen = one_start(folder);
        const bool shown = seen.starts_with("on screen ") && seen.find(" IsViewable\n") != std::string::npos;
        if (!shown) off.push_back(seen);
      }
      return off;
    }));
  }
  std::size_t off = 0;
  for (auto& slot : slots) {
    for (const std::string& seen : slot.get()) {
      ++off;
      ADD_FAILURE() << seen;
    }
  }
  EXPECT_EQ(off, 0u);
}

INSTANTIATE_TEST_SUITE_P(TwentyEach, DorvelStarts, ::testing::Range(0, cases));

// No compositor runs on the test display, so the window is cut to what its
// page paints. After each start, once the page has sent its rectangles and
// the window has come to rest, the cut the display server holds
// (xwininfo -shape) is the one the program last applied ("shape ..." in
// its window log). 24 starts in two cases of 12, 4 side by side.
class DorvelCut : public testing::ProbeFixture, public ::testing::WithParamInterface<int> {
 protected:
  // "<extents held> / <extents applied>", or why nothing was read.
  std::string one_cut(const std::filesystem::path& folder) {
    const auto config_dir = folder / "config";
    const auto commands = folder / "commands";
    const auto out = folder / "probe.out";
    const auto window_log = folder / "window.log";
    std::filesystem::remove_all(config_dir / "logs");
    std::filesystem::remove(window_log);
    std::ofstream(commands, std::ios::trunc).flush();
    std::ofstream(out, std::ios::trunc).flush();
    auto e = env({{"HOME", folder.string()},
                  {"TAM_BOA_CONFIG_DIR", config_dir.string()},
                  {"XDG_RUNTIME_DIR", (folder / "runtime").string()},
                  {"TAM_BOA_POINTER_LOG", window_log.string()}});
    testing::SpawnedProcess program;
    if (!program.start({TAMBOA_DESKTOP_PROBE, commands.string()}, e, out.string())) return "did not start";
    const auto last_shape = [&]() -> std::string {
      const std::string log = read_bytes(window_log);
      const auto at = log.rfind("shape x=");
      if (at == std::string::npos) return {};
      return log.substr(at, log.find('\n', at) - at);
    };
    std::string seen;
    std::ofstream(commands, std::ios::app) << "xids\n";
    if (!eventually([&] { return read_bytes(out).find("xids done\n") != std::string::npos; }, 60s)) {
      seen = "no window list";
    } else if (!eventually([&] { return dorvel_placed(config_dir) && read_bytes(window_log).find(" hits=1") !=
                                                                      std::string::npos; },
                           120s)) {
      seen = "never cut";
    } else {
      // At rest: the page's rectangles sent, nothing applied for a while.
      std::string before;
      for (int quiet = 0; quiet < 20; ++quiet) {
        before = last_shape();
        std::this_thread::sleep_for(500ms);
        if (last_shape() == before && quiet >= 3) break;
      }
      const std::string text = read_bytes(out);
      const auto at = text.find("window dorvel ");
      const std::string id = text.substr(at + 14, text.find('\n', at) - at - 14);
      const std::string info = tool({"/usr/bin/xwininfo", "-shape", "-id", id});
      constexpr std::string_view field = "Window shape extents:";
      const auto extents = info.find(field);
      int w = 0, h = 0, x = 0, y = 0;
      if (extents != std::string::npos) std::sscanf(info.c_str() + extents + field.size(), " %dx%d+%d+%d", &w, &h, &x, &y);
      const std::string held = "shape x=" + std::to_string(x) + " y=" + std::to_string(y) + " w=" +
                               std::to_string(w) + " h=" + std::to_string(h);
      const std::string applied = last_shape();
      seen = held + " / " + applied.substr(0, applied.find(" rects="));
      if (info.find("No window shape defined") != std::string::npos) seen += " (not shaped)";
    }
    program.stop(SIGTERM, 10s);
    return seen;
  }

  static bool dorvel_placed(const std::filesystem::path& config_dir) {
    return read_bytes(config_dir / "logs" / "dorvel.log").find("place reason=place ") != std::string::npos;
  }
};

TEST_P(DorvelCut, TheDisplayServerHoldsTheCutLastAppliedAfterEveryStart) {
  ASSERT_TRUE(display.ok());
  std::vector<std::future<std::vector<std::string>>> slots;
  for (int slot = 0; slot < side_by_side; ++slot) {
    const auto folder = home / ("cut" + std::to_string(slot));
    std::filesystem::create_directories(folder / "config");
    std::filesystem::create_directories(folder / "runtime");
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
    std::ofstream(folder / "config" / "ui.json") << "{}";
    slots.push_back(std::async(std::launch::async, [this, folder] {
      std::vector<std::string> wrong;
      for (int run = 0; run < cut_starts / side_by_side; ++run) {
        const std::string seen = one_cut(folder);
        const auto slash = seen.find(" / ");
        if (slash == std::string::npos || seen.substr(0, slash) != seen.substr(slash + 3)) wrong.push_back(seen);
      }
      return wrong;
    }));
  }
  std::size_t wrong = 0;
  for (auto& slot : slots) {
    for (const std::string& seen : slot.get()) {
      ++wrong;
      ADD_FAILURE() << seen;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(TwiceTwelve, DorvelCut, ::testing::Range(0, 2));

}  // namespace
}  // namespace tamboa
