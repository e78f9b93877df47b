/*
 * Checks the planning and writing of hook entries and the status line in Claude Code's settings
 * file. A plan yields the new text, a diff, warnings and a hash; applying takes that hash and
 * refuses once the file no longer matches the preview. Other tests cover how own entries are told
 * from the user's, when an entry needs repair, and where the settings file lies. The last ones put
 * a stub claude on PATH to check how its version is asked for and how it decides the form of the
 * command.
 */
#include "adapters/installers/claude_settings.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/claude_version.hpp"
#include "adapters/installers/hook_program.hpp"
#include "installer_home.hpp"

namespace tamboa::install {
namespace {

namespace fs = std::filesystem;
using installers_test::formatted;
using installers_test::hook_program;
using Json = nlohmann::ordered_json;

class ClaudeSettings : public installers_test::InstallerHome {
 protected:
  fs::path settings() const { return home / ".claude" / "settings.json"; }
  std::string command() const { return hook_program + " -e claude"; }

  // The settings file is removed first, so each plan starts from exactly the given text and an
  // empty string means no file at all. A failed plan is recorded as a test failure and yields an
  // empty preview.
  profile::HookPreview plan_of(const std::string& before, const std::string& cmd) {
    fs::remove(settings());
    if (!before.empty()) put(settings(), before);
    auto planned = plan_claude_settings(settings(), cmd, config);
    EXPECT_TRUE(planned) << error_text(planned.error());
    return planned ? *planned : profile::HookPreview{};
  }
};

TEST_F(ClaudeSettings, EighteenEventsInOrderWithTheirTimeouts) {
  // The order matters. Json is the ordered variant, so the loop below meets the events as they
  // stand in the text and compares them with this table by position.
  const struct {
    const char* event;
    long long timeout;
  } table[] = {
      {"PermissionRequest", 600}, {"SessionStart", 30}, {"UserPromptSubmit", 30}, {"PreToolUse", 600},
      {"PostToolUse", 30}, {"PostToolUseFailure", 30}, {"StopFailure", 30}, {"PermissionDenied", 600},
      {"Notification", 30}, {"Stop", 30}, {"SessionEnd", 1}, {"SubagentStart", 30}, {"SubagentStop", 30},
      {"TaskCreated", 30}, {"TaskCompleted", 30}, {"PreCompact", 30}, {"PostCompact", 30}, {"Elicitation", 600},
  };
  const auto preview = plan_of("", command());
  EXPECT_TRUE(preview.diff.starts_with("--- " + settings().string() + "\n+++ "));
  const Json doc = Json::parse(preview.new_text);
  ASSERT_EQ(doc["hooks"].size(), 18u);
  std::size_t i = 0;
  for (const auto& [event, list] : doc["hooks"].items()) {
    ASSERT_LT(i, std::size(table));
    EXPECT_EQ(event, table[i].event);
    EXPECT_EQ(claude_event_timeout(event), table[i].timeout);
    // Ordered JSON objects are equal only when their members come in the same order, so this pins
    // the key order too: command, timeout, type, and hooks before matcher.
    EXPECT_EQ(list, Json::parse(R"([{"hooks":[{"command":")" + command() + R"(","timeout":)" +
                                std::to_string(table[i].timeout) + R"(,"type":"command"}],"matcher":"*"}])"))
        << event;
    ++i;
  }
  // An event outside the table gets 30 seconds.
  EXPECT_EQ(claude_event_timeout("SomethingNew"), 30);
  EXPECT_EQ(doc["statusLine"], Json::parse(R"({"command":")" + hook_program + R"( --claude-statusline","type":"command"})"));
  EXPECT_TRUE(preview.warnings.empty());
}

TEST_F(ClaudeSettings, CommandFormsAndStatusLines) {
  // A command that starts with a double-quoted program is split into "command" and "args". With "&
  // " or a single quote in front it stays one string. Blanks and line breaks at the ends are cut
  // off. The status line is built from the same program, with --claude-statusline in place of "-e
  // claude".
  const struct {
    std::string command;
    std::string entry;  // members besides timeout and type
    std::string status;
  } rows[] = {
      {"\"/opt/Tam Boa/tam-boa-desktop\" -e claude", R"("args":["-e","claude"],"command":"/opt/Tam Boa/tam-boa-desktop")",
       "/opt/Tam Boa/tam-boa-desktop --claude-statusline"},
      {"& \"/opt/Tam Boa/tam-boa-desktop\" -e claude", R"("command":"& \"/opt/Tam Boa/tam-boa-desktop\" -e claude")",
       "& \"/opt/Tam Boa/tam-boa-desktop\" --claude-statusline"},
      {"  " + hook_program + " -e claude \n", R"("command":")" + hook_program + R"( -e claude")",
       hook_program + " --claude-statusline"},
      {"'/home/a b/tam-boa-hook' -e claude", R"("command":"'/home/a b/tam-boa-hook' -e claude")",
       "'/home/a b/tam-boa-hook' --claude-statusline"},
  };
  for (const auto& row : rows) {
    const Json doc = Json::parse(plan_of("", row.command).new_text);
    EXPECT_EQ(doc["hooks"]["Stop"][0]["hooks"][0], Json::parse("{" + row.entry + R"(,"timeout":30,"type":"command"})"))
        << row.command;
    EXPECT_EQ(doc["statusLine"]["command"], row.status) << row.command;
  }
}

TEST_F(ClaudeSettings, WarningsAndRefusals) {
  const std::string own = R"({"type":"command","command":")" + hook_program + R"( -e claude"})";
  // An empty refusal means that the plan goes ahead. The string "true" for disableAllHooks gives
  // no warning; only the boolean does. Own entries are left out of the counts: PreToolUse holds
  // /a, ours and /b, so the warning says 2. A shape that can't be merged blocks the plan instead
  // of being overwritten.
  const struct {
    std::string before;
    std::vector<std::string> warnings;
    std::string refusal;
  } rows[] = {
      {R"({"disableAllHooks":true})", {"disableAllHooks is true in this file. Claude Code will ignore every hook until that is turned off."}, ""},
      {R"({"disableAllHooks":"true"})", {}, ""},
      {R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"/a"},)" + own +
           R"(,{"type":"command","command":"/b"}]}],"Stop":[{"hooks":[{"command":"/c"}]}]}})",
       {"PreToolUse already has 2 hooks that Tam Boa will not remove or replace.",
        "Stop already has 1 hook that Tam Boa will not remove or replace."},
       ""},
      {R"({"hooks":[]})", {}, "the hooks field is not an object, so it was left untouched"},
      {R"({"hooks":{"Stop":"x"}})", {}, "Stop is not a list of hook groups, so it was left untouched"},
      {R"({"hooks":{"Stop":[7]}})", {}, "Stop contains a hook group that is not an object"},
      {R"({"hooks":{"Stop":[{"hooks":{}}]}})", {}, "Stop contains a hook group that is not an object"},
  };
  for (const auto& row : rows) {
    const auto preview = plan_of(formatted(row.before), command());
    EXPECT_EQ(preview.warnings, row.warnings) << row.before;
    EXPECT_EQ(preview.blocked, !row.refusal.empty()) << row.before;
    if (!row.refusal.empty()) {
      EXPECT_EQ(preview.blockedReason, row.refusal);
      EXPECT_EQ(preview.diff, "");
      // The hash comes from the blocked preview itself, so the refusal is due to the content and
      // not to a stale hash.
      const auto applied = apply_claude_settings(settings(), preview.diffHash, command(), config);
      EXPECT_EQ(error_text(applied.error()), "refusing to write: " + row.refusal);
    }
  }
  // The user's group keeps its two entries, ours follows it.
  const Json doc = Json::parse(plan_of(formatted(rows[2].before), command()).new_text);
  EXPECT_EQ(doc["hooks"]["PreToolUse"].size(), 2u);
  // The group held /a, ours and /b. Ours is taken out of the middle and written again as a
  // separate group with the timeout for PreToolUse.
  EXPECT_EQ(doc["hooks"]["PreToolUse"][0]["hooks"].size(), 2u);
  EXPECT_EQ(doc["hooks"]["PreToolUse"][1]["hooks"][0]["timeout"], 600);
  // Here planning itself fails, unlike the blocked previews above: the text is either broken JSON
  // or has something other than an object at the top.
  for (const char* text : {"[1]", "{\"hooks\": ", "\"x\""}) {
    put(settings(), text);
    EXPECT_FALSE(plan_claude_settings(settings(), command(), config)) << text;
  }
}

TEST_F(ClaudeSettings, OldEntriesAndOurStatusLineAreReplacedTheUsersAreKept) {
  const std::string before = formatted(
      R"({"statusLine":{"type":"command","command":"/old/tam-boa-desktop --claude-statusline"},"hooks":{"PreToolUse":[{"matcher":"*","hooks":[{"type":"http","url":"http://127.0.0.1:5/hook/claude","headers":{"X-Tam-Boa":"claude-code"}}]}]}})");
  Json doc = Json::parse(plan_of(before, command()).new_text);
  // The old entry has no command and is known by its URL and header. Its group would be empty
  // without it, so the group goes too and only the new one remains.
  EXPECT_EQ(doc["hooks"]["PreToolUse"].size(), 1u);
  EXPECT_EQ(doc["hooks"]["PreToolUse"][0]["hooks"][0]["command"], command());
  // The old status line points to another path but carries --claude-statusline, which marks it as
  // ours. The user's "~/line.sh" below lacks the flag and is kept.
  EXPECT_EQ(doc["statusLine"]["command"], hook_program + " --claude-statusline");
  doc = Json::parse(plan_of(formatted(R"({"statusLine":{"type":"command","command":"~/line.sh"}})"), command()).new_text);
  EXPECT_EQ(doc["statusLine"]["command"], "~/line.sh");
}

TEST_F(ClaudeSettings, ApplyCreatesWithAMarkerAndAPlanTwiceHasNothingToWrite) {
  const auto preview = plan_of("", command());
  const auto applied = apply_claude_settings(settings(), preview.diffHash, command(), config);
  ASSERT_TRUE(applied) << error_text(applied.error());
  EXPECT_TRUE(fs::exists(*applied)) << "the answer names a file that is there";
  // There was no settings file to back up, so the path returned is that of a marker recording that
  // the file was created.
  EXPECT_NE(applied->filename().string().find(".tamboa-created-"), std::string::npos);
  const auto again = plan_claude_settings(settings(), command(), config);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->diff, "No changes.\n");
  // This hash matches the current file, but the plan contains no change. The call below uses the
  // hash from before the file existed, so it fails for being stale instead.
  EXPECT_EQ(error_text(apply_claude_settings(settings(), again->diffHash, command(), config).error()), "nothing to write");
  EXPECT_EQ(error_text(apply_claude_settings(settings(), preview.diffHash, command(), config).error()),
            "the settings changed after the preview; look at the diff again");
  // Removal mode: a blank command takes ours out and keeps the keys.
  const auto removal = plan_claude_settings(settings(), "  ", config);
  ASSERT_TRUE(removal);
  const Json doc = Json::parse(removal->new_text);
  // The status line key disappears as a whole, while an event keeps its key with an empty list.
  EXPECT_FALSE(doc.contains("statusLine"));
  EXPECT_EQ(doc["hooks"]["Stop"], Json::array());
}

TEST(ClaudeRepairTests, ArgumentFormAndOutdatedEntries) {
  // Wraps one entry in the smallest settings text that holds it, as the only hook under Stop.
  const auto with = [](const std::string& entry) { return R"({"hooks":{"Stop":[{"hooks":[)" + entry + "]}]}}"; };
  const std::string split = R"({"command":"/h/tam-boa-hook","args":["-e","claude"]})";
  const std::string whole = R"({"command":"/h/tam-boa-hook -e claude"})";
  const std::string amp = R"({"command":"& \"C:\\h\\tam-boa-hook.exe\" -e claude"})";
  const std::string url = R"({"type":"http","url":"http://127.0.0.1:5/hook/claude"})";
  const std::string foreign = R"({"command":"/usr/bin/x"})";
  // An own entry needs the argument form if it isn't already split into command and args. It is
  // outdated if it has the "& " form, the URL or the old program name. Text that can't be parsed
  // is still searched for the old name, so "not json & tamboa-hook" is outdated though no entry
  // can be read from it. In the last row a current command outside "hooks" counts as outdated too.
  const struct {
    std::string text;
    bool argument_form;
    bool outdated;
  } rows[] = {
      {with(split), false, false},
      {with(whole), true, false},
      {with(amp), true, true},
      {with(url), true, true},
      {with(R"({"command":"tamboa-hook claude"})"), true, true},
      {with(foreign), false, false},
      {with(foreign) + " ", false, false},
      {"not json & tamboa-hook", false, true},
      {"not json", false, false},
      {"[1]", false, false},
      {R"({"hooks":{},"x":"/h/tam-boa-hook -e claude"})", false, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(needs_argument_form(row.text), row.argument_form) << row.text;
    EXPECT_EQ(has_outdated_entry(row.text), row.outdated) << row.text;
  }
}

TEST(ClaudeOwnEntries, CommandUrlHeaderAndStatusLine) {
  // Case doesn't matter, and one sign is enough: the header, the local URL, or our name in the
  // command or in args. TAM-BO~1.EXE is the kind of short name Windows gives to long file names.
  // The status line flag doesn't make an entry a hook, and a bare string is neither, since the
  // flag is looked for inside an object.
  const struct {
    const char* value;
    bool hook;
    bool status;
  } rows[] = {
      {R"({"headers":{"X-Tam-Boa":"claude-code"}})", true, false},
      {R"({"url":"http://127.0.0.1:9/hook"})", true, false},
      {R"({"command":"C:/x/TAMBOA/bin/run.exe"})", true, false},
      {R"({"command":"/opt/TAM-BO~1.EXE"})", true, false},
      {R"({"command":"/opt/run","args":["tam-boa-hook"]})", true, false},
      {R"({"command":"/opt/run --claude-statusline"})", false, true},
      {R"({"command":"/opt/run","args":["--claude-statusline"]})", false, true},
      {R"("--claude-statusline")", false, false},
      {R"({"command":"/usr/bin/x"})", false, false},
  };
  for (const auto& row : rows) {
    const auto value = Json::parse(row.value);
    EXPECT_EQ(is_own_claude_hook(value), row.hook) << row.value;
    EXPECT_EQ(is_own_status_line(value), row.status) << row.value;
  }
}

TEST_F(ClaudeSettings, OneLocationHonouringClaudeConfigDir) {
  EXPECT_EQ(*claude_settings_path(), settings());
  const fs::path other = home / "claude-elsewhere";
  ::setenv("CLAUDE_CONFIG_DIR", other.c_str(), 1);
  EXPECT_EQ(*claude_settings_path(), other / "settings.json");
  // All three kinds share one settings file, so the variable has to move them together.
  for (auto kind : {AgentKind::claude, AgentKind::claude_ide, AgentKind::claude_desktop}) {
    EXPECT_EQ(*profile::config_path(kind), other / "settings.json");
  }
  ::setenv("CLAUDE_CONFIG_DIR", "relative/dir", 1);
  // A relative folder is refused, since its meaning would depend on the working directory. An
  // empty value counts as not set.
  EXPECT_FALSE(claude_settings_path());
  ::setenv("CLAUDE_CONFIG_DIR", "", 1);
  EXPECT_EQ(*claude_settings_path(), settings());
  ::unsetenv("CLAUDE_CONFIG_DIR");
}

// A stub claude on PATH that counts how often it is asked.
class ClaudeVersionGate : public installers_test::InstallerHome {
 protected:
  // Each run appends a line to "asked" before anything else, so failed runs count as well. An
  // argument other than --version ends with code 9. PATH is replaced, not extended, so that an
  // installed claude can't answer in its place; the script manages because echo and [ are built
  // into the shell.
  void stub(const std::string& version, int exit_code = 0) {
    const fs::path bin = home / "bin";
    fs::create_directories(bin);
    const fs::path script = bin / "claude";
    std::ofstream(script) << "#!/bin/sh\necho run >> '" << (home / "asked").string() << "'\n"
                          << "[ \"$1\" = --version ] || exit 9\necho '" << version << "'\nexit " << exit_code << "\n";
    ::chmod(script.c_str(), 0755);
    ::setenv("PATH", bin.c_str(), 1);
  }
  // A missing file reads as zero lines, which means the stub never ran.
  int asked() const {
    std::ifstream in(home / "asked");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  void TearDown() override {
    ::setenv("PATH", saved_path.c_str(), 1);
    InstallerHome::TearDown();
  }
  // Set when the fixture is constructed, before a test can call stub() and change PATH.
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
};

TEST_F(ClaudeVersionGate, AskedOncePerProbe) {
  stub("2.1.139 (Claude Code)");
  ClaudeVersionProbe probe;
  EXPECT_EQ(probe.version(), "2.1.139 (Claude Code)");
  EXPECT_EQ(probe.version(), "2.1.139 (Claude Code)");
  // The second call was answered from the probe's kept result.
  EXPECT_EQ(asked(), 1);
  // A version is printed here, but exit code 3 makes the answer unusable. A claude that can't be
  // found gives no version either.
  stub("1.0.0", 3);
  EXPECT_FALSE(read_claude_version());
  ::setenv("PATH", (home / "nothing").c_str(), 1);
  EXPECT_FALSE(read_claude_version());
}

TEST_F(ClaudeVersionGate, TheVersionPicksTheForm) {
  // The quoted form starts at 2.1.139. Numbers are compared part by part, so 2.0.500 is too old
  // although 500 is greater than 139. A suffix like "-beta" is ignored and a leading plus
  // accepted, but a minus, fewer than three parts or a number too large to hold means no.
  const struct {
    const char* version;
    bool quoted;
  } rows[] = {
      {"2.1.139 (Claude Code)", true}, {"2.1.139-beta", true}, {"2.2.0", true},  {"3.0.0", true},
      {"+2.1.140", true},              {"2.1.138", false},      {"2.0.500", false}, {"-2.1.139", false},
      {"", false},                     {"2", false},            {"2.1", false},     {"99999999999999999999.1.1", false},
  };
  for (const auto& row : rows) EXPECT_EQ(takes_quoted_claude_form(row.version), row.quoted) << row.version;
  const fs::path exe = home / "opt" / "Tam Boa" / "tam-boa-desktop";
  // The function stands in for asking the real program, so the chosen version alone decides the
  // form.
  const hookbin::HookProgramOptions options{exe, [] { return std::optional<std::string>("2.1.139"); }};
  for (auto kind : {AgentKind::claude, AgentKind::claude_ide, AgentKind::claude_desktop}) {
    // The command names tam-boa-hook in the folder of the desktop program, not the desktop program
    // itself.
    EXPECT_EQ(*hookbin::hook_command(kind, options), "\"" + (exe.parent_path() / "tam-boa-hook").string() + "\" -e claude");
  }
  const fs::path plain_exe = home / "opt" / "tamboa" / "tam-boa-desktop";
  const hookbin::HookProgramOptions older{plain_exe, [] { return std::optional<std::string>("2.1.138"); }};
  EXPECT_EQ(*hookbin::hook_command(AgentKind::claude, older), (plain_exe.parent_path() / "tam-boa-hook").string() + " -e claude");
  // An unknown version is treated like an old one and gives the unquoted form.
  const hookbin::HookProgramOptions none{plain_exe, [] { return std::optional<std::string>(); }};
  EXPECT_EQ(*hookbin::hook_command(AgentKind::claude_ide, none), (plain_exe.parent_path() / "tam-boa-hook").string() + " -e claude");
  // The process-wide probe runs the stub at most once however often asked.
  stub("2.1.139");
  // With no function given, the version comes from the probe shared by the whole process.
  const hookbin::HookProgramOptions real{plain_exe, {}};
  for (int i = 0; i < 3; ++i) hookbin::hook_command(AgentKind::claude, real);
  // At most one, not exactly one: if the shared probe was already asked earlier in this process,
  // the stub doesn't run at all.
  EXPECT_LE(asked(), 1);
}

}  // namespace
}  // namespace tamboa::install
