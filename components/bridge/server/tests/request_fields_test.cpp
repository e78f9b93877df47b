/*
 * Covers the helpers that pull facts out of a request's JSON, where the same fact may sit under
 * different field names. Literal payloads show which alternative fields are accepted, which one
 * wins, how text is trimmed, and what comes back when the input is missing or has the wrong shape.
 */
#include "bridge/server/request_fields.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tamboa::server {
namespace {

using Json = json_text::Json;

TEST(RequestFields, ToolNameFromOtherFields) {
  const Json opencode = Json::parse(R"({"action":"  bash  "})");
  // With no tool name present, action supplies it after trimming: "  bash  " becomes "bash".
  EXPECT_EQ(payload_with_tool_name(CommandAgent::opencode, opencode)["tool_name"], "bash");
  const Json own = Json::parse(R"({"action":"bash","toolName":"Edit"})");
  // A payload that already names its tool under toolName comes back unchanged, so action does not
  // override it.
  EXPECT_EQ(payload_with_tool_name(CommandAgent::opencode, own), own);
  // The same payload gains nothing for codex: which field may stand in depends on the agent.
  EXPECT_FALSE(payload_with_tool_name(CommandAgent::codex, opencode).contains("tool_name"));
  EXPECT_EQ(payload_with_tool_name(CommandAgent::kilo, Json::parse(R"({"permission":"edit"})"))["tool_name"], "edit");
}

TEST(RequestFields, ToolCommandFacts) {
  const auto facts = payload_tool_command(Json::parse(R"({"tool_input":{"command":"ls -la"},"cwd":"/w"})"));
  // "tool" is the fallback when the payload carries no name.
  EXPECT_EQ(facts.tool_name, "tool");
  EXPECT_EQ(facts.target, "ls -la");
  EXPECT_EQ(facts.working_folder, "/w");
  const auto named = payload_tool_command(Json::parse(R"({"tool_name":"Edit","input":{"file_path":"a.txt"}})"));
  EXPECT_EQ(named.tool_name, "Edit");
  EXPECT_EQ(named.target, "a.txt");
  // A missing folder is nullopt here, while payload_cwd reports an empty string when it finds
  // none.
  EXPECT_EQ(named.working_folder, std::nullopt);
}

TEST(RequestFields, ProjectFolderPrefersTheRootItLiesIn) {
  // The trimmed "/a/b" lies in "/a", so that root wins although "/x" is listed first.
  EXPECT_EQ(payload_cwd(Json::parse(R"({"cwd":" /a/b ","workspace_roots":["/x","/a"]})")), "/a");
  // "/q" lies in neither root, so the first root is used rather than the cwd itself.
  EXPECT_EQ(payload_cwd(Json::parse(R"({"cwd":"/q","workspace_roots":["/x","/a"]})")), "/x");
  // The number and the empty string are passed over, which leaves "/y" as the first usable root.
  EXPECT_EQ(payload_cwd(Json::parse(R"({"cwd":"/q","workspaceRoots":[5,"","/y"]})")), "/y");
  EXPECT_EQ(payload_cwd(Json::parse(R"({"cwd":"/q"})")), "/q");
  EXPECT_EQ(payload_cwd(Json::parse(R"([1])")), "");
}

TEST(RequestFields, Questions) {
  Json options = Json::array();
  for (int i = 0; i < 12; ++i) options.push_back({{"label", "o" + std::to_string(i)}});
  options.push_back({{"label", "  "}});
  const Json one = {{"tool_input", {{"questions", {{{"question", " Pick? "}, {"options", options}}, {{"x", 1}}}}}}};
  const auto q = payload_questions(one);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->first_question, "Pick?");
  // Twelve labelled options and a blank one go in and nine come out: the list is capped.
  EXPECT_EQ(q->first_options.size(), 9u);
  // The second entry has no question text and is dropped. A single remaining question is reported
  // through the first_ fields alone, and questions stays empty.
  EXPECT_TRUE(q->questions.empty());
  const Json two = Json::parse(R"({"toolArgs":{"questions":[{"question":"A"},{"question":"B","options":[{"label":"y","description":" d "}]}]}})");
  const auto both = payload_questions(two);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->questions.size(), 2u);
  EXPECT_EQ(both->questions[1].options[0].description, "d");
  EXPECT_FALSE(payload_questions(Json::parse(R"({"tool_input":{"questions":[{"question":" "}]}})")));
  EXPECT_FALSE(payload_questions(Json::parse(R"({"tool_input":"x"})")));
}

TEST(RequestFields, ClientVersion) {
  // "1 2" is rejected for its space, so the next field is tried.
  EXPECT_EQ(client_version(Json::parse(R"({"cli_version":"1 2","agent_version":"2.0.1-beta_3"})")), "2.0.1-beta_3");
  // Thirty-three characters are too many, and the value is refused, not shortened.
  EXPECT_EQ(client_version(Json::parse(R"({"cli_version":")" + std::string(33, '1') + R"("})")), "unknown");
  EXPECT_EQ(client_version(Json::parse("[]")), "unknown");
}

}  // namespace
}  // namespace tamboa::server
