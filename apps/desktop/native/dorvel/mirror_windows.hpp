#pragma once
// The mirror windows: copies of the Dorvel window on the other displays in
// the "every" display mode, built one at a time by a pass on the main
// thread that runs about 250 ms after it is scheduled, until every plan is
// carried out.
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "platform/runtime/task.hpp"

#include <optional>
#include <string_view>

namespace tamboa::dorvel {

inline constexpr std::string_view mirror_flag_script = "window.__tamBoaMirror = true;";

// The mirror's creation record from the main window's: its label, the
// title "Tam Boa", 708 × 460 at (0, 0), and the mirror flag set before the
// page's scripts.
shell::WindowRecord mirror_window_record(const shell::WindowRecord& main, std::string_view label);

// From any thread: one pass, unless one is already scheduled.
void schedule_mirror_pass(place::DorvelShell& d);
// The pass (main thread): builds or places the first planned mirror.
void create_mirror_window(place::DorvelShell& d);

}  // namespace tamboa::dorvel

namespace tamboa::windows {

// Waits the pass delay, then posts the pass to the main thread.
runtime::Task<void> mirror_followup(place::DorvelShell& d);

}  // namespace tamboa::windows
