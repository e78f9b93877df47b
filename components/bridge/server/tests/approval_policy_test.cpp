#include "bridge/server/approval_policy.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_home.hpp"

namespace tamboa::server {
namespace {

constexpr const char* project = "/home/me/app";

TEST(ApprovalPolicy, DefaultsAskAndGuardDeletesOutsideTheProject) {
  const ApprovalPolicy policy;
  EXPECT_TRUE(guard_hit(policy, "Bash", "rm -rf /etc/x", project));
  EXPECT_FALSE(guard_hit(policy, "Bash", "rm -rf build", project));
  EXPECT_FALSE(guard_hit(policy, "Bash", "npm install left-pad", project));  // install is off
  for (const char* agent : {"codex", "claude", "grok", "kiro", "whatever"}) {
    EXPECT_FALSE(approval_allows(policy, agent, "Read", "src/a.txt", project)) << agent;
  }
}

TEST(ApprovalPolicy, AgentsFindTheirSlotOrTheirOwnMode) {
  ApprovalSettings settings;
  settings.mode = "ask";
  settings.agent_modes = {"ask", "full", "ask", "ask", "smart"};
  settings.agent_mode_map = {{"grok", "full"}, {"kilo", "smart"}, {"kilocode", "full"}};
  const auto policy = policy_from_settings(settings);
  const std::pair<const char*, bool> rows[] = {
      {" CODEX ", true},          // slot 1, any case, blanks around
      {"github-copilot", false},  // slot 4 is smart: a network call is not allowed
      {"grok-build", true},       // its own entry
      {"kiro", false},            // the default mode
      {"kilo", true},             // kilocode came later in key order and wins
  };
  for (const auto& [agent, allowed] : rows) {
    EXPECT_EQ(approval_allows(policy, agent, "Bash", "curl https://example.com", project), allowed) << agent;
  }
  EXPECT_TRUE(approval_allows(policy, "github-copilot", "Read", "src/a.txt", project));
}

TEST(ApprovalPolicy, SmartAndFullModes) {
  ApprovalSettings settings;
  settings.mode = "smart";
  auto smart = policy_from_settings(settings);
  EXPECT_TRUE(approval_allows(smart, "codex", "Edit", "/home/me/app/src/a.txt", project));
  EXPECT_FALSE(approval_allows(smart, "codex", "Edit", "/etc/hosts", project));
  settings.mode = "full";
  auto full = policy_from_settings(settings);
  EXPECT_TRUE(approval_allows(full, "codex", "Bash", "curl https://example.com", project));
  EXPECT_FALSE(approval_allows(full, "codex", "AskUserQuestion", "", project));
  EXPECT_FALSE(approval_allows(full, "codex", "ExitPlanMode", "", project));
  settings.safety = {true, true, true, false, true};  // network guard on
  full = policy_from_settings(settings);
  EXPECT_FALSE(approval_allows(full, "codex", "Bash", "curl https://example.com", project));
  EXPECT_TRUE(guard_hit(full, "Bash", "curl https://example.com", project));
}

class AlwaysRules : public testing::TempHome {
 protected:
  void rules(const std::string& json) {
    std::filesystem::create_directories(config);
    testing::write_bytes(config / "always-allowed.json", json);
  }
  std::optional<std::string_view> match(std::string_view target, std::string_view folder = "") {
    return always_rule_match(config.string(), "codex", target, folder);
  }
};

TEST_F(AlwaysRules, ExactAndFolderRules) {
  rules(R"([{"agent":"Codex","pattern":"npm test"},["codex","*","C:\\Work"],{"agent":"gemini","pattern":"ls"}])");
  EXPECT_EQ(match("npm test?"), "always-rule");
  EXPECT_EQ(match("npm test\x01"), "always-rule");
  EXPECT_EQ(match("NPM test"), std::nullopt);
  EXPECT_EQ(match("ls"), std::nullopt);  // another agent's rule
  EXPECT_EQ(match("anything", "c:/work"), "always-rule-folder");
  EXPECT_EQ(match("anything", "C:\\Work\\app"), "always-rule-folder");
  EXPECT_EQ(match("anything", "C:\\Workshop"), std::nullopt);
  EXPECT_EQ(match("*"), std::nullopt);
  EXPECT_EQ(always_rule_match(config.string(), "  ", "npm test", ""), std::nullopt);
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Each command with the pattern the settings writer stores for it (at most
// 80 characters and 80 bytes, whole characters): the rule saved from the
// card must match the next request with the same command.
TEST_F(AlwaysRules, LongCommandsMatchThePatternTheSettingsStore) {
  const std::pair<std::string, std::string> rows[] = {
      {repeat("ж", 60), repeat("ж", 40)},                                 // 2 bytes each
      {"  " + repeat("日", 30), repeat("日", 26)},                         // the blanks count, then go
      {repeat("a", 79) + "ж", repeat("a", 79)},                           // the 81st byte is not taken
      {"echo " + repeat("é", 50) + " done", "echo " + repeat("é", 37)},  // 42 characters, 79 bytes
      {"ls \xFF", "ls \xEF\xBF\xBD"},                                     // a broken byte as U+FFFD
  };
  for (const auto& [command, stored] : rows) {
    rules(R"([{"agent":"codex","pattern":")" + stored + R"("}])");
    EXPECT_EQ(match(command), "always-rule") << command;
  }
}

TEST_F(AlwaysRules, ALongNonAsciiCommandMeetsItsStoredRule) {
  std::string cyrillic;
  for (int i = 0; i < 50; ++i) cyrillic += "\u0436";  // 2 bytes each
  std::string stored = "Run ";
  for (int i = 0; i < 38; ++i) stored += "\u0436";  // what settings keep: 80 bytes
  rules(R"([{"agent":"codex","pattern":")" + stored + R"("}])");
  EXPECT_EQ(match("Run " + cyrillic + "?"), "always-rule");
  EXPECT_EQ(match("Run " + cyrillic.substr(0, 74) + "?"), std::nullopt);  // one character short
}

TEST_F(AlwaysRules, AnyFaultInTheFileMeansNoRule) {
  for (const char* bad : {R"([{"agent":"codex","pattern":"npm test"},{"pattern":"ls"}])",
                          R"([{"agent":"codex","pattern":"npm test"}] x)", R"({"agent":"codex"})",
                          R"([["codex"]])", "not json"}) {
    rules(bad);
    EXPECT_EQ(match("npm test"), std::nullopt) << bad;
  }
  std::filesystem::remove(config / "always-allowed.json");
  EXPECT_EQ(match("npm test"), std::nullopt);
}

}  // namespace
}  // namespace tamboa::server
