/*
 * Applies one update to the session list and reports whether anything changed. Stale rows are aged
 * out first; then an answer sets a waiting row thinking, an end removes its rows, and an event
 * stops, adds or replaces a row. A replacement is built whole from the old row and the event, then
 * compared with the old row before it is stored. The vector overloads run the same path through a
 * temporary list.
 */
#include "adapters/live/session_merge.hpp"

#include "adapters/live/session_state.hpp"
#include "adapters/live/timestamps.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

namespace tamboa::live {
namespace {

constexpr std::size_t title_chars = 60;

// Rows keep their word as text: a row may hold a word this table lacks.
bool in_state(const LiveSession& row, SessionState state) { return row.state == state_word(state); }

std::uint32_t saturating_add(std::uint32_t value, std::int32_t delta) {
  // Summed in 64 bits so that nothing wraps before the clamp: 2 and -5 give 0, and an overflow
  // stays at the maximum.
  const std::int64_t sum = static_cast<std::int64_t>(value) + delta;
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(sum, 0, std::numeric_limits<std::uint32_t>::max()));
}

// A "done" event may carry the background tasks still running; any other
// state clears them.
std::optional<SessionBackground> merged_background(const LiveSession& row, const LiveEvent& e,
                                                   const std::optional<SessionBackground>& old) {
  // Judges the new row's state, so callers must set `state` before they call this.
  if (!in_state(row, SessionState::done)) return std::nullopt;
  if (!e.replace_background) return old;
  // A replacement that counts nothing and is not marked uncounted clears the old tasks.
  if (e.background && (e.background->count != 0 || e.background->uncounted)) return e.background;
  return std::nullopt;
}

LiveSession successor(const LiveSession& r, const LiveEvent& e, std::uint64_t now) {
  LiveSession s;
  s.id = r.id;
  s.agent = e.agent;
  s.project = !e.project.empty() ? e.project : r.project;
  // The first prompt names the row for good; later ones change only `prompt`.
  if (!r.title.empty()) {
    s.title = r.title;
  } else if (e.prompt) {
    s.title = std::string(text::clip_chars(*e.prompt, title_chars));
  }
  s.prompt = e.prompt ? *e.prompt : r.prompt;
  s.model = e.model ? e.model : r.model;
  s.surface = !e.surface.empty() ? e.surface : r.surface;

  // An open question outlasts a "done" event: state, detail and cue are then all kept, so the row
  // still shows what was asked.
  const bool kept_question =
      (e.keep_question || e.state == SessionState::done) && in_state(r, SessionState::question);
  if (kept_question) {
    s.state = std::string(state_word(SessionState::question));
  } else if (e.keep_state && !r.state.empty()) {
    s.state = r.state;
  } else {
    s.state = std::string(state_word(e.state));
  }
  // An empty detail keeps the old text only if the event also keeps the state; otherwise it clears
  // it.
  s.detail = kept_question || (e.detail.empty() && e.keep_state) ? r.detail : e.detail;
  if (kept_question) {
    s.cue = r.cue;
  } else if (e.cue) {
    // An event that brings no cue and keeps neither question nor state leaves the cue empty, which
    // removes the old one.
    s.cue = e.cue;
  } else if (e.keep_state) {
    s.cue = r.cue;
  }
  s.background = merged_background(s, e, r.background);

  s.helpers = saturating_add(r.helpers, e.helpers);
  s.tasks_done = saturating_add(r.tasks_done, e.tasks_done);
  s.tasks_total = saturating_add(r.tasks_total, e.tasks_total);
  // Files and commands count from the latest prompt, unlike helpers and tasks: 7 files and a new
  // prompt with 1 give 1, not 8.
  s.files = saturating_add(e.new_prompt ? 0 : r.files, e.files);
  s.commands = saturating_add(e.new_prompt ? 0 : r.commands, e.commands);
  s.resume_command = in_state(r, SessionState::restart_to_link) ? std::string() : r.resume_command;
  s.handback = e.handback;
  s.updated_at = now;
  // Carried over for now; `merge_event` stamps the precise time once the rows prove to differ.
  s.updated_at_ms = r.updated_at_ms;
  return s;
}

LiveSession new_row(const LiveEvent& e, std::uint64_t now) {
  LiveSession s;
  s.id = e.id;
  s.agent = e.agent;
  s.project = e.project;
  s.surface = e.surface;
  s.model = e.model;
  s.cue = e.cue;
  s.detail = e.detail;
  s.prompt = e.prompt ? *e.prompt : std::string();
  s.title = std::string(text::clip_chars(s.prompt, title_chars));
  s.state = std::string(state_word(e.state));
  s.helpers = saturating_add(0, e.helpers);
  s.tasks_done = saturating_add(0, e.tasks_done);
  s.tasks_total = saturating_add(0, e.tasks_total);
  s.files = saturating_add(0, e.files);
  s.commands = saturating_add(0, e.commands);
  s.background = merged_background(s, e, std::nullopt);
  s.handback = e.handback;
  s.updated_at = now;
  s.updated_at_ms = now_ms();
  return s;
}

void touch(LiveSession& row, SessionState state, std::uint64_t now) {
  row.state = std::string(state_word(state));
  row.updated_at = now;
  row.updated_at_ms = now_ms();
}

bool merge_event(SessionList& list, const LiveEvent& e, std::uint64_t now) {
  // Comes before the lookup because removing rows moves the others and would leave `row` pointing
  // at the wrong place.
  bool changed = list.drop_restart_rows(e.agent);
  LiveSession* row = list.find_to_change(e.id);
  if (e.stop_if_active) {
    // Such an event never adds a row, and a row in "question" or "done" is not stoppable, so it
    // stays as it is.
    if (row && session_state(row->state).stoppable) {
      touch(*row, SessionState::stopped, now);
      return true;
    }
    return changed;
  }
  if (!row) {
    list.push_back(new_row(e, now));
    return true;
  }
  LiveSession next = successor(*row, e, now);
  if (next == *row) return changed;
  next.updated_at_ms = now_ms();
  list.replace(*row, std::move(next));
  return true;
}

}  // namespace

bool merge_live_event(SessionList& list, const LiveUpdate& update, std::uint64_t now, std::uint64_t& aged_at) {
  bool changed = false;
  // Any other value of `now` triggers the pass, an earlier one included.
  if (aged_at != now) {
    changed = list.erase_if([now](const LiveSession& row) { return !session_is_fresh(now, row); }) > 0;
    aged_at = now;
  }
  if (const auto* answered = std::get_if<update::Answered>(&update)) {
    LiveSession* row = list.find_to_change(answered->id);
    // An answer that arrives after the row has left "waiting" changes nothing.
    if (row && in_state(*row, SessionState::waiting)) {
      touch(*row, SessionState::thinking, now);
      changed = true;
    }
  } else if (const auto* end = std::get_if<update::End>(&update)) {
    // The lookup spares a pass over the rows for an unknown id; the erase then takes every row
    // with that id, not just the first.
    if (list.find(end->id) != nullptr) {
      changed |= list.erase_if([&](const LiveSession& row) { return row.id == end->id; }) > 0;
    }
  } else if (const auto* event = std::get_if<LiveEvent>(&update)) {
    changed |= merge_event(list, *event, now);
  }
  return changed;
}

bool merge_live_event(std::vector<LiveSession>& list, const LiveUpdate& update, std::uint64_t now) {
  // Differs from `now` whatever its value, so this overload ages the list on every call.
  std::uint64_t aged_at = now + 1;
  return merge_live_event(list, update, now, aged_at);
}

bool merge_live_event(std::vector<LiveSession>& list, const LiveUpdate& update, std::uint64_t now,
                      std::uint64_t& aged_at) {
  SessionList indexed(std::move(list));
  const bool changed = merge_live_event(indexed, update, now, aged_at);
  // The rows were moved out of `list` and must be moved back, changed or not.
  list = std::move(indexed.edit());
  return changed;
}

}  // namespace tamboa::live
