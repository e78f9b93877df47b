#pragma once
// The session lists the bridge publishes, carried to the Dorvel pages as
// `sessions` at most once per spacing (50 ms), always the newest; on each
// pass the agents' restart marks are cleared, and while the page is not
// live the native sound cues are chosen and played.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/live/live_session.hpp"
#include <nlohmann/json.hpp>

#include "desktop/native/app_config/window_label.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::app {
struct Road;
}

namespace tamboa::sessions {

// The pump's record: each session's state as the last pass saw it, by id.
struct LastSessionStates {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> by_id;
};

struct PumpOptions {
  // From the end of one pass to the start of the next.
  std::chrono::milliseconds spacing{50};
};

// The cue for one row's change of state; none when nothing is to be heard.
// An absent previous state counts as "".
std::optional<std::string_view> choose_cue(std::string_view previous, std::string_view state, bool start_sound);

// The Dorvel windows in the order a list goes out through them.
inline constexpr auto dorvel_labels = app_config::window_label::dorvel_windows;

// The first Dorvel window that exists, leaving out the one being created.
std::optional<std::string_view> emit_window(const app::Road& road);

// Emits `sessions` with the list form of the rows through the window.
std::optional<std::string> emit_sessions(const app::Road& road, std::string_view window,
                                         const std::vector<live::LiveSession>& rows);

// The bridge's fresh list; empty while no bridge runs.
runtime::Task<std::vector<live::LiveSession>> snapshot_sessions(app::Road& road);

// The list form of the current rows; an empty array before the bridge runs.
runtime::Task<nlohmann::json> current_sessions(app::Road& road);

// One pass over a list: restart marks, cues, one emit.
void session_pass(app::Road& road, const std::vector<live::LiveSession>& rows);

// Runs until the session channel closes.
runtime::Task<void> pump_task(app::Road& road, runtime::Listener<std::vector<live::LiveSession>> receiver,
                              PumpOptions options = {});

}  // namespace tamboa::sessions
