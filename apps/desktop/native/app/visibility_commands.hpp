#pragma once
// The Dorvel page's visibility commands: whether its panel is open, hiding
// the window for an hour (nothing waits for a hidden page), showing it
// again, and quitting from its menu.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/ipc/command.hpp"
#include "platform/runtime/task.hpp"

#include <cstdint>
#include <span>

namespace tamboa::app {

inline constexpr std::uint64_t hide_for_hour_seconds = 3600;

void set_dorvel_open(AppHandle& app, bool open);
runtime::Task<void> hide_dorvel_for_hour(AppHandle app);
runtime::Task<void> show_dorvel_again(AppHandle app);
// Records the exit reason and ends the main loop with 0.
void quit_app(AppHandle& app);

std::span<const ipc::Command<AppHandle>> visibility_commands();

}  // namespace tamboa::app
