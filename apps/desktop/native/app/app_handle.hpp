#pragma once
// What every part of the running application reaches the shell and the
// shared state through.
#include "platform/shell/main_loop.hpp"

namespace tamboa::app {

struct AppHandle {
  shell::MainLoop& loop;
};

}  // namespace tamboa::app
