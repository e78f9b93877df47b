#pragma once
// The Dorvel window's summon toggle (the summon shortcut and the tray), its
// follow-up task, and the frame refresh that set_dorvel_bounds waits for.
#include "desktop/native/app/app_handle.hpp"
#include "platform/runtime/task.hpp"

#include <functional>
#include <string>

namespace tamboa::windows {

// Main thread: hides a visible Dorvel window (waiting requests go back to
// their agents), else places and shows it at its current bounds.
void summon_dorvel(app::AppHandle& app);
// Task: tells the running bridge whether the Dorvel page counts as live.
runtime::Task<void> after_summon(app::AppHandle app, bool shown);
// Main thread: the tray's action; summons a hidden Dorvel window, then tidies.
void show_dorvel_if_hidden(app::AppHandle& app);
// Main thread: strips the window's frame, applies its recorded click-through
// state again, then calls `done`.
void refresh_frame_on_main(app::AppHandle& app, const std::string& label, std::function<void()> done);

}  // namespace tamboa::windows
