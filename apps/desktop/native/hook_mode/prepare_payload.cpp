/*
 * Completes a parsed payload in place and decides whether the run goes on. The hint supplies a
 * missing event name first, so the compatibility tests that follow see the completed payload.
 * Those tests run in a fixed order, and the first one that holds returns its outcome with an empty
 * session id. Otherwise a custom agent's source is filled in and the session id is looked up.
 */
#include "desktop/native/hook_mode/prepare_payload.hpp"

#include "adapters/live/payload_fields.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace tamboa::hook_mode {
namespace {

constexpr std::array<std::string_view, 3> session_keys = {"session_id", "sessionId", "sessionID"};

bool hint_char(char c) {
  return text::is_ascii_alnum(c) || c == '-' || c == '_';
}

bool has_event_name(const nlohmann::json& payload) {
  for (const auto key : live::keys::event_name) {
    const auto it = payload.find(key);
    if (it != payload.end() && it->is_string() && !text::is_blank(it->get_ref<const std::string&>())) return true;
  }
  return false;
}

bool started_by_cursor(const std::vector<std::string>& ancestors) {
  for (const auto& name : ancestors) {
    const auto lower = text::ascii_lower(name);
    if (lower == "cursor" || lower == "cursor.exe") return true;
  }
  return false;
}

// userAgent wins when both spellings are present: a value there that is not a string gives false
// without a look at user_agent.
bool grok_user_agent(const nlohmann::json& payload) {
  auto it = payload.find("userAgent");
  if (it == payload.end()) it = payload.find("user_agent");
  return it != payload.end() && it->is_string() && it->get_ref<const std::string&>().starts_with("Grok/");
}

}  // namespace

std::optional<std::string> usable_hint(const std::optional<std::string>& hint) {
  if (!hint) return std::nullopt;
  const auto t = text::trim(*hint);
  if (t.empty() || t.size() > 40) return std::nullopt;
  for (const char c : t) {
    if (!hint_char(c)) return std::nullopt;
  }
  return std::string(t);
}

std::string session_id(const nlohmann::json& payload) {
  if (!payload.is_object()) return "";
  for (const auto key : session_keys) {
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) continue;
    const auto t = text::trim(it->get_ref<const std::string&>());
    // An unusable candidate is skipped, not final, so a blank session_id still lets sessionId
    // supply the id.
    if (t.empty() || text::char_count(t) > 128) continue;
    // The explicit length 3 keeps the leading NUL in the set; built from the pointer alone, the
    // view would end there and be empty.
    if (t.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) continue;
    return std::string(t);
  }
  return "";
}

Prepared prepare_payload(nlohmann::json& payload, CommandAgent agent, const std::optional<std::string>& hint,
                         const std::optional<std::string>& source, const std::vector<std::string>& ancestors) {
  if (const auto event = usable_hint(hint)) {
    // Only null is replaced by a new object; arrays, strings and numbers stay as they came.
    if (payload.is_null()) {
      payload = nlohmann::json{{"hook_event_name", *event}};
    } else if (payload.is_object() && !has_event_name(payload)) {
      payload["hook_event_name"] = *event;
    }
  }
  // Cursor is tested before Grok, so a payload that meets both tests ends as
  // ignored_cursor_compat.
  if (agent == CommandAgent::claude && (live::has_cursor_version(payload) || started_by_cursor(ancestors))) {
    return {live::Outcome::ignored_cursor_compat, ""};
  }
  if (agent == CommandAgent::claude && live::claude_camel_event(agent, payload)) {
    return {live::Outcome::ignored_grok_compat, ""};
  }
  if ((agent == CommandAgent::claude || agent == CommandAgent::cursor) && payload.is_object() &&
      grok_user_agent(payload)) {
    return {live::Outcome::ignored_grok_compat, ""};
  }
  if (agent == CommandAgent::custom && source && payload.is_object() && !payload.contains("source")) {
    payload["source"] = *source;
  }
  return {std::nullopt, session_id(payload)};
}

}  // namespace tamboa::hook_mode
