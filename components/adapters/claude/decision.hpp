#pragma once
// Claude Code's answers to its PermissionRequest and PreToolUse hooks:
// permission decisions, plan approvals and AskUserQuestion answers.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Holds JSON values, so the whole type is needed here.
#include <nlohmann/json.hpp>

#include "platform/json_text.hpp"

namespace tamboa::decision {

using json_text::Json;

// What the user said to a permission request.
struct Verdict {
  enum class Kind : std::uint8_t { allow, allow_with_permissions, deny };
  Kind kind = Kind::allow;
  std::vector<Json> updated_permissions;  // allow_with_permissions only
  std::string message;                    // deny only

  static Verdict allow() { return {}; }
  static Verdict allow_with(std::vector<Json> permissions) {
    return {Kind::allow_with_permissions, std::move(permissions), {}};
  }
  static Verdict deny(std::string message) { return {Kind::deny, {}, std::move(message)}; }
};

using QuestionAnswer = std::pair<std::string, std::string>;

// A deny reason trimmed and cut to 4096 characters; "Keep planning." when blank.
std::string plan_reason(std::string_view reason);

// Allow passes the tool input on as the updated input; deny gives the plan reason.
Json pre_tool_use_reply(bool allow, const Json& tool_input, std::string_view reason);
Json permission_request_decision_reply(bool allow, const Json& tool_input,
                                       std::string_view reason);

// Allows the tool with the answers merged into the tool input's "answers".
Json answers_input(const Json& tool_input, std::span<const QuestionAnswer> pairs);
Json answer_reply(const Json& tool_input, std::string_view question, std::string_view answer);
// Pairs the tool input's questions with the answers in order.
Json question_answers(const Json& tool_input, std::span<const std::string> answers);

Json permission_request_reply(const Verdict& verdict);

}  // namespace tamboa::decision
