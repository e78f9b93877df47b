#pragma once
// What every part of the running application reaches the shell and the
// shared state through.
#include "desktop/native/app/app_state.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/main_loop.hpp"

namespace tamboa::app {

struct AppHandle {
  shell::MainLoop& loop;
  AppState& state;
  // The task runtime the bridge and the desktop's tasks run on; set by the
  // application run before set-up.
  runtime::Runtime* runtime = nullptr;
};

}  // namespace tamboa::app
