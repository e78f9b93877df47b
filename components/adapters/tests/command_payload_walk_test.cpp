/*
 * Checks how an event name and plain fields are pulled out of hook payloads of varying shape.
 * event_name is run over a table of small JSON texts and over one extremely deep document, while
 * first_field is checked for key order and missing keys. Names come back lower-cased, whereas
 * field values come back as written.
 */
#include "adapters/command/payload_walk.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace tamboa::command {
namespace {

struct EventRow {
  const char* payload;
  const char* event;
};

// An empty or non-string value does not end the search: with hook_event_name set to 7,
// agent_action_name supplies "ran". Lower-casing touches ASCII only, so the bytes C3 89 stay as
// they are.
constexpr EventRow event_rows[] = {
    {R"({"hook_event_name":"PreToolUse"})", "pretooluse"},
    {R"({"tool_input":{"hookEventName":"PreToolUse"}})", "pretooluse"},
    {R"({"hook_event_name":"","hookName":"Stop"})", "stop"},
    {R"([{"x":1},{"hookEventName":"Stop"}])", "stop"},
    // Keys are tried in list order at one level before any nested value.
    {R"({"hookName":"Late","hook_event_name":"First","a":{"hook_event_name":"Nested"}})", "first"},
    {R"({"a":{"hookName":"FromA"},"b":{"hook_event_name":"FromB"}})", "froma"},
    {R"({"hook_event_name":7,"agent_action_name":"Ran"})", "ran"},
    {R"({"hook_event_name":"\u00c9V\u00c9NEMENT"})", "\xC3\x89v\xC3\x89nement"},
    {R"({"other":"PreToolUse"})", ""},
    {R"("PreToolUse")", ""},
    {"null", ""},
};

TEST(PayloadWalk, EventNameSearchesDepthFirst) {
  for (const auto& row : event_rows) {
    SCOPED_TRACE(row.payload);
    const auto payload = json_text::parse(row.payload);
    ASSERT_TRUE(payload);
    EXPECT_EQ(event_name(*payload), row.event);
  }
}

TEST(PayloadWalk, FirstFieldKeepsTheValueUntrimmed) {
  const auto payload = json_text::parse(R"({"a":" ","b":"x"})");
  ASSERT_TRUE(payload);
  // A single space counts as a value, so "b" is not consulted.
  EXPECT_EQ(first_field(*payload, {"a", "b"}), " ");
  EXPECT_EQ(first_field(*payload, {"c"}), std::nullopt);
  EXPECT_EQ(first_field(*payload, {}), std::nullopt);
}

TEST(PayloadWalk, DeepNestingDoesNotExhaustTheStack) {
  constexpr int depth = 200000;
  json_text::Json payload = json_text::Json::array();
  json_text::Json* inner = &payload;
  for (int i = 0; i < depth; ++i) {
    inner->push_back(json_text::Json::array());
    // The pointer stays valid because the next push goes into this new array and never into its
    // parent, whose storage therefore does not move.
    inner = &inner->back();
  }
  inner->push_back(json_text::Json::object({{"hookName", "Deep"}}));
  EXPECT_EQ(event_name(payload), "deep");
}

}  // namespace
}  // namespace tamboa::command
