// The window search on a real display with a window manager: windows of
// programs named like terminals, the best one brought to the front.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "desktop/native/jump/focus_session.hpp"
#include "platform/child_process.hpp"
#include "platform/shell/gtk/xcb_top_windows.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_display.hpp"

namespace tamboa::jump {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Opens real windows on the test display and reads the focus back with xdotool, so the result is
// checked from outside the code under test.
class JumpDisplay : public tamboa::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // The tests compare English text, so the machine's language settings are cleared.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
    ASSERT_TRUE(display.ok());
    windows = shell::gtk::make_top_windows(display.display());
    options.config_dir = config;  // no term-sessions.json: the search decides
  }

  std::string run(std::vector<std::string> argv) {
    const auto program = platform::find_program(argv.front());
    // A missing tool yields this text instead of an id, so a failed comparison names the tool.
    if (!program) return "(missing " + argv.front() + ")";
    argv.front() = *program;
    platform::ChildSpec spec{argv, {{"DISPLAY", display.display()}}};
    auto out = platform::run_to_end(spec, 5000ms).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // A window titled `title` of a program whose file is named `name`; its
  // X window id once the window manager lists it.
  std::string open_window(const std::string& name, const std::string& title) {
    const fs::path file = home / "bin" / name;
    fs::create_directories(file.parent_path());
    // The window score depends on the program's file name. A copy of xmessage called "kitty"
    // therefore runs as kitty, whatever is installed.
    fs::copy_file("/usr/bin/xmessage", file, fs::copy_options::overwrite_existing);
    children.emplace_back(std::make_unique<tamboa::testing::SpawnedProcess>());
    auto& child = *children.back();
    child.start({file.string(), "-title", title, "hello"}, {{"DISPLAY", display.display()}, {"HOME", home.string()}});
    std::string id;
    // xdotool prints one id a line, so an inner line break means that several windows match; the
    // wait ends at exactly one.
    tamboa::testing::eventually([&] {
      id = run({"xdotool", "search", "--name", "^" + title + "$"});
      return !id.empty() && id.find('\n') == std::string::npos;
    });
    // The program states its process as window managers expect.
    run({"xprop", "-id", id, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", std::to_string(child.pid())});
    // The id and the process must both be listed before a test goes on, since the program's name
    // is found through the process.
    tamboa::testing::eventually([&] {
      const auto listed = windows->list();
      if (!listed) return false;
      for (const auto& w : *listed) {
        if (std::to_string(w.id) == id && w.pid == child.pid()) return true;
      }
      return false;
    });
    return id;
  }

  // Members are destroyed in reverse order, so the children and the window list go before the
  // display they use.
  tamboa::testing::TestDisplay display;
  std::unique_ptr<shell::TopWindows> windows;
  JumpOptions options;
  std::vector<std::unique_ptr<tamboa::testing::SpawnedProcess>> children;
};

TEST_F(JumpDisplay, TheBestScoringWindowTakesTheFocus) {
  const std::string shop = open_window("kitty", "index.html - webshop");
  const std::string other = open_window("alacritty", "notes - elsewhere");
  const std::string browser = open_window("firefox", "webshop - Codex");
  ASSERT_FALSE(shop.empty());
  ASSERT_FALSE(other.empty());
  ASSERT_FALSE(browser.empty());
  // The focus starts on a window that should lose it, so the first jump has to move it.
  run({"xdotool", "windowactivate", "--sync", other});
  ASSERT_EQ(run({"xdotool", "getactivewindow"}), other);

  // "webshop" is a word of the kitty title and scores 40. The firefox title holds the project and
  // the agent's name, but firefox is neither a terminal nor Codex's own program, so it scores 0.
  EXPECT_EQ(focus_session_window({"Codex", "", "webshop", ""}, *windows, options), "Jumped to Kitty");
  EXPECT_EQ(run({"xdotool", "getactivewindow"}), shop);

  // Only the alacritty title holds "elsewhere", so the focus has to move back.
  EXPECT_EQ(focus_session_window({"Codex", "", "elsewhere", ""}, *windows, options), "Jumped to Alacritty");
  EXPECT_EQ(run({"xdotool", "getactivewindow"}), other);
}

// Firefox scores 0 because of its program, and kitty scores 0 because "~/src" holds neither
// "webshop" nor "Codex". The focus must stay where it was.
TEST_F(JumpDisplay, NoWindowScoresAndNothingMoves) {
  const std::string browser = open_window("firefox", "webshop - Codex");
  const std::string shell_window = open_window("kitty", "~/src");
  ASSERT_FALSE(browser.empty());
  run({"xdotool", "windowactivate", "--sync", shell_window});
  EXPECT_EQ(focus_session_window({"Codex", "", "webshop", ""}, *windows, options), "No window to jump to");
  EXPECT_EQ(run({"xdotool", "getactivewindow"}), shell_window);
}

}  // namespace
}  // namespace tamboa::jump
