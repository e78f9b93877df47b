/*
 * Builds the JSON replies for the PreToolUse and PermissionRequest hooks. Each public reply ends
 * up inside "hookSpecificOutput" with its event name. Answers to questions go through
 * `answers_input`, which merges them into a copy of the tool input and allows the tool. No state
 * is kept and inputs are never modified.
 */
#include "adapters/claude/decision.hpp"

#include "platform/text.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::decision {
namespace {

constexpr std::size_t plan_reason_limit = 4096;

// Null, arrays and plain values become {}, so the updated input is always an object and setting a
// string key on it can't throw.
Json object_or_empty(const Json& value) { return value.is_object() ? value : Json::object(); }

Json hook_output(Json inner) { return Json::object({{"hookSpecificOutput", std::move(inner)}}); }

Json pre_tool_use_allow(Json updated_input) {
  return hook_output(Json::object({{"hookEventName", "PreToolUse"},
                                   {"permissionDecision", "allow"},
                                   {"updatedInput", std::move(updated_input)}}));
}

Json permission_request(Json decision) {
  return hook_output(
      Json::object({{"decision", std::move(decision)}, {"hookEventName", "PermissionRequest"}}));
}

}  // namespace

// Trimming comes before clipping, so leading blanks don't use up the limit.
std::string plan_reason(std::string_view reason) {
  const std::string_view trimmed = text::trim(reason);
  if (trimmed.empty()) return "Keep planning.";
  return std::string(text::clip_chars(trimmed, plan_reason_limit));
}

Json pre_tool_use_reply(bool allow, const Json& tool_input, std::string_view reason) {
  if (allow) return pre_tool_use_allow(object_or_empty(tool_input));
  return hook_output(Json::object({{"hookEventName", "PreToolUse"},
                                   {"permissionDecision", "deny"},
                                   {"permissionDecisionReason", plan_reason(reason)}}));
}

// Same choice as `pre_tool_use_reply`, but here the deny text goes under "message".
Json permission_request_decision_reply(bool allow, const Json& tool_input,
                                       std::string_view reason) {
  if (allow) {
    return permission_request(
        Json::object({{"behavior", "allow"}, {"updatedInput", object_or_empty(tool_input)}}));
  }
  return permission_request(Json::object({{"behavior", "deny"}, {"message", plan_reason(reason)}}));
}

// Existing answers stay unless a pair names the same question, and later pairs win: {"a":"1"} with
// (a,2) and (b,3) gives {"a":"2","b":"3"}. An "answers" value that isn't an object is replaced.
Json answers_input(const Json& tool_input, std::span<const QuestionAnswer> pairs) {
  Json updated = object_or_empty(tool_input);
  Json answers = Json::object();
  if (auto found = updated.find("answers"); found != updated.end() && found->is_object()) {
    answers = *found;
  }
  for (const auto& [question, answer] : pairs) answers[question] = answer;
  updated["answers"] = std::move(answers);
  return pre_tool_use_allow(std::move(updated));
}

Json answer_reply(const Json& tool_input, std::string_view question, std::string_view answer) {
  const QuestionAnswer pair{std::string(question), std::string(answer)};
  return answers_input(tool_input, std::span<const QuestionAnswer>(&pair, 1));
}

Json question_answers(const Json& tool_input, std::span<const std::string> answers) {
  std::vector<QuestionAnswer> pairs;
  if (tool_input.is_object()) {
    auto questions = tool_input.find("questions");
    if (questions != tool_input.end() && questions->is_array()) {
      for (const Json& item : *questions) {
        // Guards the index below; surplus questions stay unanswered.
        if (pairs.size() == answers.size()) break;
        if (!item.is_object()) continue;
        auto question = item.find("question");
        if (question == item.end() || !question->is_string()) continue;
        const std::string_view trimmed = text::trim(question->get_ref<const std::string&>());
        if (trimmed.empty()) continue;
        // The number of pairs so far picks the answer, so skipped items don't use one up:
        // questions "A", blank, "B" with answers x, y give A x and B y.
        pairs.emplace_back(std::string(trimmed), answers[pairs.size()]);
      }
    }
  }
  return answers_input(tool_input, pairs);
}

Json permission_request_reply(const Verdict& verdict) {
  switch (verdict.kind) {
    case Verdict::Kind::allow: break;
    case Verdict::Kind::allow_with_permissions:
      // An empty permission list falls back to the plain allow at the end.
      if (verdict.updated_permissions.empty()) break;
      return permission_request(Json::object(
          {{"behavior", "allow"}, {"updatedPermissions", Json(verdict.updated_permissions)}}));
    case Verdict::Kind::deny:
      return permission_request(
          Json::object({{"behavior", "deny"}, {"message", verdict.message}}));
  }
  return permission_request(Json::object({{"behavior", "allow"}}));
}

}  // namespace tamboa::decision
