/*
 * Builds Claude hook replies from fixed inputs and compares their compact JSON text with the exact
 * string expected. Plan verdicts are checked in both the PreToolUse and the PermissionRequest
 * shape, answers to questions are checked as merged into the tool input, and permission verdicts
 * are checked on their own. Keys come out in alphabetical order, so the expected strings are
 * written that way and not in the order of the input.
 */
#include "adapters/claude/decision.hpp"
#include "tests/support/json_fixture.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamboa::decision {
namespace {

using test_json::payload;

std::string compact(const Json& value) { return json_text::compact(value); }

// One row drives both builders, so a plan verdict cannot drift apart between the two hook shapes.
struct PlanRow {
  const char* name;
  bool allow;
  const char* tool_input;
  std::string reason;
  std::string pre_tool_use;
  std::string permission_request;
};

// The reason is pasted in without JSON escaping, so the expected text given here may not hold
// quotes, backslashes or line breaks.
std::string pt_deny(const std::string& r) {
  return R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":")" +
         r + R"("}})";
}
std::string pr_deny(const std::string& r) {
  return R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":")" + r +
         R"("},"hookEventName":"PermissionRequest"}})";
}

TEST(ClaudeDecision, PlanAllowAndDenyInBothShapes) {
  const std::string long_reason(5000, 'x');
  // 4096 characters of two bytes each must not be cut by byte.
  std::string wide;
  // Each letter is two bytes of UTF-8, so a cut at 4096 bytes would keep only 2048 of them and
  // fail against wide_cut.
  for (int i = 0; i < 5000; ++i) wide += "\xC3\xA9";
  std::string wide_cut;
  for (int i = 0; i < 4096; ++i) wide_cut += "\xC3\xA9";
  // An allowed plan drops the reason and hands the input back; an input that is not an object
  // becomes an empty one. For a denial the reason is trimmed first, so text made only of blanks
  // falls back to the same default wording as an empty one.
  const std::vector<PlanRow> rows = {
      {"allow passes the input on", true, R"({"plan":"p","b":1})", "ignored",
       R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow","updatedInput":{"b":1,"plan":"p"}}})",
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedInput":{"b":1,"plan":"p"}},"hookEventName":"PermissionRequest"}})"},
      {"allow with a non-object input", true, R"(["x"])", "",
       R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow","updatedInput":{}}})",
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedInput":{}},"hookEventName":"PermissionRequest"}})"},
      {"deny reason trimmed", false, "{}", "  more tests\n", pt_deny("more tests"),
       pr_deny("more tests")},
      {"blank reason", false, "{}", " \t\n ", pt_deny("Keep planning."), pr_deny("Keep planning.")},
      {"empty reason", false, "{}", "", pt_deny("Keep planning."), pr_deny("Keep planning.")},
      {"long reason cut to 4096", false, "{}", long_reason, pt_deny(std::string(4096, 'x')),
       pr_deny(std::string(4096, 'x'))},
      {"cut by characters", false, "{}", wide, pt_deny(wide_cut), pr_deny(wide_cut)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Json input = payload(row.tool_input);
    EXPECT_EQ(compact(pre_tool_use_reply(row.allow, input, row.reason)), row.pre_tool_use);
    EXPECT_EQ(compact(permission_request_decision_reply(row.allow, input, row.reason)),
              row.permission_request);
  }
}

TEST(ClaudeDecision, AnswersMergeIntoTheToolInput) {
  struct Row {
    const char* name;
    const char* tool_input;
    std::vector<QuestionAnswer> pairs;
    const char* updated_input;
  };
  // An answers value that is not an object is thrown away, whereas an object keeps its old
  // entries: Old? stays x while Q? changes from before to A. Pairs apply in order, so 2 replaces 1
  // for the repeated question.
  const std::vector<Row> rows = {
      {"answers text replaced", R"({"answers":"old","q":1})", {{"Q?", "A"}},
       R"({"answers":{"Q?":"A"},"q":1})"},
      {"answers object kept and extended", R"({"answers":{"Old?":"x","Q?":"before"}})",
       {{"Q?", "A"}, {"New?", "B"}}, R"({"answers":{"New?":"B","Old?":"x","Q?":"A"}})"},
      {"repeated question keeps the later answer", "{}", {{"Q?", "1"}, {"Q?", "2"}},
       R"({"answers":{"Q?":"2"}})"},
      {"input not an object", "3", {{"Q?", "A"}}, R"({"answers":{"Q?":"A"}})"},
      {"no pairs", "{}", {}, R"({"answers":{}})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(compact(answers_input(payload(row.tool_input), row.pairs)),
              std::string(R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow","updatedInput":)") +
                  row.updated_input + "}}");
  }
  // answer_reply has to stay the one-pair case of answers_input.
  EXPECT_EQ(compact(answer_reply(payload("{}"), "Q?", "A")),
            compact(answers_input(payload("{}"), std::vector<QuestionAnswer>{{"Q?", "A"}})));
}

TEST(ClaudeDecision, QuestionAnswersPairInOrder) {
  struct Row {
    const char* name;
    const char* tool_input;
    std::vector<std::string> answers;
    const char* answers_map;
  };
  // Blank, bare and numeric questions do not use up an answer: a goes to First? after trimming, b
  // to Second?, and c finds no question left.
  constexpr const char* two_questions =
      R"({"questions":[{"question":" First? "},{"question":"  "},"bare",{"question":7},{"question":"Second?"}]})";
  const std::vector<Row> rows = {
      {"surplus answers dropped", two_questions, {"a", "b", "c"},
       R"({"First?":"a","Second?":"b"})"},
      {"surplus questions dropped", two_questions, {"a"}, R"({"First?":"a"})"},
      {"one question, no answers", R"({"questions":[{"question":"Q?"}]})", {}, "{}"},
      {"questions not an array", R"({"questions":{"question":"Q?"}})", {"a"}, "{}"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Json input = payload(row.tool_input);
    const Json reply = question_answers(input, row.answers);
    Json expected_input = input;
    // Adding answers to a copy of the input also checks that questions itself is passed on
    // unchanged.
    expected_input["answers"] = payload(row.answers_map);
    EXPECT_EQ(compact(reply),
              std::string(R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow","updatedInput":)") +
                  compact(expected_input) + "}}");
  }
}

TEST(ClaudeDecision, PermissionRequestVerdicts) {
  const std::string allow =
      R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})";
  EXPECT_EQ(compact(permission_request_reply(Verdict::allow())), allow);
  // An empty list of rules gives the same text as a plain allow, with no updatedPermissions key at
  // all.
  EXPECT_EQ(compact(permission_request_reply(Verdict::allow_with({}))), allow);
  EXPECT_EQ(
      compact(permission_request_reply(Verdict::allow_with({payload(R"({"type":"addRules"})")}))),
      R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedPermissions":[{"type":"addRules"}]},"hookEventName":"PermissionRequest"}})");
  EXPECT_EQ(
      compact(permission_request_reply(Verdict::deny("not \"now\""))),
      R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"not \"now\""},"hookEventName":"PermissionRequest"}})");
}

}  // namespace
}  // namespace tamboa::decision
