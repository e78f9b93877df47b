#pragma once
// What the Dorvel window code works through: the main loop (the one answer
// to "is this the main thread"), the window shell, the screen side, the
// seams later parts of the desktop fill in, and the Dorvel window's record.
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "platform/shell/main_loop.hpp"
#include "platform/shell/screen_shell.hpp"
#include "platform/shell/window_shell.hpp"

#include <functional>

namespace tamboa::place {

struct DorvelSeams {
  // windows::hide_secondary_windows of the window helpers.
  std::function<void()> hide_secondary_windows;
  // Desk placement (width, height); until it comes, the desk style is
  // placed like the attached one.
  std::function<void(double, double)> desk_placement;
  // The mirror windows' creation pass over the record's mirror plans.
  std::function<void()> schedule_mirror_creation;
};

struct DorvelShell {
  shell::MainLoop& loop;
  shell::WindowShell& windows;
  shell::ScreenShell& screen;
  DorvelSeams seams;
  // Made with the shell: one per run, fresh in each test.
  dorvel::DorvelRecord record{};
};

inline constexpr const char* main_dorvel_label = app_config::window_label::dorvel.data();

// `dorvel` or a label starting with "dorvel-".
bool is_dorvel_label(std::string_view label);

}  // namespace tamboa::place
