// The agent-connection commands as the pages call them: the catalogue and
// overview replies, preview / apply / restore for every agent kind, the
// stale digest, the restart rows, the readiness refusal, the window rules
// and the test folder's commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/agent_status.hpp"
#include "bridge/config/agent_modes.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_contract.hpp"
#include "desktop/native/app/tests/connect_fixture.hpp"
#include "desktop/native/cards/session_pump.hpp"
#include "desktop/native/connect/detect.hpp"

namespace tamboa::app::app_test {
namespace {

namespace fs = std::filesystem;
using ::tamboa::testing::read_bytes;
using ::tamboa::testing::write_bytes;

// The expected form of one progress event: its name, a blank and the JSON payload. The agent goes
// in as the page sent it.
std::string step(std::string_view agent, std::string_view word) {
  return "agent-connect-step {\"agent\":\"" + std::string(agent) + "\",\"step\":\"" + std::string(word) + "\"}";
}

// For checks on values only. The parsed object sorts its keys, so tests about member order must
// search the raw reply. Malformed text throws and fails the test.
nlohmann::json parsed(const std::string& json) { return nlohmann::json::parse(json); }


const std::string no_support = "Not supported yet";

// The entire reply is compared as text, which fixes the order of the rows and of the members
// within each row.
TEST_F(ConnectTest, TheCatalogueOnAnEmptyMachineIsTheFixedListInItsKeyOrder) {
  const auto got = call("connect_catalog");
  ASSERT_TRUE(got.ok) << got.json;
  // Builds one row with the unsupported label that all agents have on an empty machine. Nothing is
  // escaped, so the arguments must be plain text.
  auto row = [](std::string id, std::string name, std::string note, std::string kind) {
    return "{\"id\":\"" + id + "\",\"name\":\"" + name + "\",\"support\":\"Not supported yet\",\"note\":\"" + note +
           "\",\"kind\":\"" + kind + "\"}";
  };
  const std::string want =
      "[" + row("claude", "Claude Code", "", "claude") + "," + row("codex", "Codex", "CLI and IDE.", "user") + "," +
      row("cursor", "Cursor", "Editor and CLI.", "user") + "," + row("grok", "Grok CLI", "", "user") + "," +
      row("gemini", "Gemini CLI", "", "user") + "," + row("copilot", "Copilot CLI", "", "user") + "," +
      row("windsurf", "Windsurf", "", "user") + "," +
      row("vscode", "VS Code Copilot", "Uses the same setup file as Claude Code.", "user") + "," +
      row("antigravity", "Antigravity", "", "user") + "," + row("cline", "Cline", "", "user") + "," +
      row("opencode", "OpenCode", "", "user") + "," + row("kilo", "Kilo Code", "", "user") + "," +
      row("factory", "Factory Droid", "", "user") + "," + row("amp", "Amp", "", "user") + "," +
      row("qwen", "Qwen Code", "", "user") + "," + row("qoder", "Qoder", "", "user") + "," +
      row("codebuddy", "CodeBuddy", "", "user") + "," + row("devin", "Devin CLI", "", "user") + "," +
      row("kimi", "Kimi Code", "", "user") + "," + row("kiro", "Kiro CLI", "", "user") + "," +
      row("mistral", "Mistral Vibe", "", "user") + "," + row("pi", "Pi", "", "user") + "," +
      row("hermes", "Hermes", "", "user") + "]";
  EXPECT_EQ(got.json, want);
}

// One program named copilot must change the row for the command line and leave the VS Code row
// alone, although the two share a name.
TEST_F(ConnectTest, TheCatalogueTellsTheCopilotCommandLineFromTheVsCodeExtension) {
  std::ofstream(bin / "copilot") << "#!/bin/sh\nexit 0\n";
  fs::permissions(bin / "copilot", fs::perms::owner_all);
  const auto list = parsed(call("connect_catalog").json);
  // Positions 5 and 7 follow the fixed catalogue order, counted from 0 at claude.
  EXPECT_EQ(list[5]["id"], "copilot");
  EXPECT_EQ(list[5]["support"], "dorvel");
  EXPECT_EQ(list[7]["id"], "vscode");
  EXPECT_EQ(list[7]["support"], no_support);
}

// Puts only a codex program on the search path. Agents that were not found keep their rows, so the
// length stays 27 and just one row is present.
TEST_F(ConnectTest, TheDetectedAgentsAreTheDetectionsRowsWithWhatWasFound) {
  std::ofstream(bin / "codex") << "#!/bin/sh\nexit 0\n";
  fs::permissions(bin / "codex", fs::perms::owner_all);
  const auto got = call("detected_agents");
  ASSERT_TRUE(got.ok) << got.json;
  const auto list = parsed(got.json);
  ASSERT_EQ(list.size(), 27u);
  std::vector<std::string> present;
  for (const auto& row : list) {
    if (row["present"] == true) present.push_back(row["id"]);
  }
  EXPECT_EQ(present, std::vector<std::string>{"codex"});
  // The three keys happen to be in alphabetical order, so the dump of the parsed row matches the
  // reply.
  EXPECT_EQ(list[0].dump(), R"({"id":"claude","present":false,"surfaces":[]})");
  // Members in the order the pages read them.
  EXPECT_NE(got.json.find(R"({"id":"codex","present":true,"surfaces":[{"name":"CLI","present":true,)"
                          R"("evidence":"PATH","support":"dorvel"}]})"),
            std::string::npos)
      << got.json;
}

// This list has 23 rows like the catalogue, but not the same ones: trae is here and vscode is not.
TEST_F(ConnectTest, TheOverviewOnAnEmptyMachineWritesEveryRowInItsKeyOrder) {
  const auto got = call("agents_overview");
  ASSERT_TRUE(got.ok) << got.json;
  const auto list = parsed(got.json);
  ASSERT_EQ(list.size(), 23u);
  // Cuts out the first row up to its closing brace. This works because its surfaces are empty, so
  // no inner object ends earlier.
  EXPECT_EQ(got.json.substr(0, got.json.find("},") + 1),
            R"([{"id":"claude","name":"Claude Code","present":false,"connected":false,"autoRunOn":false,)"
            R"("testedWith":null,"stale":false,"needsTrust":false,"needsRestart":false,"needsEnable":false,)"
            R"("surfaces":[],"trusted":false})");
  std::vector<std::string> ids;
  for (const auto& row : list) ids.push_back(row["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"claude", "codex", "cursor", "windsurf", "copilot", "gemini", "cline",
                                           "trae", "grok", "antigravity", "kilo", "opencode", "factory", "amp", "qwen",
                                           "qoder", "codebuddy", "devin", "kimi", "kiro", "mistral", "pi", "hermes"}));
  // A test time that does not exist is left out entirely, whereas testedWith is written as null.
  EXPECT_EQ(got.json.find("testedAtUnix"), std::string::npos);
}

// Connects two agents through the real commands, then changes the saved modes and status directly
// to see each flag follow its source.
TEST_F(ConnectTest, TheOverviewShowsTheHookStateOfConnectedAgents) {
  for (const std::string agent : {"codex", "cline"}) {
    // Applying needs the digest of a preview, so the two calls always go together.
    const auto reply = parsed(call("user_hook_preview", {{"agent", agent}}).json);
    ASSERT_TRUE(call("user_hook_apply", {{"agent", agent}, {"diffHash", reply["diffHash"]}}).ok);
  }
  config::AgentModes modes;
  modes.auto_run = {CommandAgent::codex};
  ASSERT_FALSE(config::save_agent_modes(config, modes));
  // Grok is marked but not connected. Its row below must still show no restart, so the mark alone
  // is not enough.
  agent_status::mark_restart_pending(config, "grok");
  // Asks for the overview anew on each call, so that a status changed between two checks is seen.
  auto row = [&](std::string_view id) {
    for (const auto& r : parsed(call("agents_overview").json)) {
      if (r["id"] == id) return r;
    }
    return nlohmann::json();
  };
  auto flags = [](const nlohmann::json& r) {
    return std::vector<bool>{r["connected"], r["stale"], r["needsTrust"], r["needsRestart"], r["needsEnable"],
                             r["autoRunOn"], r["trusted"]};
  };
  // connected, stale, needsTrust, needsRestart, needsEnable, autoRunOn, trusted
  EXPECT_EQ(flags(row("codex")), (std::vector<bool>{true, false, true, false, false, true, false}));
  // Cline was only connected, with no mark set by hand, so its restart flag comes from applying
  // the hook.
  EXPECT_EQ(flags(row("cline")), (std::vector<bool>{true, false, false, true, true, false, false}));
  EXPECT_EQ(flags(row("grok")), (std::vector<bool>{false, false, false, false, false, false, false}));
  // Trust swaps two flags at once: needsTrust goes off and trusted comes on, while autoRunOn stays
  // as the saved modes have it.
  agent_status::set_codex_trust(config, "trusted");
  EXPECT_EQ(flags(row("codex")), (std::vector<bool>{true, false, false, false, false, true, true}));
}

// What connecting one agent kind is expected to leave behind.
struct KindCase {
  std::string id;
  std::string key;  // connected-agents.txt
  // Step words in the order in which they are sent.
  std::vector<std::string> steps;
  // Whether applying records the agent under restartPending in the status file.
  bool restart_mark;
};

// Every kind starts with write and ends with verify. The two codex kinds have a trust step between
// them and gemini has an enable step. A new kind needs its row here to be covered by the round
// trip below.
const std::vector<KindCase> kinds{
    {"codex", "codex", {"write", "trust", "verify"}, false},
    {"codex-app", "codex-app", {"write", "trust", "verify"}, false},
    {"gemini", "gemini", {"write", "enable", "verify"}, true},
    {"grok", "grok", {"write", "verify"}, true},
    {"copilot", "copilot", {"write", "verify"}, true},
    {"cursor", "cursor", {"write", "verify"}, true},
    {"cursor-cli", "cursor-cli", {"write", "verify"}, true},
    {"claude", "claude", {"write", "verify"}, false},
    {"claude-ide", "claude-ide", {"write", "verify"}, false},
    {"claude-desktop", "claude-desktop", {"write", "verify"}, false},
    {"vscode", "vscode", {"write", "verify"}, true},
    {"windsurf", "windsurf", {"write", "verify"}, true},
    {"antigravity", "antigravity", {"write", "verify"}, true},
    {"cline", "cline", {"write", "verify"}, true},
    {"opencode", "opencode", {"write", "verify"}, false},
    {"kilo", "kilo", {"write", "verify"}, false},
    {"factory", "factory", {"write", "verify"}, false},
    {"amp", "amp", {"write", "verify"}, false},
    {"qwen", "qwen", {"write", "verify"}, false},
    {"qoder", "qoder", {"write", "verify"}, false},
    {"codebuddy", "codebuddy", {"write", "verify"}, false},
    {"devin", "devin", {"write", "verify"}, false},
    {"kimi", "kimi", {"write", "verify"}, false},
    {"kiro", "kiro", {"write", "verify"}, false},
    {"mistral", "mistral", {"write", "verify"}, false},
    {"pi", "pi", {"write", "verify"}, false},
    {"hermes", "hermes", {"write", "verify"}, false},
};

// Takes each kind through the full cycle: preview, apply with the preview's digest, preview again
// and restore. The events, the agent's file, the list of connected agents and the status file are
// checked along the way.
TEST_F(ConnectTest, EveryKindPreviewsAppliesUnderItsDigestAndRestoresTheFileItHad) {
  for (const auto& c : kinds) {
    SCOPED_TRACE(c.id);
    // A home and configuration folder of its own for each agent.
    const fs::path own = home / "kinds" / c.id;
    // Several kinds belong to one product, and the checks below expect exactly one connected
    // agent, so no round may see the files of another.
    fs::create_directories(own);
    ::setenv("HOME", own.c_str(), 1);
    ::setenv("TAM_BOA_CONFIG_DIR", (own / "config").c_str(), 1);
    // Looked up after HOME has been changed, so that the path lies in this agent's own folder.
    const auto file = profile::config_path(agent_kind::parse(c.id));
    ASSERT_TRUE(file);
    const bool existed = fs::exists(*file);
    // A missing file is treated as empty text, here and after the restore, so either form passes
    // as unchanged.
    const std::string before = existed ? read_bytes(*file) : std::string();

    const auto preview = call("user_hook_preview", {{"agent", c.id}});
    ASSERT_TRUE(preview.ok) << preview.json;
    const auto reply = parsed(preview.json);
    // Searching backwards from position 0 can only match at the start, so this checks that
    // settingsPath is the first member in the raw reply.
    EXPECT_EQ(preview.json.rfind("{\"settingsPath\":", 0), 0u);
    EXPECT_EQ(reply["settingsPath"], file->string());
    EXPECT_EQ(reply["blocked"], false);
    EXPECT_TRUE(reply["blockedReason"].is_null());
    EXPECT_EQ(reply["diffHash"].get<std::string>().size(), 64u);
    // The first preview must show a real change; otherwise the apply below would prove nothing.
    EXPECT_NE(reply["diff"], "No changes.\n");
    EXPECT_TRUE(take_events().empty()) << "a preview sends nothing";

    const auto applied = call("user_hook_apply", {{"agent", c.id}, {"diffHash", reply["diffHash"]}});
    // The reply is JSON text, so the quotes are part of the expected string.
    EXPECT_EQ(applied, (Got{true, "\"Connected.\""}));
    std::vector<std::string> want_steps;
    for (const auto& word : c.steps) want_steps.push_back(step(c.id, word));
    // Taking the events also empties the list, so later checks see only what came after.
    EXPECT_EQ(take_events(), want_steps);
    const std::string written = read_bytes(*file);
    // The same matcher is used again after the restore, where it must find nothing.
    EXPECT_TRUE(contract::command_matches(written, profile::agent_word(agent_kind::parse(c.id)))) << written;
    if (c.id.starts_with("claude")) {
      // Claude Code's whole event list and the usage meter's status line,
      // which is what the verify step and the start-up repair look for.
      const auto settings = parsed(written);
      // Collected from the file and compared as a whole, so both a missing event and an extra one
      // fail.
      std::vector<std::string> events;
      for (const auto& [event, groups] : settings["hooks"].items()) events.push_back(event);
      std::sort(events.begin(), events.end());
      EXPECT_EQ(events, (std::vector<std::string>{
                            "Elicitation", "Notification", "PermissionDenied", "PermissionRequest", "PostCompact",
                            "PostToolUse", "PostToolUseFailure", "PreCompact", "PreToolUse", "SessionEnd",
                            "SessionStart", "Stop", "StopFailure", "SubagentStart", "SubagentStop", "TaskCompleted",
                            "TaskCreated", "UserPromptSubmit"}));
      EXPECT_EQ(settings["hooks"]["SessionEnd"][0]["hooks"][0]["timeout"], 1);
      EXPECT_EQ(settings["hooks"]["PermissionRequest"][0]["matcher"], "*");
      EXPECT_EQ(settings["statusLine"]["type"], "command");
      EXPECT_TRUE(settings["statusLine"]["command"].get<std::string>().ends_with(" --claude-statusline"));
    }
    // Exactly one line with the agent's key: nothing from other rounds and no duplicate.
    EXPECT_EQ(read_bytes(own / "config" / "connected-agents.txt"), c.key + "\n");
    const auto status = agent_status::read_status(own / "config");
    // The key is tested first because reading a missing key of a constant JSON object is not
    // allowed. The array must hold this id and nothing else.
    const bool marked = status.contains("restartPending") &&
                        status["restartPending"] == nlohmann::json::array({c.id});
    EXPECT_EQ(marked, c.restart_mark) << status.dump();
    if (c.id == "codex" || c.id == "codex-app") {
      EXPECT_EQ(status["codexTrust"], "untrusted") << "no Codex to list the hooks";
    }

    // With the hook in place, a new preview must find nothing to do. Connecting twice therefore
    // changes no file.
    const auto again = parsed(call("user_hook_preview", {{"agent", c.id}}).json);
    // One "No changes." per file of the agent: Cline has a script per event
    // and a plugin.
    std::string unchanged = "No changes.\n";
    if (c.id == "cline") {
      // Seven files in all, with a blank line between the parts.
      unchanged = "No changes.\n\nNo changes.\n\nNo changes.\n\nNo changes.\n\nNo changes.\n\nNo changes.\n\nNo changes.\n";
    }
    EXPECT_EQ(again["diff"], unchanged);

    EXPECT_EQ(call("user_hook_restore", {{"agent", c.id}}), (Got{true, "\"Disconnected.\""}));
    // Hermes's removal keeps the YAML key it emptied in the file it made.
    EXPECT_EQ(fs::exists(*file) ? read_bytes(*file) : std::string(), c.id == "hermes" ? "hooks:\n" : before);
    EXPECT_FALSE(contract::command_matches(fs::exists(*file) ? read_bytes(*file) : "",
                                           profile::agent_word(agent_kind::parse(c.id))));
    // Disconnecting the last agent leaves the list file in place but empty.
    EXPECT_EQ(read_bytes(own / "config" / "connected-agents.txt"), "");
    // No pending restart may remain, whether the key is gone or its array is empty.
    EXPECT_FALSE(agent_status::read_status(own / "config").contains("restartPending") &&
                 !agent_status::read_status(own / "config")["restartPending"].empty());
    // Drops whatever the restore sent, since the next round expects no events after its preview.
    take_events();
  }
}

// Starts from settings the user already had, which the round trip above does not cover. Spacing
// and line ends must come back too, not merely equal values.
TEST_F(ConnectTest, RestoreBringsBackTheUsersOwnFileByteForByte) {
  const auto file = profile::config_path(AgentKind::qwen);
  ASSERT_TRUE(file);
  fs::create_directories(file->parent_path());
  const std::string own = "{\n  \"theme\": \"dark\",\n  \"model\": {\n    \"name\": \"qwen3\"\n  }\n}\n";
  write_bytes(*file, own);
  const auto reply = parsed(call("user_hook_preview", {{"agent", "qwen"}}).json);
  ASSERT_TRUE(call("user_hook_apply", {{"agent", "qwen"}, {"diffHash", reply["diffHash"]}}).ok);
  // Shows that applying really changed the file, so the comparison after the restore means
  // something.
  EXPECT_NE(read_bytes(*file), own);
  EXPECT_TRUE(call("user_hook_restore", {{"agent", "qwen"}}).ok);
  EXPECT_EQ(read_bytes(*file), own);
}

// The preview is made while the file is absent and the file appears before the apply, so the
// digest no longer describes what would be changed.
TEST_F(ConnectTest, AStaleDigestIsRefusedAndNothingAfterTheWriteStepIsSent) {
  const auto reply = parsed(call("user_hook_preview", {{"agent", "codex"}}).json);
  const auto file = profile::config_path(AgentKind::codex);
  fs::create_directories(file->parent_path());
  write_bytes(*file, "{\"hooks\":{}}\n");
  const auto got = call("user_hook_apply", {{"agent", "codex"}, {"diffHash", reply["diffHash"]}});
  EXPECT_EQ(got, (Got{false, R"({"key":"err.previewChanged","message":"That could not be saved. Try again."})"}));
  // The write step is announced before the digest is compared, so it is sent even though the write
  // is refused. The trust and verify steps do not follow.
  EXPECT_EQ(take_events(), (std::vector<std::string>{step("codex", "write")}));
  EXPECT_EQ(read_bytes(*file), "{\"hooks\":{}}\n");
  // A refused apply must not count the agent as connected.
  EXPECT_FALSE(fs::exists(config / "connected-agents.txt"));
}

// The digest x fits no preview either, yet the answer is about the agent, so the name is checked
// first.
TEST_F(ConnectTest, AnAgentThatIsNoneIsRefusedByEveryCommand) {
  const Got refused{false, "\"That agent isn't available.\""};
  EXPECT_EQ(call("user_hook_preview", {{"agent", "foo"}}), refused);
  EXPECT_EQ(call("user_hook_apply", {{"agent", "foo"}, {"diffHash", "x"}}), refused);
  EXPECT_EQ(call("user_hook_restore", {{"agent", "foo"}}), refused);
  EXPECT_EQ(call("profile_preview", {{"agent", "foo"}}, "settings"), refused);
  EXPECT_TRUE(take_events().empty());
}

// The capital C is accepted and the list gets the normal name cursor, but the events repeat the
// text as it was sent. No restart mark is made, although the table above shows that plain cursor
// gets one.
TEST_F(ConnectTest, AnAgentTextIsParsedButItsStepsAndRestartMarkUseItAsSent) {
  const auto reply = parsed(call("user_hook_preview", {{"agent", "Cursor"}}).json);
  ASSERT_TRUE(call("user_hook_apply", {{"agent", "Cursor"}, {"diffHash", reply["diffHash"]}}).ok);
  EXPECT_EQ(take_events(), (std::vector<std::string>{step("Cursor", "write"), step("Cursor", "verify")}));
  EXPECT_EQ(read_bytes(config / "connected-agents.txt"), "cursor\n");
  EXPECT_FALSE(agent_status::read_status(config).contains("restartPending"));
}

TEST_F(ConnectTest, ARunningGrokGetsOneRestartRowThatKeepsItsMarkThroughThePump) {
  start_bridge();
  const pid_t pid = run_named("grok");
  // A process whose name merely begins with grok must not get a row.
  run_named("grokker");
  // A child process carries its parent's name until it has started its own program, so wait for
  // the new name before a command searches for it.
  ASSERT_TRUE(runtime_test::eventually([&] { return fs::exists("/proc/" + std::to_string(pid) + "/comm") &&
                                                    read_bytes("/proc/" + std::to_string(pid) + "/comm") == "grok\n"; }));
  // Connects twice with the process still running. The second apply must not add another row for
  // it.
  for (int round = 0; round < 2; ++round) {
    const auto reply = parsed(call("user_hook_preview", {{"agent", "grok"}}).json);
    ASSERT_EQ(call("user_hook_apply", {{"agent", "grok"}, {"diffHash", reply["diffHash"]}}),
              (Got{true, "\"Connected.\""}));
  }
  const auto rows = bridge_sessions();
  ASSERT_EQ(rows.size(), 1u);
  // The process id is part of the row's id, which ties the row to this one process.
  EXPECT_EQ(rows[0].id, "restart:grok:" + std::to_string(pid));
  EXPECT_EQ(rows[0].agent, "grok");
  EXPECT_EQ(rows[0].state, "restartToLink");
  EXPECT_EQ(rows[0].resume_command, "grok -c");
  // Both times come from the same moment: whole seconds are the milliseconds divided by 1000, with
  // the rest dropped.
  EXPECT_EQ(rows[0].updated_at, rows[0].updated_at_ms / 1000);
  EXPECT_EQ(agent_status::read_status(config)["restartPending"], nlohmann::json::array({"grok"}));
  // Runs a pass over the same rows. A process still waiting for its restart must not have its mark
  // cleared.
  sessions::session_pass(road, rows);
  EXPECT_EQ(agent_status::read_status(config)["restartPending"], nlohmann::json::array({"grok"}));
}

// No port has been set here, so there is no address to write into the hooks. Preview and apply
// both refuse, and neither a step nor a file results.
TEST_F(ConnectTest, ClaudeWaitsForTheBridgeWithARefusalThePagesKnowByItsKey) {
  const Got not_ready{false, R"({"key":"err.notReady","message":"Tam Boa isn't ready yet."})"};
  EXPECT_EQ(call("claude_preview"), not_ready);
  EXPECT_EQ(call("claude_apply", {{"diffHash", "x"}}), not_ready);
  EXPECT_TRUE(take_events().empty());
  EXPECT_FALSE(fs::exists(home / ".claude" / "settings.json"));
}

TEST_F(ConnectTest, ClaudeAppliesThePreviewItShowedAndCountsAnUnchangedFileAsConnected) {
  // A port is enough to make these two commands ready; no bridge has to run.
  set_port(4711);
  const auto preview = call("claude_preview");
  ASSERT_TRUE(preview.ok) << preview.json;
  const auto reply = parsed(preview.json);
  EXPECT_EQ(reply["settingsPath"], (home / ".claude" / "settings.json").string());
  // A wrong digest is refused after the write step has been announced, and the right one still
  // works afterwards.
  EXPECT_EQ(call("claude_apply", {{"diffHash", "0000"}}),
            (Got{false, R"({"key":"err.previewChanged","message":"That could not be saved. Try again."})"}));
  EXPECT_EQ(take_events(), (std::vector<std::string>{step("claude", "write")}));
  EXPECT_EQ(call("claude_apply", {{"diffHash", reply["diffHash"]}}), (Got{true, "\"Connected.\""}));
  EXPECT_EQ(take_events(), (std::vector<std::string>{step("claude", "write"), step("claude", "verify")}));
  EXPECT_NE(read_bytes(home / ".claude" / "settings.json").find("tam-boa-hook"), std::string::npos);
  // The file already has the hooks. Applying an empty change still reports success and sends both
  // steps.
  const auto unchanged = parsed(call("claude_preview").json);
  EXPECT_EQ(unchanged["diff"], "No changes.\n");
  EXPECT_EQ(call("claude_apply", {{"diffHash", unchanged["diffHash"]}}), (Got{true, "\"Connected.\""}));
  EXPECT_EQ(take_events(), (std::vector<std::string>{step("claude", "write"), step("claude", "verify")}));
}

// The preview comes from an allowed window, so its digest is good and the refusals depend on the
// window alone. Calls with the digest x get the same answer.
TEST_F(ConnectTest, NoAgentFileIsWrittenForTheDorvelWindowOrAMirror) {
  set_port(4711);
  const auto reply = parsed(call("user_hook_preview", {{"agent", "qwen"}}).json);
  const Got refused{false, "\"That choice isn't available.\""};
  for (const std::string window : {"dorvel", "dorvel-2", "dorvel-8"}) {
    EXPECT_EQ(call("user_hook_apply", {{"agent", "qwen"}, {"diffHash", reply["diffHash"]}}, window), refused);
    EXPECT_EQ(call("user_hook_restore", {{"agent", "qwen"}}, window), refused);
    EXPECT_EQ(call("claude_apply", {{"diffHash", "x"}}, window), refused);
    EXPECT_EQ(call("profile_apply", {{"agent", "qwen"}, {"diffHash", "x"}}, window), refused);
  }
  EXPECT_FALSE(fs::exists(*profile::config_path(AgentKind::qwen)));
  EXPECT_TRUE(take_events().empty());
}

// Goes through three states: no test folder, a test folder with the wrong window, and a test
// folder with the settings window. Only the last one may write.
TEST_F(ConnectTest, TheTestFolderCommandsNeedATestProfileAndTheSettingsWindow) {
  const Got no_folder{false, "\"That folder can't be used.\""};
  EXPECT_EQ(call("profile_apply", {{"agent", "codex"}, {"diffHash", "x"}}, "settings"), no_folder);
  EXPECT_EQ(call("profile_restore", {{"agent", "codex"}}, "settings"), no_folder);
  // Unlike the other two, the preview answers with success and puts the reason into blockedReason,
  // with all other texts empty.
  EXPECT_EQ(call("profile_preview", {{"agent", "codex"}}, "settings"),
            (Got{true, R"({"settingsPath":"","backupPath":"","diff":"","diffHash":"","warnings":[],"blocked":true,"blockedReason":"That folder can't be used."})"}));

  const fs::path folder = home / "profile";
  fs::create_directories(folder);
  ::setenv("TAM_BOA_PROFILE_DIR", folder.c_str(), 1);
  const Got refused{false, "\"That choice isn't available.\""};
  // The folder is now valid, so only the window can be the cause. This includes connect and
  // onboard.
  for (const std::string window : {"connect", "onboard", "dorvel", "card"}) {
    EXPECT_EQ(call("profile_preview", {{"agent", "codex"}}, window), refused);
    EXPECT_EQ(call("profile_apply", {{"agent", "codex"}, {"diffHash", "x"}}, window), refused);
  }
  const auto reply = parsed(call("profile_preview", {{"agent", "grok"}}, "settings").json);
  // The path lies in the test folder, not in the home folder.
  EXPECT_EQ(reply["settingsPath"], (folder / "grok/hooks/tam-boa.json").string());
  EXPECT_EQ(call("profile_apply", {{"agent", "grok"}, {"diffHash", reply["diffHash"]}}, "settings"),
            (Got{true, "\"Connected.\""}));
  EXPECT_TRUE(fs::exists(folder / "grok/hooks/tam-boa.json"));
  // The first apply changed the file, so the old digest is stale and cannot be used again.
  EXPECT_FALSE(call("profile_apply", {{"agent", "grok"}, {"diffHash", reply["diffHash"]}}, "settings").ok);
  EXPECT_EQ(call("profile_restore", {{"agent", "grok"}}, "settings"), (Got{true, "\"Disconnected.\""}));
  EXPECT_FALSE(fs::exists(folder / "grok/hooks/tam-boa.json"));
  // The agent's real folder must not appear during the whole test.
  EXPECT_FALSE(fs::exists(home / ".grok"));
  EXPECT_TRUE(take_events().empty());
}

// Without a notice the reply is the JSON word null, not an empty string.
TEST_F(ConnectTest, TheBridgeNoticeIsACopyOrNull) {
  EXPECT_EQ(call("bridge_notice"), (Got{true, "null"}));
  run([](AppState& s) -> runtime::Task<void> {
    // The guard lives until the coroutine ends, so the slot is free when the command reads it.
    auto held = co_await s.bridge_notice.lock();
    *held = "Tam Boa had to pick a new local port. Connect your agents again.";
  }(state));
  // Asks twice to show that reading does not use up the notice.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(call("bridge_notice"), (Got{true, "\"Tam Boa had to pick a new local port. Connect your agents again.\""}));
  }
}

// The 30 records are the 27 kinds of the table above, a second surface each for claude and cline,
// and custom at the end. The order is part of the reply and is compared as a whole.
TEST_F(ConnectTest, TheCapabilityListHasThirtyRecordsInKindAndSurfaceOrder) {
  const auto got = call("agent_capabilities");
  ASSERT_TRUE(got.ok);
  const auto list = parsed(got.json);
  std::vector<std::string> order;
  for (const auto& record : list) order.push_back(record["agent"].get<std::string>() + "/" + record["surface"].get<std::string>());
  EXPECT_EQ(order, (std::vector<std::string>{
                       "codex/cli",      "codex-app/app",   "gemini/cli",       "grok/cli",      "copilot/cli",
                       "cursor/ide",     "cursor-cli/cli",  "claude/cli",       "claude/cloud",  "claude-ide/ide",
                       "claude-desktop/org-plugin", "vscode/vscode", "windsurf/ide", "antigravity/ide", "cline/vscode",
                       "cline/cli",      "opencode/cli",    "kilo/cli",         "factory/cli",   "amp/cli",
                       "qwen/cli",       "qoder/cli",       "codebuddy/cli",    "devin/cli",     "kimi/cli",
                       "kiro/cli",       "mistral/cli",     "pi/cli",           "hermes/cli",    "custom/cli"}));
  // Shared by all the rows of the custom agent except done, which has a tier of its own.
  const std::string no_source = R"({"tier":"notyet","verified":{"kind":"none"},"note":"cap.reason.noSource"})";
  // The last record is cut from the raw text up to the end, so the closing bracket belongs to the
  // expected string and the member order is checked too.
  EXPECT_EQ(got.json.substr(got.json.rfind("{\"agent\":\"custom\"")),
            R"({"agent":"custom","surface":"cli","rows":{"commands":)" + no_source + R"(,"edits":)" + no_source +
                R"(,"questions":)" + no_source + R"(,"plans":)" + no_source +
                R"(,"done":{"tier":"dorvel","verified":{"kind":"sim"},"note":""},"usage":)" + no_source +
                R"(,"background":)" + no_source + R"(},"closed":{"policy":"nocard","note":""},"quietAfterSec":120}])");
}

}  // namespace
}  // namespace tamboa::app::app_test
