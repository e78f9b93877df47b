#pragma once
// The few plain facts the command route reads out of any agent's payload:
// tool name, target, working folder, project folder and the questions of a
// question prompt. None of them fails: a missing or mistyped field gives
// the stated default.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/card_question.hpp"
#include <nlohmann/json.hpp>  // QuestionInput holds a value

#include "platform/json_text.hpp"

namespace tamboa::server {

// The payload, with a `tool_name` for agents that name the tool elsewhere
// (opencode's `action`, kilo's `permission`).
json_text::Json payload_with_tool_name(CommandAgent agent, const json_text::Json& payload);

struct ToolCommand {
  std::string tool_name = "tool";
  std::string target;  // the command or the file, possibly empty
  std::optional<std::string> working_folder;
};
ToolCommand payload_tool_command(const json_text::Json& payload);

// The first key of the list whose member is a text of at least one character.
std::optional<std::string> json_key_lookup(const json_text::Json& value, std::initializer_list<std::string_view> keys);

// The key lookup in the payload itself, then in `tool_input`, `toolInput`, `input`.
std::optional<std::string> payload_fields(const json_text::Json& payload, std::initializer_list<std::string_view> keys);

// The project folder of the request as a path key: the working folder, or
// the workspace root it lies in (else the first root).
std::string payload_cwd(const json_text::Json& payload);

struct QuestionInput {
  std::string first_question;
  std::vector<CardOption> first_options;
  std::vector<CardQuestion> questions;  // every question when two or more, else empty
  json_text::Json tool_input;
};
std::optional<QuestionInput> payload_questions(const json_text::Json& payload);

// The version the payload reports ("cli_version", "agent_version",
// "client_version"), or "unknown".
std::string client_version(const json_text::Json& payload);

}  // namespace tamboa::server
