#pragma once
// What the Dorvel window code works through: the main loop (the one answer
// to "is this the main thread"), the window shell, the screen side, the
// seams later parts of the desktop fill in, and the Dorvel window's record.
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "platform/runtime/task.hpp"
#include "platform/shell/main_loop.hpp"
#include "platform/shell/screen_shell.hpp"
#include "platform/shell/window_shell.hpp"

#include <functional>
#include <optional>
#include <string_view>

namespace tamboa::place {

struct DorvelSeams {
  // windows::hide_secondary_windows of the window helpers.
  std::function<void()> hide_secondary_windows;
  // Schedules the mirror windows' creation pass in place of the
  // runtime's timer (tests); empty: the pass runs 250 ms later.
  std::function<void()> schedule_mirror_creation;
  // The main Dorvel window's creation record, which its mirrors copy.
  std::function<std::optional<shell::WindowRecord>()> dorvel_record;
  // Records a pet quest by name and starts the pet events' sender.
  std::function<void(std::string_view)> record_quest;
  // Starts a thread for the job (the drop watch, a frame capture, the
  // paint check after a drop); false
  // when it cannot. Empty: a detached thread of its own.
  std::function<bool(std::function<void()>)> start_thread;
};

struct DorvelShell {
  shell::MainLoop& loop;
  shell::WindowShell& windows;
  shell::ScreenShell& screen;
  DorvelSeams seams;
  // The task runtime and its blocking pool; empty where nothing runs them.
  runtime::Executor tasks{};
  runtime::Executor blocking{};
  // Made with the shell: one per run, fresh in each test.
  dorvel::DorvelRecord record{};
};

inline constexpr const char* main_dorvel_label = app_config::window_label::dorvel.data();

// `dorvel` or a label starting with "dorvel-".
bool is_dorvel_label(std::string_view label);

}  // namespace tamboa::place
