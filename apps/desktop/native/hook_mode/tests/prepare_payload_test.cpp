/*
 * Checks how a hook's JSON payload is made ready before the run goes on. One table drives the call
 * with an agent, an event hint, a source and ancestor names, then compares three results: the
 * payload, which is edited in place, an early outcome that ends the run, and the session id. A
 * second test walks the shared list of event name aliases, so an alias added there is covered
 * without a change here.
 */
#include "desktop/native/hook_mode/prepare_payload.hpp"

#include "adapters/live/payload_fields.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tamboa::hook_mode {
namespace {

using nlohmann::json;

// The rows pin single rules and their order. Where a payload fits both the Cursor and the Grok
// tests, the Cursor outcome wins. A hint is written as hook_event_name, so at claude it does not
// set off the test for hookEventName.
TEST(PreparePayload, FollowsTheStepsInOrder) {
  struct Case {
    const char* name;
    CommandAgent agent;
    // The hint is trimmed, then used if it has no inner blank and is not too long: " Stop "
    // becomes Stop, while "Pre Tool" and a text of 41 characters leave the payload alone. The
    // source goes in for the custom agent when the payload has no source key; a source of null
    // counts as present and stays.
    std::optional<std::string> hint, source;
    // Names match whole, but case and a final .exe do not count: "cursor" and "Cursor.exe" match,
    // "cursor-helper" and "Cursor.app" do not.
    std::vector<std::string> ancestors;
    std::string payload;
    const char* want_payload;  // null: unchanged
    std::optional<live::Outcome> early;
    // The first usable id, trimmed, or empty: a blank session_id gives way to the sessionId " abc
    // ", read as abc. 128 characters are still accepted; with 129 the next key, here sessionID, is
    // tried.
    std::string session;
  };
  const Case cases[] = {
      {"hint adds the event", CommandAgent::codex, "PreToolUse", {}, {}, R"({"session_id":"s"})",
       R"({"hook_event_name":"PreToolUse","session_id":"s"})", {}, "s"},
      {"hint makes an object of null", CommandAgent::codex, " Stop ", {}, {}, "null", R"({"hook_event_name":"Stop"})", {}, ""},
      {"existing event kept", CommandAgent::codex, "PreToolUse", {}, {}, R"({"hookEventName":"Stop"})", nullptr, {}, ""},
      {"blank event replaced", CommandAgent::codex, "PreToolUse", {}, {}, R"({"hook_event_name":"  "})",
       R"({"hook_event_name":"PreToolUse"})", {}, ""},
      {"hint with a blank ignored", CommandAgent::codex, "Pre Tool", {}, {}, R"({})", nullptr, {}, ""},
      {"hint too long ignored", CommandAgent::codex, std::string(41, 'a'), {}, {}, R"({})", nullptr, {}, ""},
      {"array left alone", CommandAgent::codex, "Stop", {}, {}, "[1]", nullptr, {}, ""},
      {"cursor version at claude", CommandAgent::claude, {}, {}, {}, R"({"cursorVersion":null})", nullptr,
       live::Outcome::ignored_cursor_compat, ""},
      {"cursor version at codex", CommandAgent::codex, {}, {}, {}, R"({"cursorVersion":null})", nullptr, {}, ""},
      {"cursor ancestor", CommandAgent::claude, {}, {}, {"node", "Cursor.exe"}, R"({})", nullptr, live::Outcome::ignored_cursor_compat, ""},
      {"grok user agent at cursor", CommandAgent::cursor, {}, {}, {}, R"({"userAgent":"Grok/1.0"})", nullptr,
       live::Outcome::ignored_grok_compat, ""},
      {"lower-case grok goes on", CommandAgent::cursor, {}, {}, {}, R"({"userAgent":"grok/1.0"})", nullptr, {}, ""},
      {"present userAgent decides", CommandAgent::claude, {}, {}, {}, R"({"userAgent":5,"user_agent":"Grok/1"})",
       nullptr, {}, ""},
      {"user_agent when userAgent is absent", CommandAgent::claude, {}, {}, {}, R"({"user_agent":"Grok/1"})", nullptr,
       live::Outcome::ignored_grok_compat, ""},
      {"grok camel-case event at claude", CommandAgent::claude, {}, {}, {}, R"({"hookEventName":"PreToolUse"})",
       nullptr, live::Outcome::ignored_grok_compat, ""},
      {"cursor test comes before the grok tests", CommandAgent::claude, {}, {}, {},
       R"({"cursor_version":"1","hookEventName":"Stop","userAgent":"Grok/1"})", nullptr, live::Outcome::ignored_cursor_compat, ""},
      {"cursor ancestor comes before the grok tests", CommandAgent::claude, {}, {}, {"cursor"},
       R"({"hookEventName":"Stop"})", nullptr, live::Outcome::ignored_cursor_compat, ""},
      {"cursor ancestor only counts at claude", CommandAgent::cursor, {}, {}, {"cursor"}, R"({})", nullptr, {}, ""},
      {"ancestor names match whole", CommandAgent::claude, {}, {}, {"cursor-helper", "Cursor.app"}, R"({})",
       nullptr, {}, ""},
      {"camel-case event only counts at claude", CommandAgent::cursor, {}, {}, {}, R"({"hookEventName":"Stop"})",
       nullptr, {}, ""},
      {"hint does not make a camel-case event", CommandAgent::claude, "Stop", {}, {}, R"({})",
       R"({"hook_event_name":"Stop"})", {}, ""},
      {"grok user agent at codex goes on", CommandAgent::codex, {}, {}, {}, R"({"userAgent":"Grok/1"})", nullptr,
       {}, ""},
      {"early end adds no source", CommandAgent::claude, {}, "ci", {"cursor"}, R"({})", nullptr,
       live::Outcome::ignored_cursor_compat, ""},
      {"source only for custom", CommandAgent::codex, {}, "ci", {}, R"({})", nullptr, {}, ""},
      {"custom source added", CommandAgent::custom, {}, "ci", {}, R"({"a":1})", R"({"a":1,"source":"ci"})", {}, ""},
      {"custom source kept", CommandAgent::custom, {}, "ci", {}, R"({"source":null})", nullptr, {}, ""},
      {"session id rules", CommandAgent::codex, {}, {}, {}, R"({"session_id":"  ","sessionId":" abc "})", nullptr, {},
       "abc"},
      {"session id with a line break", CommandAgent::codex, {}, {}, {}, R"({"sessionID":"x\ny"})", nullptr, {}, ""},
      {"session id of 129 characters", CommandAgent::codex, {}, {}, {},
       R"({"session_id":")" + std::string(129, 's') + R"(","sessionID":"t"})", nullptr, {}, "t"},
      {"session id of 128 characters", CommandAgent::codex, {}, {}, {},
       R"({"session_id":")" + std::string(128, 's') + R"("})", nullptr, {}, std::string(128, 's')},
  };
  for (const auto& c : cases) {
    auto payload = json::parse(c.payload);
    const auto got = prepare_payload(payload, c.agent, c.hint, c.source, c.ancestors);
    // Both sides are compared as parsed JSON, so spacing and key order in the table's texts do not
    // matter.
    EXPECT_EQ(payload, json::parse(c.want_payload ? std::string(c.want_payload) : c.payload)) << c.name;
    EXPECT_EQ(got.early_outcome, c.early) << c.name;
    EXPECT_EQ(got.session_id, c.session) << c.name;
  }
}

TEST(PreparePayload, AnEventUnderAnyAliasKeepsTheHintOut) {
  for (const std::string_view alias : live::keys::event_name) {
    const json given = {{std::string(alias), "Stop"}};
    // The call edits its argument, so a copy goes in and the original stays as the reference.
    json payload = given;
    prepare_payload(payload, CommandAgent::codex, "PreToolUse", {}, {});
    EXPECT_EQ(payload, given) << alias;
  }
}

}  // namespace
}  // namespace tamboa::hook_mode
