/*
 * Reads one transcript line as JSON and turns it into live events for the session. transcript_line
 * tests for the end of a turn first, then for a user line, and only then hands the message content
 * to tool_uses, which picks a builder by tool name. The builders share transcript_cue and
 * transcript_event, so events and cues carry the same agent name and the same clipped session id.
 * Nothing is remembered from one line to the next.
 */
#include "adapters/cursor_transcript/transcript_lines.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

#include "platform/json_text.hpp"
#include "adapters/live/text_shapers.hpp"
#include "platform/text.hpp"

namespace tamboa::cursor_transcript {
namespace {

using Json = nlohmann::json;
using live::SessionState;

constexpr std::size_t id_chars = 80;
constexpr std::size_t cue_text_chars = 500;
constexpr std::size_t label_chars = 80;
constexpr std::size_t max_options = 8;

struct TurnEnd {
  std::string_view status;
  SessionState state;
};
constexpr std::array turn_ends{TurnEnd{"success", SessionState::done}, TurnEnd{"error", SessionState::error},
                               TurnEnd{"aborted", SessionState::stopped}};

// Gives null both for a missing key and for a value that is not an object, so callers can chain
// lookups without checking types. The pointer refers into the given value and lasts only as long
// as it does.
const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// A string member, or empty for anything else.
std::string text_of(const Json& value, const char* key) {
  const Json* found = member(value, key);
  return found && found->is_string() ? found->get<std::string>() : std::string();
}

// Only the first question is shown. Without a non-empty prompt there is no event, but a question
// without usable options still gives one with an empty list.
std::optional<live::LiveEvent> ask_question(std::string_view session, const Json& input) {
  const Json* questions = member(input, "questions");
  if (!questions || !questions->is_array() || questions->empty()) return std::nullopt;
  const Json& first = (*questions)[0];
  std::string prompt = live::clip_chars(text_of(first, "prompt"), cue_text_chars);
  if (prompt.empty()) return std::nullopt;
  std::vector<std::string> options;
  if (const Json* list = member(first, "options"); list && list->is_array()) {
    // The limit counts places in the list, not labels kept: if two of the first eight labels are
    // empty, six options remain and a ninth entry is not read.
    for (std::size_t i = 0; i < list->size() && i < max_options; ++i) {
      std::string label = live::clip_chars(text_of((*list)[i], "label"), label_chars);
      if (!label.empty()) options.push_back(std::move(label));
    }
  }
  // The cue gets a copy of the prompt, because the event takes the string itself on the next line;
  // moving it here would leave the event's detail empty.
  auto cue = transcript_cue(session, "question", prompt, std::move(options));
  return transcript_event(session, SessionState::question, std::move(prompt), std::move(cue));
}

// Prefers the name and falls back to the overview. Unlike a question, a plan with neither still
// gives an event, with empty text, since the user is being asked all the same.
live::LiveEvent create_plan(std::string_view session, const Json& input) {
  std::string text = live::clip_chars(text_of(input, "name"), cue_text_chars);
  if (text.empty()) text = live::clip_chars(text_of(input, "overview"), cue_text_chars);
  auto cue = transcript_cue(session, "plan", text, {});
  return transcript_event(session, SessionState::question, std::move(text), std::move(cue));
}

// The mode id is compared without regard to ASCII case; a switch to another mode gives no event.
std::optional<live::LiveEvent> switch_mode(std::string_view session, const Json& input) {
  if (text::ascii_lower(text_of(input, "target_mode_id")) != "plan") return std::nullopt;
  return transcript_event(session, SessionState::thinking, "planning", std::nullopt);
}

void tool_uses(std::string_view session, const Json& content, std::vector<live::LiveEvent>& out) {
  // Stands in for a missing "input", so the builders can take a reference. CreatePlan then still
  // gives an event; AskQuestion and SwitchMode give none.
  static const Json nothing = Json::object();
  for (const Json& element : content) {
    if (text_of(element, "type") != "tool_use") continue;
    const Json* name = member(element, "name");
    if (!name || !name->is_string()) continue;
    const Json* given = member(element, "input");
    const Json& input = given ? *given : nothing;
    const std::string& tool = name->get_ref<const std::string&>();
    std::optional<live::LiveEvent> event;
    // Tool names must match exactly, case included; another tool leaves the event empty and is
    // passed over.
    if (tool == "AskQuestion") {
      event = ask_question(session, input);
    } else if (tool == "CreatePlan") {
      event = create_plan(session, input);
    } else if (tool == "SwitchMode") {
      event = switch_mode(session, input);
    }
    if (event) out.push_back(std::move(*event));
  }
}

}  // namespace

// Clips the session exactly as transcript_event does, so the cue's target equals the id of its
// event.
live::SessionCue transcript_cue(std::string_view session, std::string_view kind, std::string text,
                                std::vector<std::string> options) {
  return live::SessionCue{std::string(kind),  "cursor", std::move(text),
                          std::move(options), false,    live::clip_chars(session, id_chars)};
}

live::LiveEvent transcript_event(std::string_view session, live::SessionState state, std::string detail,
                                 std::optional<live::SessionCue> cue) {
  live::LiveEvent event;
  event.id = live::clip_chars(session, id_chars);
  event.agent = "cursor";
  event.detail = std::move(detail);
  event.cue = std::move(cue);
  event.state = state;
  return event;
}

LineEvents transcript_line(std::string_view session, std::string_view line) {
  LineEvents out;
  if (text::is_blank(line)) return out;
  const auto parsed = json_text::parse(line);
  if (!parsed || !parsed->is_object()) return out;
  const Json& value = *parsed;
  // Tested before the role, so a "turn_ended" line is never read as a prompt or a message.
  if (const Json* type = member(value, "type"); type && type->is_string() && *type == "turn_ended") {
    const std::string status = text_of(value, "status");
    for (const auto& end : turn_ends) {
      // Statuses match exactly. With an unknown one such as "paused", no row fits: there is no
      // event and ends_turn stays false, so the turn is not reported as over.
      if (status == end.status) {
        out.events.push_back(transcript_event(session, end.state, "", std::nullopt));
        out.ends_turn = true;
      }
    }
    return out;
  }
  // A user line returns here, so tool uses in its content are not read.
  if (text_of(value, "role") == "user") {
    auto event = transcript_event(session, SessionState::thinking, "", std::nullopt);
    event.new_prompt = true;
    out.events.push_back(std::move(event));
    return out;
  }
  if (const Json* message = member(value, "message"); message && message->is_object()) {
    if (const Json* content = member(*message, "content"); content && content->is_array()) {
      tool_uses(session, *content, out.events);
    }
  }
  return out;
}

}  // namespace tamboa::cursor_transcript
