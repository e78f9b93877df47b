/*
 * Turns one JSON message into a fact with its queue key and sequence number. Only agent and event
 * can refuse a message once it parses as an object; the other members are cut, filtered or left at
 * their defaults when missing or of the wrong type. The member helpers return pointers and views
 * into the parsed document, so read_fact copies what it keeps before that document goes.
 */
#include "desktop/native/relay/relay_fact.hpp"

#include "adapters/live/text_shapers.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::relay {
namespace {

using json_text::Json;

// The two byte limits refuse a longer value, while the character limit shortens it.
constexpr std::size_t agent_bytes = 32;
constexpr std::size_t event_bytes = 64;
constexpr std::size_t field_chars = 64;

bool key_byte(char c) { return text::is_ascii_alnum(c) || c == '-' || c == '_'; }

const Json* member(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string_view> string_member(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const std::string&>());
}

// Only integers written without fraction or exponent that fit in 64
// unsigned bits: the parser keeps every other number signed or floating.
std::optional<std::uint64_t> unsigned_member(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

}  // namespace

// Trailing separators go first, so "/srv/work/app/" gives "app" and not an empty part; "/" alone
// gives "". Both slash kinds count, because the remote folder may come from another system.
std::string project_part(std::string_view folder) {
  std::string_view s = text::trim(folder);
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.remove_suffix(1);
  if (const auto cut = s.find_last_of("/\\"); cut != std::string_view::npos) s.remove_prefix(cut + 1);
  std::string kept;
  std::size_t pos = 0, count = 0;
  while (pos < s.size() && count < field_chars) {
    const char32_t c = text::next_char(s, pos);
    // Control characters are dropped without using up the character limit; next_char has already
    // moved pos past them.
    if (text::is_control(c)) continue;
    text::append_utf8(kept, c);
    ++count;
  }
  // Trimmed again because the part itself may begin with a blank, as in "/srv/ app", or end with
  // one after the cut.
  return trimmed(kept);
}

std::optional<FactMessage> read_fact(std::string_view message) {
  const auto parsed = json_text::parse(message);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& object = *parsed;

  const auto agent = string_member(object, "agent");
  if (!agent || agent->empty() || agent->size() > agent_bytes) return std::nullopt;
  for (const char c : *agent) {
    if (!key_byte(c)) return std::nullopt;
  }
  const auto event = string_member(object, "event");
  if (!event || event->empty() || event->size() > event_bytes) return std::nullopt;

  FactMessage out;
  out.fact.agent = std::string(*agent);
  out.fact.event = std::string(*event);
  if (const auto tool = string_member(object, "tool")) out.fact.tool = live::clip_chars(*tool, field_chars);
  // A missing, negative or fractional time becomes 0, which leaves the session's last event time
  // unchanged.
  out.fact.at = unsigned_member(object, "at").value_or(0);
  if (const auto sid = string_member(object, "sid")) {
    for (const char c : *sid) {
      // The limit counts kept characters, not read ones: "a.b/c" becomes "abc", while queue_key
      // keeps "a.b/c". Sessions whose ids differ only in dropped characters therefore still have
      // separate queue keys.
      if (out.fact.sid.size() == field_chars) break;
      if (key_byte(c)) out.fact.sid.push_back(c);
    }
    out.queue_key = live::clip_chars(*sid, field_chars);
  }
  if (const auto project = string_member(object, "project")) out.fact.project = project_part(*project);
  out.seq = unsigned_member(object, "seq");
  return out;
}

}  // namespace tamboa::relay
