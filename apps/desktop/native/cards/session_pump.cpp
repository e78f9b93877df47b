#include "desktop/native/cards/session_pump.hpp"

#include "platform/json_text.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "adapters/installers/agent_status.hpp"
#include "adapters/live/session_state.hpp"
#include "bridge/diag/config_dir.hpp"
#include "bridge/server/live_publishing.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/settings/load.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::sessions {
namespace {

// What a state change sounds like while the page cannot play it itself;
// read after the start and no-change rules.
struct CueRow {
  std::string_view state;
  std::string_view cue;
};

constexpr CueRow cue_rows[] = {
    {"done", "done"},        {"limit", "usage-limit"}, {"error", "error"},
    {"waiting", "needs-you"}, {"blocked", "needs-you"}, {"question", "needs-you"},
};

// The states a session starts from.
constexpr std::string_view resting_states[] = {"", "idle", "none"};

bool is_restart_row(const live::LiveSession& row) {
  return row.state == live::state_word(live::SessionState::restart_to_link);
}

using Received = runtime::Received<std::vector<live::LiveSession>>;

}  // namespace

std::optional<std::string_view> choose_cue(std::string_view previous, std::string_view state, bool start_sound) {
  if (start_sound && state == "thinking" &&
      std::find(std::begin(resting_states), std::end(resting_states), previous) != std::end(resting_states)) {
    return "started";
  }
  if (state == previous) return std::nullopt;
  for (const auto& row : cue_rows) {
    if (row.state == state) return row.cue;
  }
  return std::nullopt;
}

std::optional<std::string_view> emit_window(const app::Road& road) {
  const auto being_created = road.dorvel.mirror_being_created.get();
  for (const auto label : dorvel_labels) {
    if (being_created && *being_created == label) continue;
    if (app::window_exists(road, label)) return label;
  }
  return std::nullopt;
}

std::optional<std::string> emit_sessions(const app::Road& road, std::string_view window,
                                         const std::vector<live::LiveSession>& rows) {
  return app::emit_through(road, window, "sessions", serialize_sessions(rows));
}

runtime::Task<std::vector<live::LiveSession>> snapshot_sessions(app::Road& road) {
  auto slot = co_await road.running_bridge.lock();
  server::BridgeState* bridge = app::bridge_in(*slot);
  if (!bridge) co_return std::vector<live::LiveSession>{};
  auto snapshot = server::sessions_snapshot(*bridge);
  auto rows = co_await std::move(snapshot);
  co_return rows;
}

runtime::Task<nlohmann::json> current_sessions(app::Road& road) {
  auto snapshot = snapshot_sessions(road);
  const auto rows = co_await std::move(snapshot);
  co_return json_text::parse(serialize_sessions(rows)).value_or(nlohmann::json::array());
}

void session_pass(app::Road& road, const std::vector<live::LiveSession>& rows) {
  // A restart row carries the mark it waits on; only real sessions clear it.
  // Only a marked agent with a row is cleared: a pass comes up to 20 times
  // a second over every row, and a locked rewrite per row would cost
  // thousands of file operations. The marks are read again only when the
  // file changed, which a pass that clears one does itself.
  if (const auto folder = diag::config_dir()) {
    for (const auto& agent : road.restart_marks.read(*folder)) {
      const bool seen = std::any_of(rows.begin(), rows.end(),
                                    [&](const live::LiveSession& row) { return !is_restart_row(row) && row.agent == agent; });
      if (seen) agent_status::clear_restart_pending(*folder, agent);
    }
  }
  const bool page_live = app::window_exists(road, app_config::window_label::dorvel) && road.dorvel.page_live.load();
  const bool start_sound = settings::load_ui_settings().alerts.start_sound;
  std::vector<std::string_view> cues;
  {
    auto& last = road.sessions;
    std::lock_guard held(last.mutex);
    for (const auto& row : rows) {
      const auto found = last.by_id.find(row.id);
      const std::string_view previous = found == last.by_id.end() ? std::string_view() : found->second;
      if (!page_live) {
        if (const auto cue = choose_cue(previous, row.state, start_sound)) cues.push_back(*cue);
      }
      last.by_id.insert_or_assign(row.id, row.state);
    }
  }
  if (road.seams.play_cue) {
    for (const auto cue : cues) road.seams.play_cue(cue);
  }
  if (const auto window = emit_window(road)) (void)emit_sessions(road, *window, rows);
}

runtime::Task<void> pump_task(app::Road& road, runtime::Listener<std::vector<live::LiveSession>> receiver,
                              PumpOptions options) {
  std::optional<std::vector<live::LiveSession>> held;
  // What a message makes of the held list; false when the channel closed.
  auto take = [&](Received& got) -> runtime::Task<bool> {
    if (std::holds_alternative<runtime::Closed>(got)) co_return false;
    if (auto* list = std::get_if<0>(&got)) {
      held = std::move(*list);
    } else {
      auto snapshot = snapshot_sessions(road);
      held = co_await std::move(snapshot);
    }
    co_return true;
  };
  for (;;) {
    auto got = co_await receiver.receive();
    auto taking = take(got);
    const bool open = co_await std::move(taking);
    if (!open) co_return;
    while (held) {
      session_pass(road, *held);
      held.reset();
      const auto pass_end = std::chrono::steady_clock::now();
      const auto until = pass_end + options.spacing;
      for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        auto receiving = receiver.receive();
        auto waiting = runtime::with_timeout(std::move(receiving), until - now);
        auto next = co_await std::move(waiting);
        if (!next) break;
        auto taking_more = take(*next);
        const bool still_open = co_await std::move(taking_more);
        if (!still_open) co_return;
      }
      // Lists sent before the spacing ended belong to this wait: the newest
      // goes out, not the first (a busy machine can reach the end of the
      // spacing before it has read the ones already queued).
      while (auto queued = receiver.try_receive()) {
        auto taking_queued = take(*queued);
        const bool still_open = co_await std::move(taking_queued);
        if (!still_open) co_return;
      }
    }
  }
}

}  // namespace tamboa::sessions
