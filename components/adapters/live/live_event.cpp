/*
 * Builds the normalised event for one hook payload. The payload readers supply the id, project,
 * prompt and model, while small tables decide which tool input field describes the event and which
 * surface it came from. The agent key matters beyond labelling: it switches on the surface lookup
 * and picks the agent files that can name a model. Counters, cue and background keep their
 * defaults here.
 */
#include "adapters/live/live_event.hpp"

#include "adapters/live/agent_model_files.hpp"
#include "adapters/live/payload_fields.hpp"
#include "platform/text.hpp"

#include <span>

namespace tamboa::live {
namespace {

enum class DetailRow : std::uint8_t { file, pattern, command };

// Which rows of the tool input may describe the event, tried in order. The
// pattern only makes sense for a read.
constexpr DetailRow reading_rows[] = {DetailRow::file, DetailRow::pattern, DetailRow::command};
constexpr DetailRow running_rows[] = {DetailRow::command, DetailRow::file};
constexpr DetailRow other_rows[] = {DetailRow::file, DetailRow::command};

struct DetailOrder {
  SessionState state;
  std::span<const DetailRow> rows;
};
// A state that is not listed here uses other_rows, so a new state needs an entry only if its order
// differs.
constexpr DetailOrder detail_orders[] = {{SessionState::reading, reading_rows},
                                         {SessionState::running, running_rows}};

std::string detail_row(DetailRow row, const json_text::Json& input) {
  switch (row) {
    case DetailRow::file: return file_text(input);
    case DetailRow::pattern: return pattern_text(input);
    case DetailRow::command: return command_text(input);
  }
  return {};
}

std::string detail_line(SessionState state, const json_text::Json& payload) {
  // Without an input object this is the payload itself, so a command or path on the top level can
  // still describe the event.
  const json_text::Json& input = tool_input(payload);
  std::span<const DetailRow> rows = other_rows;
  for (const DetailOrder& order : detail_orders) {
    if (order.state == state) rows = order.rows;
  }
  // The first row with text wins. With both a command and a file in the input, a running event
  // shows the command and a reading event shows the file.
  for (const DetailRow row : rows) {
    std::string detail = detail_row(row, input);
    if (!detail.empty()) return detail;
  }
  return {};
}

struct SurfaceMark {
  std::string_view needle;
  std::string_view surface;
};
// The plain "antigravity" must stay last: it is contained in the other two needles and would match
// their paths first.
constexpr SurfaceMark surface_marks[] = {
    {"antigravity-ide", "ide"}, {"antigravity-cli", "cli"}, {"antigravity", "app"}};

std::string antigravity_surface(const json_text::Json& payload) {
  const std::string texts[] = {text::ascii_lower(transcript_path(payload).value_or("")),
                               text::ascii_lower(artifact_folder(payload).value_or(""))};
  // Marks form the outer loop so that a specific needle in either text beats the general one. A
  // transcript path with "antigravity" and an artifact folder with "antigravity-cli" give "cli",
  // not "app".
  for (const SurfaceMark& mark : surface_marks) {
    for (const std::string& t : texts) {
      if (t.find(mark.needle) != std::string::npos) return std::string(mark.surface);
    }
  }
  return {};
}

std::optional<std::string> agent_files_model(std::string_view agent_key,
                                             const json_text::Json& payload) {
  if (agent_key == "grok") {
    const auto folder = grok_folder();
    return folder ? grok_config_model(*folder) : std::nullopt;
  }
  if (agent_key == "antigravity") return antigravity_summary_model(payload);
  return std::nullopt;
}

}  // namespace

LiveEvent build_live_event(std::string_view agent_key, const json_text::Json& payload,
                           SessionState state, bool take_prompt) {
  LiveEvent event;
  event.id = session_key(agent_key, payload);
  event.agent = std::string(agent_key);
  event.project = project(payload);
  event.detail = detail_line(state, payload);
  if (agent_key == "antigravity") event.surface = antigravity_surface(payload);
  if (take_prompt) {
    // A blank prompt leaves the field unset, yet new_prompt below is still true: the flag follows
    // the request to take a prompt, not the text found.
    std::string prompt = prompt_text(payload);
    if (!prompt.empty()) event.prompt = std::move(prompt);
  }
  event.model = model_name(payload);
  // The payload's own model has priority; the agent's files are consulted only when it names none.
  if (!event.model) event.model = agent_files_model(agent_key, payload);
  event.state = state;
  event.new_prompt = take_prompt;
  return event;
}

}  // namespace tamboa::live
