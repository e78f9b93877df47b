#pragma once
// The application on the recording shell: the declared windows created from
// the configuration, a fake main loop the test pumps, the Dorvel window's
// side on the fake screen, a real task runtime, one monitor, and short
// delays.
#include "desktop/native/app/app_build.hpp"
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/app/window_marks.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "platform/runtime/reply_slot.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "platform/shell/fake/fake_screen_shell.hpp"
#include "platform/shell/fake/fake_window_shell.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/temp_home.hpp"

#include <memory>

namespace tamboa::app::app_test {

inline constexpr shell::Rect test_screen{0, 0, 1920, 1080};
inline constexpr shell::Rect test_work_area{0, 0, 1920, 1040};

class AppFixture : public tamboa::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    config_record = app_config::build({}, {});
    runtime.start();
    screen.set_displays(std::vector<shell::ScreenDisplay>{{"", test_screen, test_work_area, 1}}, 0);
    app = std::make_unique<AppHandle>(AppHandle{loop, state, &windows, &runtime, &config_record,
                                                AppTimings{std::chrono::milliseconds(20), std::chrono::hours(1)}});
    app->start_bridge = false;
    app->dorvel = &dorvel;
    install_shell_handlers(*app);
    create_windows(*app);
    windows.clear_log();
  }
  void TearDown() override {
    runtime.stop();
    runtime.join();
    TempHome::TearDown();
  }

  // Runs the main thread's jobs until `done` holds (tasks post them from the
  // runtime's threads).
  template <class Done>
  bool pump_until(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    return tamboa::testing::eventually(
        [&] {
          loop.run_pending();
          return done();
        },
        limit, std::chrono::milliseconds(1));
  }

  // A page's message from window `label`. A secondary page loads on its
  // window's first show, so it is loaded first, as that show would.
  bool page_posts(const std::string& label, const std::string& text) {
    ::tamboa::windows::load_page_once(*app, label);
    return windows.page_posts(label, text);
  }

  bool logged(const std::string& line) const {
    const auto log = windows.log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  runtime::Task<void> put_bridge(std::shared_ptr<server::BridgeState> bridge, runtime::ReplySender<bool> sender) {
    auto slot = co_await state.running_bridge.lock();
    *slot = server::BridgeHandle{std::move(bridge), server::ShutdownTrigger(std::move(sender))};
  }

  // A bridge's state in the run's slot, as a started bridge leaves it.
  std::shared_ptr<server::BridgeState> bridge_in_slot() {
    server::BridgeConfig bridge_config;
    bridge_config.token = std::string(64, 'e');
    bridge_config.config_dir = config;
    auto bridge = server::make_bridge_state(bridge_config, runtime.executor(), runtime.blocking_executor(), 0);
    // Nothing listens: the trigger's receiving end goes at once.
    auto shutdown = runtime::reply_slot<bool>(runtime.executor(), false).first;
    runtime_test::run_task(runtime.executor(), put_bridge(bridge, std::move(shutdown)));
    return bridge;
  }

  shell::FakeMainLoop loop;
  shell::FakeWindowShell windows;
  shell::FakeScreenShell screen{windows};
  place::DorvelShell dorvel{loop, windows, screen, {}};
  // Declared before the state: what the state holds (the running bridge)
  // is let go while the stopped runtime still exists.
  runtime::Runtime runtime{runtime::RuntimeOptions{2, 1}};
  AppState state;
  app_config::AppConfig config_record;
  std::unique_ptr<AppHandle> app;
};

}  // namespace tamboa::app::app_test
