/*
 * Pins the capability lookups to written-out tables: which support tier an agent id and an install
 * word give, what the catalogue entries say, and when the quiet timer runs. support_tier,
 * quiet_timer_applies and agent_markers take loose text, while capability takes enumerators and
 * its result is handed to capability_json, whose output is checked both as parsed JSON and as raw
 * text. Expected values are literals, so a change to the catalogue has to be made here as well.
 */
#include "adapters/capabilities/capability.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace tamboa::capabilities {
namespace {

using Json = nlohmann::json;

// The support-tier outcome for every kind: the install words that give
// dorvel and those that give nudge; every other word gives notyet.
struct TierRow {
  const char* agent;
  // The two sets of a row must not overlap: the test looks here first, so a word in both would be
  // expected as dorvel.
  std::set<std::string> dorvel;
  std::set<std::string> nudge;
};
// codex-app has no row because it answers dorvel for any word; the test checks it in a loop of its
// own. somebody-else plays an id the lookup does not know and expects notyet throughout.
const TierRow tier_rows[] = {
    {"codex", {"cli", "app"}, {}},
    {"gemini", {}, {"cli"}},
    {"grok", {"cli"}, {}},
    {"copilot", {"cli"}, {}},
    {"cursor", {"cli", "extension", "ide", "desktop"}, {}},
    {"cursor-cli", {"cli"}, {}},
    {"claude", {"cli", "extension", "ide", "desktop"}, {}},
    {"claude-ide", {"extension", "ide", "desktop"}, {}},
    {"claude-desktop", {"ide", "desktop"}, {}},
    {"vscode", {}, {}},
    {"windsurf", {}, {"ide", "desktop"}},
    {"antigravity", {"cli", "ide", "desktop"}, {}},
    {"cline", {"extension", "desktop"}, {"cli"}},
    {"opencode", {}, {"cli"}},
    {"kilo", {}, {"cli"}},
    {"factory", {"cli"}, {}},
    {"amp", {}, {}},
    {"qwen", {"cli"}, {}},
    {"qoder", {"cli"}, {}},
    {"codebuddy", {"cli"}, {}},
    {"devin", {}, {"cli"}},
    {"kimi", {}, {"cli"}},
    {"kiro", {}, {"cli"}},
    {"mistral", {}, {"cli"}},
    {"pi", {}, {"cli"}},
    {"hermes", {}, {"cli"}},
    {"custom", {}, {}},
    {"somebody-else", {}, {}},
};
// Words such as vscode, dmg and the empty string are in no row's sets, so they check that an
// unlisted word falls to notyet instead of borrowing a neighbour's tier.
const char* const install_words[] = {"cli", "app",      "extension", "ide", "desktop", "vscode",     "cloud",
                                     "dmg", "appimage", "deb",       "rpm", "",        "org-plugin", "web"};

TEST(SupportTier, EveryKindAndInstallWordFollowsTheTable) {
  for (const auto& row : tier_rows) {
    for (const std::string word : install_words) {
      const std::string expected = row.dorvel.count(word)  ? "dorvel"
                                   : row.nudge.count(word) ? "nudge"
                                                           : "notyet";
      EXPECT_EQ(support_tier(row.agent, word), expected) << row.agent << " / '" << word << "'";
    }
  }
  // codex-app answers dorvel for any surface word, the empty one included.
  for (const std::string word : install_words) EXPECT_EQ(support_tier("codex-app", word), "dorvel") << word;
}

TEST(SupportTier, IdsAndWordsAreNormalisedAndAliasesBehaveLikeTheirKind) {
  EXPECT_EQ(support_tier("CLINE", " Extension "), "dorvel");
  EXPECT_EQ(support_tier("cline", "vscode"), "notyet");
  EXPECT_EQ(support_tier("claude", "CLOUD"), "notyet");
  // codex-ide is given a word found in no table and still gets dorvel, as codex-app does.
  EXPECT_EQ(support_tier("codex-ide", "anything"), "dorvel");
  EXPECT_EQ(support_tier("claude-code", "cli"), "dorvel");
  EXPECT_EQ(support_tier(" Cascade ", "IDE"), "nudge");
  EXPECT_EQ(support_tier("droid", "cli"), "dorvel");
}

TEST(Capability, ListedPairsAndTheUnsupportedEntry) {
  const Capability cloud = capability(AgentKind::claude, Surface::cloud);
  EXPECT_EQ(cloud.agent, "claude");
  EXPECT_EQ(cloud.surface, "cloud");
  EXPECT_EQ(cloud.row(Activity::commands).tier, Tier::notyet);
  EXPECT_EQ(cloud.row(Activity::commands).note, "cap.reason.cloudStatusOnly");
  EXPECT_EQ(cloud.row(Activity::done).tier, Tier::dorvel);

  // These pairs get a filler answer that keeps the kind and surface asked for. claude on desktop
  // shows that the two lookups are separate: support_tier gives dorvel for those words, yet
  // capability reports nothing supported.
  for (const auto& [kind, surface] :
       {std::pair{AgentKind::claude, Surface::desktop}, std::pair{AgentKind::codex, Surface::ide},
        std::pair{AgentKind::grok, Surface::vscode}}) {
    const Capability none = capability(kind, surface);
    EXPECT_EQ(none.agent, agent_kind::canonical_id(kind));
    EXPECT_EQ(none.surface, surface_word(surface));
    EXPECT_EQ(none.closed_policy, ClosedPolicy::nocard);
    EXPECT_EQ(none.closed_note, "");
    EXPECT_EQ(none.quiet_after, 120u);
    for (const auto& row : none.rows) {
      EXPECT_EQ(row, (CapabilityRow{Tier::notyet, Verified::none, "cap.reason.noSource"}));
    }
  }
}

TEST(Capability, CatalogueOrderAndVerificationRules) {
  const auto all = catalogue();
  // A fatal check, because the fixed indexes below would read past the end of a shorter list.
  ASSERT_EQ(all.size(), 30u);
  EXPECT_EQ(all.front().agent, "codex");
  // Positions are under test too: claude cli is at 7 with a cloud entry after it, and cline with
  // vscode is at 14 with a cli entry after it. An entry inserted earlier shifts these numbers.
  EXPECT_EQ(all[7].agent, "claude");
  EXPECT_EQ(all[7].surface, "cli");
  EXPECT_EQ(all[8].surface, "cloud");
  EXPECT_EQ(all[14].agent, "cline");
  EXPECT_EQ(all[14].surface, "vscode");
  EXPECT_EQ(all[15].surface, "cli");
  EXPECT_EQ(all.back().agent, "custom");
  EXPECT_EQ(all.back().surface, "cli");

  int live = 0;
  for (const auto& entry : all) {
    EXPECT_EQ(entry.quiet_after, 120u);
    for (const auto& row : entry.rows) {
      // Comparing two booleans makes the rule work both ways: a notyet row may not claim a
      // verification, and a row with any other tier may not lack one.
      EXPECT_EQ(row.tier == Tier::notyet, row.verified == Verified::none) << entry.agent;
      if (row.verified == Verified::live) ++live;
    }
  }
  EXPECT_EQ(live, 3);
}

TEST(QuietTimerApplies, OnlyActivitiesOfAgentsWhoseCommandsNeverReachTheWindow) {
  const std::vector<std::string> gets = {"gemini", "vscode", "windsurf", "opencode",     "kilo",
                                         "amp",    "devin",  "kimi",     "kiro",         "mistral",
                                         "pi",     "hermes", "custom",   "unknown-agent"};
  const std::vector<std::string> never = {"codex",          "codex-app",   "grok",      "copilot",
                                          "cursor",         "cursor-cli",  "claude",    "claude-ide",
                                          "claude-desktop", "antigravity", "cline",     "factory",
                                          "qwen",           "qoder",       "codebuddy", "claude-code"};
  for (const char* state : {"reading", "writing", "running", "thinking"}) {
    for (const auto& agent : gets) EXPECT_TRUE(quiet_timer_applies(agent, state)) << agent << " " << state;
    for (const auto& agent : never) EXPECT_FALSE(quiet_timer_applies(agent, state)) << agent << " " << state;
  }
  // State words are matched exactly, unlike the ids given to support_tier: Running with a capital
  // gets no timer although running does. The agents are those that pass above, so a false comes
  // from the state.
  for (const char* state : {"waiting", "done", "idle", "quiet", "question", "Running", ""}) {
    for (const auto& agent : gets) EXPECT_FALSE(quiet_timer_applies(agent, state)) << agent << " " << state;
  }
}

TEST(AgentMarkers, ProcessNamesByTrimmedLowerCasedId) {
  EXPECT_EQ(agent_markers(" Droid "), std::vector<std::string>{"droid"});
  EXPECT_EQ(agent_markers("factory"), std::vector<std::string>{"droid"});
  EXPECT_EQ(agent_markers("vscode"), std::vector<std::string>{"code"});
  EXPECT_EQ(agent_markers("antigravity"),
            (std::vector<std::string>{"agy", "antigravity", "antigravity ide"}));
  EXPECT_EQ(agent_markers("DEVIN"), (std::vector<std::string>{"devin", "devin-desktop"}));
  // Being known to support_tier is not enough to have markers: claude-code, qoder and kiro have
  // tiers above but give an empty list here.
  for (const char* none :
       {"claude-code", "kilocode", "qoder", "codebuddy", "kiro", "mistral", "pi", "hermes", "custom", ""}) {
    EXPECT_TRUE(agent_markers(none).empty()) << none;
  }
}

TEST(CapabilityJson, EntriesMemberByMember) {
  // Parsing first makes these comparisons blind to key order, which the raw text checks further
  // down cover.
  const Json grok = Json::parse(capability_json(capability(AgentKind::grok, Surface::cli)));
  EXPECT_EQ(grok["agent"], "grok");
  EXPECT_EQ(grok["surface"], "cli");
  EXPECT_EQ(grok["quietAfterSec"], 120);
  EXPECT_EQ(grok["closed"], Json::parse(R"({"policy":"deny","note":"cap.closed.grokDeny"})"));
  EXPECT_EQ(grok["rows"]["commands"],
            Json::parse(R"({"tier":"dorvel","verified":{"kind":"live","date":"2026-10-15",)"
                        R"("source":"docs/AGENT_CAPABILITIES.md"},"note":""})"));
  EXPECT_EQ(
      grok["rows"]["questions"],
      Json::parse(R"({"tier":"dorvel","verified":{"kind":"sim"},"note":"cap.note.grokAnswerAsReason"})"));
  EXPECT_EQ(grok["rows"]["plans"], Json::parse(R"({"tier":"nudge","verified":{"kind":"sim"},"note":""})"));

  const Json cursor_cli = Json::parse(capability_json(capability(AgentKind::cursor_cli, Surface::cli)));
  EXPECT_EQ(
      cursor_cli["rows"]["edits"],
      Json::parse(R"({"tier":"notyet","verified":{"kind":"none"},"note":"cap.reason.unverifiedSurface"})"));
  EXPECT_EQ(cursor_cli["closed"]["policy"], "handback");
  EXPECT_EQ(cursor_cli["closed"]["note"], "cap.closed.cursorAsk");

  // Keys in the order the page reads them.
  const std::string text = capability_json(capability(AgentKind::codex, Surface::cli));
  EXPECT_EQ(text.rfind(R"({"agent":"codex","surface":"cli","rows":{"commands":)", 0), 0u) << text;
  // Matches from the last row through to the closing brace, so background must stay the last row
  // and nothing may follow quietAfterSec.
  EXPECT_NE(
      text.find(R"("background":{"tier":"notyet","verified":{"kind":"none"},"note":"cap.reason.noSource"}},)"
                R"("closed":{"policy":"handback","note":""},"quietAfterSec":120})"),
      std::string::npos)
      << text;

  const Json all = Json::parse(catalogue_json());
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(all.size(), 30u);
  EXPECT_EQ(all[29]["agent"], "custom");
  EXPECT_EQ(all[29]["rows"]["done"]["tier"], "dorvel");
}

}  // namespace
}  // namespace tamboa::capabilities
