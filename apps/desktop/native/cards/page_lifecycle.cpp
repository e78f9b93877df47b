/*
 * Tracks whether the dorvel page is running and tells the bridge, and takes in the pages'
 * readiness reports and log lines. The ready call and the heartbeats stamp a steady-clock time and
 * mark the page alive on the bridge, unless the window is hidden or a self-test has paused this; a
 * stopped page or an ended web process marks it not alive. Each of these takes the bridge slot's
 * lock first and does without the bridge when there is none.
 */
#include "desktop/native/cards/page_lifecycle.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "adapters/live/text_shapers.hpp"
#include "bridge/diag/log_text.hpp"
#include "bridge/diag/log_writer.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "bridge/server/page_liveness.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "platform/clock.hpp"
#include "platform/posix_io.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text.hpp"

namespace tamboa::app {
namespace {

// The pages whose readiness start-up checks wait for.
constexpr std::string_view ready_file_pages[] = {app_config::window_label::settings, app_config::window_label::connect,
                                                 app_config::window_label::dorvel};

// Covers 0x00 to 0x1F and 0x7F to 0x9F, so a tab, a line feed and U+0085 all count.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool hidden_now(const Road& road) {
  return road.dorvel.hidden_at(platform::unix_seconds());
}

void note_heartbeat(Road& road) {
  // Steady-clock milliseconds: changes to the wall clock don't move them, and they compare only
  // with other steady-clock readings.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  road.dorvel.page_heartbeat_ms.store(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// UTF-8 bytes of the form 10xxxxxx, which continue a character and never start one.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::optional<std::string> ready_file_path(std::string_view value) {
  if (value.empty() || value.size() > max_ready_file_bytes) return std::nullopt;
  // `next_char` moves `pos` past the character it decodes, hence no step in the loop head.
  for (std::size_t pos = 0; pos < value.size();) {
    if (is_control(text::next_char(value, pos))) return std::nullopt;
  }
  return std::string(value);
}

void note_page_ready(std::string_view page) {
  // Pages outside the list, an unset variable, a refused path and a file that won't open all end
  // quietly: the note is optional to the caller.
  if (std::find(std::begin(ready_file_pages), std::end(ready_file_pages), page) == std::end(ready_file_pages)) return;
  const char* value = std::getenv(std::string(ready_file_variable).c_str());
  if (!value) return;
  const auto path = ready_file_path(value);
  if (!path) return;
  const auto fd = platform::open_append_regular(*path, true);
  if (!fd) return;
  (void)platform::append_line_whole(fd.get(), std::string(page) + "\n");
}

std::string page_log_text(std::string_view line) {
  // Escaped before it is measured, so the limit applies to the escaped form, which can be longer
  // than the line.
  std::string text = diag::escape_line(line);
  if (text.size() > max_page_log_bytes) {
    // Steps back to a character's first byte. If a three-byte character starts two bytes before
    // the limit, the cut moves back by two and drops it whole.
    std::size_t cut = max_page_log_bytes;
    while (cut > 0 && is_continuation(text[cut])) --cut;
    text.resize(cut);
  }
  return diag::collapse_whitespace(text);
}

runtime::Task<std::optional<std::string>> page_ready(Road& road, std::string page) {
  diag::budgeted_window_line("page_ready ", live::log_token(page));
  bool ran = false;
  try {
    // The file work runs on the blocking pool, and the task waits for it. Anything thrown leaves
    // `ran` false and becomes an error text instead of reaching the caller.
    auto noting = runtime::run_blocking(road.blocking, [page] { note_page_ready(page); });
    co_await std::move(noting);
    ran = true;
  } catch (...) {
  }
  if (!ran) co_return i18n::tr("err.background");
  if (window_exists(road, page) && road.seams.page_ready_on_main) road.seams.page_ready_on_main(page);
  co_return std::nullopt;
}

runtime::Task<std::optional<std::string>> dorvel_ready(Road& road) {
  diag::budgeted_window_line("dorvel_ready enter");
  // Stamped before the bridge is looked up, so the heartbeat counts even when the call then
  // answers "not ready".
  note_heartbeat(road);
  auto slot = co_await road.running_bridge.lock();
  server::BridgeState* bridge = bridge_in(*slot);
  if (!bridge) co_return i18n::tr("err.notReady");
  // While hidden or paused, the bridge's alive state is left as it was, yet `page_live` is still
  // set below.
  if (!road.selftest_paused.load() && !hidden_now(road)) {
    auto alive = server::set_page_alive(*bridge, true);
    co_await std::move(alive);
  }
  road.dorvel.page_live.store(true);
  diag::budgeted_window_line("dorvel_ready ok");
  co_return std::nullopt;
}

runtime::Task<void> dorvel_heartbeat(Road& road) {
  note_heartbeat(road);
  auto slot = co_await road.running_bridge.lock();
  server::BridgeState* bridge = bridge_in(*slot);
  if (!bridge) co_return;
  // Hidden comes first and marks the page not alive even during a self-test pause; paused but
  // visible changes nothing on the bridge.
  if (hidden_now(road)) {
    auto gone = server::set_page_alive(*bridge, false);
    co_await std::move(gone);
  } else if (!road.selftest_paused.load()) {
    auto alive = server::set_page_alive(*bridge, true);
    co_await std::move(alive);
  }
}

runtime::Task<void> dorvel_page_stopped(Road& road) {
  // Cleared before the lock is awaited, so it takes effect even without a bridge.
  road.dorvel.page_live.store(false);
  auto slot = co_await road.running_bridge.lock();
  server::BridgeState* bridge = bridge_in(*slot);
  if (!bridge) co_return;
  auto gone = server::set_page_alive(*bridge, false);
  co_await std::move(gone);
}

void dorvel_log(std::string_view line) {
  // Both logs get the same escaped and shortened text.
  const std::string text = page_log_text(line);
  diag::budgeted_window_line("page ", text);
  diag::append_log(diag::LogFile::dorvel, text);
}

runtime::Task<void> web_process_terminated(Road& road, std::string label) {
  // The end of another window's web process says nothing about the dorvel page, so it is ignored.
  if (label != app_config::window_label::dorvel) co_return;
  auto stopping = dorvel_page_stopped(road);
  co_await std::move(stopping);
}

}  // namespace tamboa::app
