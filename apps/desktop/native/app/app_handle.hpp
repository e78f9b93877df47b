#pragma once
// What every part of the running application reaches the shell and the
// shared state through.
#include "desktop/native/app/app_state.hpp"
#include "platform/shell/main_loop.hpp"

namespace tamboa::app {

struct AppHandle {
  shell::MainLoop& loop;
  AppState& state;
};

}  // namespace tamboa::app
