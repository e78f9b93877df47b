/*
 * Decides how long a session row may stay, recognises and removes the rows that ask for a restart,
 * and writes rows as JSON. The row helpers work on the state word stored in each row and take the
 * clock as an argument. The serializers build from the inside out: background and cue become
 * finished JSON text, which the row then embeds raw, and the list embeds the finished rows in the
 * same way.
 */
#include "adapters/live/live_session.hpp"

#include "platform/json_text.hpp"
#include "adapters/live/session_state.hpp"

#include <algorithm>

namespace tamboa::live {

bool session_is_fresh(std::uint64_t now, const LiveSession& row) {
  const auto limit = session_state(row.state).retention;
  // A state without a retention limit keeps its row at any age.
  if (!limit) return true;
  // A row stamped later than now counts as age 0. The plain unsigned subtraction would wrap to a
  // huge number and drop the row at once.
  const std::uint64_t age = row.updated_at > now ? 0 : now - row.updated_at;
  // The limit itself is already too old: with a limit of 60, age 59 stays and age 60 goes.
  return age < *limit;
}

// The state and the id prefix must both match, and the prefix is built from the row's own agent,
// so an id that names another agent gives none.
std::optional<std::uint32_t> restart_row_number(const LiveSession& row) {
  if (row.state != state_word(SessionState::restart_to_link)) return std::nullopt;
  const std::string prefix = "restart:" + row.agent + ":";
  std::string_view rest = row.id;
  if (rest.substr(0, prefix.size()) != prefix) return std::nullopt;
  rest.remove_prefix(prefix.size());
  // One leading plus sign is accepted: "+7" reads as 7, while "+" and "++7" give none.
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps the value within 32 bits before the next multiplication, so
    // the 64-bit sum cannot overflow however long the id is. 4294967295 passes, 4294967296 gives
    // none.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool is_restart_row_of(const LiveSession& row, std::string_view agent) {
  return row.state == state_word(SessionState::restart_to_link) && row.agent == agent;
}

// Rows of other agents, and this agent's rows in other states, stay in their order.
bool drop_restart_rows(std::vector<LiveSession>& list, std::string_view agent) {
  return std::erase_if(list, [&](const LiveSession& row) { return is_restart_row_of(row, agent); }) > 0;
}

}  // namespace tamboa::live

namespace tamboa::sessions {
namespace {

std::string unsigned_text(std::uint64_t n) { return std::to_string(n); }

// A zero counter writes no key, so a reader has to take a missing counter as zero.
void counter(json_text::ObjectWriter& out, std::string_view key, std::uint32_t n) {
  if (n != 0) out.raw(key, unsigned_text(n));
}

}  // namespace

std::string serialize_background(const live::SessionBackground& background) {
  json_text::ObjectWriter out;
  out.raw("count", unsigned_text(background.count));
  // An absent list writes no "items" key, while a list that is present but empty still writes one.
  // The count is written in both cases and is not derived from the list.
  if (background.items) {
    json_text::ArrayWriter items;
    for (const auto& item : *background.items) {
      json_text::ObjectWriter entry;
      entry.str("label", item.label);
      if (item.started_at) entry.raw("startedAt", unsigned_text(*item.started_at));
      if (item.scheduled) entry.boolean("scheduled", true);
      items.raw(entry.finish());
    }
    out.raw("items", items.finish());
  }
  if (background.uncounted) out.boolean("uncounted", true);
  return out.finish();
}

// All six keys are written even when their values are empty, unlike the optional fields of a row.
std::string serialize_cue(const live::SessionCue& cue) {
  json_text::ArrayWriter options;
  for (const auto& option : cue.options) options.str(option);
  return json_text::ObjectWriter{}
      .str("kind", cue.kind)
      .str("agent", cue.agent)
      .str("text", cue.text)
      .raw("options", options.finish())
      .boolean("canAnswer", cue.can_answer)
      .str("jumpTarget", cue.jump_target)
      .finish();
}

std::string serialize_session(const live::LiveSession& row) {
  json_text::ObjectWriter out;
  out.str("id", row.id)
      .str("agent", row.agent)
      .str("project", row.project)
      .str("title", row.title)
      .str("prompt", row.prompt)
      .str("state", row.state)
      .str("detail", row.detail);
  // The model key is present in every row, with null for an unknown model, where the optional
  // fields further down are left out instead.
  if (row.model) {
    out.str("model", *row.model);
  } else {
    out.null("model");
  }
  out.raw("updatedAt", unsigned_text(row.updated_at));
  out.raw("updatedAtMs", unsigned_text(row.updated_at_ms));
  counter(out, "helpers", row.helpers);
  counter(out, "tasksDone", row.tasks_done);
  counter(out, "tasksTotal", row.tasks_total);
  counter(out, "files", row.files);
  counter(out, "commands", row.commands);
  if (!row.resume_command.empty()) out.str("resumeCommand", row.resume_command);
  if (row.background) out.raw("background", serialize_background(*row.background));
  if (row.cue) out.raw("cue", serialize_cue(*row.cue));
  if (!row.surface.empty()) out.str("surface", row.surface);
  if (row.handback) out.boolean("handback", true);
  return out.finish();
}

std::string serialize_sessions(const std::vector<live::LiveSession>& rows) {
  json_text::ArrayWriter out;
  for (const auto& row : rows) out.raw(serialize_session(row));
  return out.finish();
}

}  // namespace tamboa::sessions
