#pragma once
// The ordinary start of the desktop program, on the process's first
// thread, which becomes the main thread: the failure hook, the single
// instance (a second start hands over to the running copy and ends), the
// start-up bookkeeping, the platform log filter, the application state,
// the configuration, the main loop, and the run-open marker removed once
// the loop has ended.
#include "desktop/native/app/app_handle.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::app {

// The name of the single instance, and of its lock and socket files.
inline constexpr std::string_view instance_name = "dev.tamboa.desktop-sim";

// Never returns: the process ends with the main loop's exit code.
[[noreturn]] void run(const std::vector<std::string>& args);

// Test programs built from the same run reach the application here.
struct RunHooks {
  // On the main thread, every record made, before set-up starts any task.
  std::function<void(AppHandle&)> before_setup;
  // On the main thread, after set-up, before the event loop runs.
  std::function<void(AppHandle&)> after_setup;
};
[[noreturn]] void run(const std::vector<std::string>& args, const RunHooks& hooks);

}  // namespace tamboa::app
