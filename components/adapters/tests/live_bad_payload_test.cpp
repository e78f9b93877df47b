/*
 * Feeds broken, mistyped, oversized and very deep payloads to the live-event helpers and checks
 * that they answer neutrally without throwing. bad_payloads builds the inputs once, and the main
 * test runs each of them under each agent name through build_live_event, the two decision checks
 * and the field readers. A second test pins down what a JSON array gives.
 */
#include "adapters/live/live_event.hpp"
#include "adapters/live/payload_fields.hpp"
#include "adapters/live/payload_texts.hpp"
#include "adapters/live/waits_for_decision.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamboa::live {
namespace {

using json_text::Json;

// Whatever a hook sends, building its event and deciding whether it waits
// give the neutral answers and never throw.
std::vector<Json> bad_payloads() {
  std::vector<Json> out;
  const std::string huge(1 << 20, 'x');  // two of them: the bridge's 2 MiB body limit
  const std::string texts[] = {
      "",
      "{",
      "[1,2",
      "{\"cwd\":}",
      "null",
      "true",
      "42",
      "\"PermissionRequest\"",
      "[\"PermissionRequest\"]",
      "{\"hook_event_name\":\"Permission\xffRequest\",\"cwd\":\"/w/\xfe\xff\"}",
      "{\"hook_event_name\":null,\"tool_name\":[],\"cwd\":{},\"session_id\":1.5,"
      "\"tool_input\":[\"x\"],\"toolCall\":\"Bash\",\"requested_schema\":[]}",
      std::string(500000, '[') + std::string(500000, ']'),
      "{\"prompt\":\"" + huge + "\",\"cwd\":\"/" + huge + "\"}",
  };
  // Text that does not parse becomes a null payload, so it still reaches the helpers instead of
  // dropping out of the test.
  for (const std::string& text : texts) out.push_back(json_text::parse(text).value_or(Json()));
  // Values built in code can carry bytes a parser would refuse.
  out.push_back(Json{{"hook_event_name", "PreToolUse\xc3"},
                     {"tool_name", "Bash\xff"},
                     {"cwd", "/w/\xe2\x82"},
                     {"tool_input", {{"command", "ls \xc0\xaf"}, {"file_path", "\xff:/x"}}}});
  // Built in place: copying a value this deep would itself overflow.
  Json& deep = out.emplace_back(Json{{"hook_event_name", "Elicitation"}});
  Json* at = &(deep["requested_schema"] = Json{{"type", "object"}});
  // Each turn hangs one more properties/p level under the last, 100,000 in all. deep is the last
  // element added, so the vector does not grow again and at keeps pointing into a live value.
  for (int i = 0; i < 100000; ++i) at = &((*at)["properties"]["p"] = Json{{"type", "object"}});
  return out;
}

TEST(LiveBadPayload, NeutralResultsNeverThrow) {
  const char* agents[] = {"claude", "grok", "antigravity", "codex", "vscode", "custom", "opencode", "x\xff"};
  // The loop variable must stay a reference, since a by-value one would copy the deep schema.
  for (const Json& p : bad_payloads()) {
    for (const char* agent : agents) {
      // A character takes at most 4 bytes in UTF-8, so 60 characters give the 240-byte bound on
      // detail. A text equal to its own repaired form was already valid UTF-8. The agent name is
      // returned unchanged, even the one with a stray byte.
      EXPECT_NO_THROW({
        const LiveEvent e = build_live_event(agent, p, SessionState::running, true);
        EXPECT_EQ(state_word(e.state), "running");
        EXPECT_EQ(e.agent, agent);
        EXPECT_FALSE(e.id.empty());
        EXPECT_LE(e.detail.size(), 60u * 4);
        EXPECT_LE(text::char_count(e.prompt.value_or("")), 120u);
        EXPECT_EQ(text::valid_utf8(e.detail), e.detail);
        EXPECT_EQ(text::valid_utf8(e.project), e.project);
      });
      // An event name of PermissionRequest with a stray byte in the middle must not count as a
      // permission request. The field readers are called only to show that they do not throw, so
      // their results are dropped.
      EXPECT_NO_THROW({
        EXPECT_FALSE(waits_for_decision(agent, p)) << agent;
        EXPECT_FALSE(is_permission_request(agent, p)) << agent;
        payload_log_fields(p);
        file_base_name(p);
        plan_title(p);
        question_text(p, 80);
        edit_line_counts(tool_input(p));
        result_state(p);
      });
    }
  }
}

TEST(LiveBadPayload, NonObjectPayloadHasNoFields) {
  const Json array = *json_text::parse(R"(["PermissionRequest",{"session_id":"s"}])");
  // The session_id sits inside an array element, where it is not looked for, so the id falls back
  // to the agent name.
  const LiveEvent e = build_live_event("claude", array, SessionState::thinking, true);
  EXPECT_EQ(e.id, "claude");
  EXPECT_EQ(e.project, "");
  EXPECT_EQ(e.detail, "");
  EXPECT_FALSE(e.prompt.has_value());
  EXPECT_FALSE(e.model.has_value());
}

}  // namespace
}  // namespace tamboa::live
