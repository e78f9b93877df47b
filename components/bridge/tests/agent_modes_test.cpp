/*
 * Pins how the agent modes are read from JSON text, written back, and kept in approvals.json.
 * Reading is lenient inside a well-formed object, where an odd value is ignored, but text that
 * fails to parse as an object gives the defaults: prompt and no agents. The file tests add the
 * disk side, where a load that cannot read the file also falls back to the defaults, while a
 * failed save is reported.
 */
#include "bridge/config/agent_modes.hpp"

#include <sys/stat.h>

#include "tests/support/temp_home.hpp"

namespace tamboa {
namespace {

using config::AgentModes;
using config::WhenClosed;
using testing::write_bytes;

// Case, outer blanks, and a hyphen in place of a blank do not matter, but extra words do: "allow
// always" reads as prompt, as does any value that is not a string.
TEST(AgentModes, ReadsWhenClosedLeniently) {
  const std::pair<std::string, WhenClosed> rows[] = {
      {R"({"whenClosed":"allow"})", WhenClosed::allow},
      {R"({"whenClosed":"  Allow When CLOSED \t"})", WhenClosed::allow},
      {R"({"whenClosed":"ALLOW-when-closed"})", WhenClosed::allow},
      {R"({"whenClosed":"prompt"})", WhenClosed::prompt},
      {R"({"whenClosed":"block"})", WhenClosed::prompt},
      {R"({"whenClosed":"allow always"})", WhenClosed::prompt},
      {R"({"whenClosed":1})", WhenClosed::prompt},
      {R"({"whenClosed":true})", WhenClosed::prompt},
      {R"({})", WhenClosed::prompt},
  };
  for (const auto& [bytes, want] : rows) {
    EXPECT_EQ(command::migrate_agent_modes(bytes).when_closed, want) << bytes;
  }
}

TEST(AgentModes, ReadsAutoRunLeniently) {
  using C = CommandAgent;
  // Names that mean the same agent collapse into one, in order of first mention: "codex" and
  // "CODEX" give one codex, "claude-code" and "claude" one claude. Unknown names and non-strings
  // are skipped without spoiling the rest, yet a bare string or an object in place of the array
  // gives an empty list.
  const std::pair<std::string, std::vector<C>> rows[] = {
      {R"({"autoRun":["codex","CODEX","claude-code","claude","nonsense",5]})",
       {C::codex, C::claude}},
      {R"({"autoRun":[" Gemini-CLI ","custom",null,{},["codex"],"other"]})",
       {C::gemini, C::custom}},
      {R"({"autoRun":"codex"})", {}},
      {R"({"autoRun":{"codex":true}})", {}},
      {R"({"autoRun":[]})", {}},
  };
  for (const auto& [bytes, want] : rows) {
    EXPECT_EQ(command::migrate_agent_modes(bytes).auto_run, want) << bytes;
  }
}

TEST(AgentModes, AnythingMalformedReadsAsTheDefault) {
  // Valid settings do not rescue the text: trailing characters after the object, or a byte order
  // mark before it, still give the full default.
  for (const char* bytes : {"", "{", "[]", "\"allow\"", "null", "{\"whenClosed\":\"allow\"} x",
                            "\xff\xfe{",
                            "\xEF\xBB\xBF{\"whenClosed\":\"allow\",\"autoRun\":[\"codex\"]}"}) {
    EXPECT_EQ(command::migrate_agent_modes(bytes), AgentModes{}) << bytes;
  }
  // An unknown key is no such error, and the known one beside it still counts.
  EXPECT_EQ(command::migrate_agent_modes(R"({"whenClosed":"allow","extra":[1]})").when_closed,
            WhenClosed::allow);
}

TEST(AgentModes, WritesOneCompactLine) {
  // The keys come out in a fixed order, while the agents keep the order they were given, so the
  // exact text can be compared and then read back to equal modes.
  const std::pair<AgentModes, std::string> rows[] = {
      {{}, R"({"autoRun":[],"whenClosed":"prompt"})"},
      {{WhenClosed::allow, {CommandAgent::codex, CommandAgent::claude}},
       R"({"autoRun":["codex","claude"],"whenClosed":"allow"})"},
      {{WhenClosed::prompt, {CommandAgent::hermes, CommandAgent::custom, CommandAgent::gemini}},
       R"({"autoRun":["hermes","custom","gemini"],"whenClosed":"prompt"})"},
  };
  for (const auto& [modes, want] : rows) {
    EXPECT_EQ(command::agent_modes_json(modes), want);
    EXPECT_EQ(command::migrate_agent_modes(want), modes) << want;
  }
}

class AgentModesFile : public testing::TempHome {};

TEST_F(AgentModesFile, SavesAndLoads) {
  EXPECT_EQ(config::load_agent_modes(config), AgentModes{});  // no folder yet

  const AgentModes modes{WhenClosed::allow, {CommandAgent::cursor, CommandAgent::codex}};
  // A false result means success here; the save also creates the missing folder, with mode 0700.
  ASSERT_FALSE(config::save_agent_modes(config, modes));
  EXPECT_EQ(testing::mode_of(config), 0700u);
  EXPECT_EQ(testing::read_bytes(config / "approvals.json"),
            R"({"autoRun":["cursor","codex"],"whenClosed":"allow"})");
  EXPECT_EQ(config::load_agent_modes(config), modes);

  ASSERT_FALSE(config::save_agent_modes(config, {}));
  EXPECT_EQ(testing::read_bytes(config / "approvals.json"),
            R"({"autoRun":[],"whenClosed":"prompt"})");
}

TEST_F(AgentModesFile, UnreadableFilesLoadAsTheDefault) {
  ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
  // The closing brace is missing, so the values that can be seen in the text must not be used.
  write_bytes(config / "approvals.json", "{\"whenClosed\": \"allow\", \"autoRun\": [\"codex\"");
  EXPECT_EQ(config::load_agent_modes(config), AgentModes{});

  std::filesystem::remove(config / "approvals.json");
  ASSERT_EQ(::mkdir((config / "approvals.json").c_str(), 0700), 0);  // a folder in its place
  EXPECT_EQ(config::load_agent_modes(config), AgentModes{});
  // The folder blocks the write, and the save must return its error rather than pass in silence.
  EXPECT_TRUE(config::save_agent_modes(config, {}));
}

}  // namespace
}  // namespace tamboa
