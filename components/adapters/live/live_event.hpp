#pragma once
// One hook event, normalised for every agent. The builder fills what the
// payload says; the event handlers then set the counters and flags.
#include "platform/json_text.hpp"
#include "adapters/live/session_background.hpp"
#include "adapters/live/session_cue.hpp"
#include "adapters/live/session_state.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::live {

struct LiveEvent {
  std::string id;
  std::string agent;
  std::string project;
  std::string detail;
  std::string surface;  // "ide", "cli", "app" or empty
  std::optional<std::string> prompt;
  std::optional<std::string> model;
  std::optional<SessionCue> cue;
  std::optional<SessionBackground> background;
  SessionState state = SessionState::thinking;
  std::int32_t helpers = 0;
  std::int32_t tasks_done = 0;
  std::int32_t tasks_total = 0;
  std::int32_t files = 0;
  std::int32_t commands = 0;
  bool keep_state = false;
  bool new_prompt = false;
  bool replace_background = false;
  bool keep_question = false;
  bool stop_if_active = false;
  bool handback = false;

  bool operator==(const LiveEvent&) const = default;
};

// The prompt is read only when `take_prompt` is set. Never fails; reads the agent's own
// files only for a Grok or Antigravity payload that names no model.
LiveEvent build_live_event(std::string_view agent_key, const json_text::Json& payload,
                           SessionState state, bool take_prompt);

}  // namespace tamboa::live
