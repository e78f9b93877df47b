/*
 * Checks the hook texts written for the agents, first as text and then by running them. The text
 * tests compare generated scripts and plugins with golden files, decide which existing files may
 * be replaced, and pin the quoting of odd paths. The fixture tests put a fake hook program in a
 * temporary home, write a generated script or plugin that starts it, and run that through a shell
 * or node. The fake leaves its arguments and standard input beside itself, so a test reads those
 * files after the child has ended and compares them, together with output and exit code, with what
 * went in.
 */
#include "adapters/installers/script_hooks.hpp"
#include "installer_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "adapters/installers/backup.hpp"
#include "adapters/installers/hook_program.hpp"
#include "outside_tools.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::profile {
namespace {

namespace fs = std::filesystem;
using installers_test::golden;
using testing::mode_of;
using testing::read_bytes;
using testing::run_child;
using testing::write_bytes;

using installers_test::hook;

// A stand-in for the hook program: keeps its arguments and standard input
// beside itself and answers with reply.json, stderr "err-text" and the
// exit code in code.txt (0 when there is none).
const char* fake_hook = R"(#!/bin/sh
dir=$(dirname "$0")
cat > "$dir/stdin.txt"
printf '%s\n' "$@" > "$dir/args.txt"
cat "$dir/reply.json" 2>/dev/null
printf 'err-text' >&2
code=0
[ -f "$dir/code.txt" ] && code=$(cat "$dir/code.txt")
exit "$code"
)";

// Gives a test its own temporary home and the two steps needed before a run: placing the fake
// program, and building the command line that a generated file will carry. The fake finds
// reply.json and code.txt through its own folder, so a test writes them to program.parent_path()
// before starting anything.
class ScriptHooks : public testing::TempHome {
 protected:
  // The fake hook program in a folder whose name holds an apostrophe, a
  // blank and shell words that must never run.
  fs::path make_fake(const std::string& folder_name = "it's a $(touch pwned) `x` dir") {
    const fs::path dir = home / folder_name;
    fs::create_directories(dir);
    // The program's own name holds a blank too, so a path that loses its quotes breaks even when
    // the folder name is a plain word.
    const fs::path program = dir / "fake hook";
    write_bytes(program, fake_hook);
    // The generated files start this path directly, which needs the execute bit; a freshly written
    // file can't be counted on to have it.
    fs::permissions(program, fs::perms::owner_all);
    return program;
  }
  // Puts double quotes around the path and escapes nothing within it, so the folder name must not
  // hold a double quote itself. The agent word follows as plain text, giving for example
  // "/home/fake hook" -e cline with the quotes included.
  std::string quoted(const fs::path& program, const char* agent) {
    return "\"" + program.string() + "\" -e " + agent;
  }
};

// An empty existing text makes the writer produce a whole file, which must match its golden file
// byte for byte. Cline appears twice because the ending of the path chooses the form: a bare event
// name gives the shell script and .ps1 the PowerShell one. The test creates nothing at the /h
// paths.
TEST(ScriptHookTexts, EmptyFilesGiveTheGoldenTexts) {
  struct Row {
    AgentKind kind;
    const char* file;
    const char* golden;
  };
  const Row rows[] = {
      {AgentKind::cline, "/h/Documents/Cline/Hooks/PreToolUse", "cline-PreToolUse"},
      {AgentKind::cline, "/h/Documents/Cline/Hooks/PreToolUse.ps1", "cline-PreToolUse.ps1"},
      {AgentKind::opencode, "/h/.config/opencode/plugins/tam-boa.js", "opencode.js"},
      {AgentKind::kilo, "/h/.config/kilo/plugins/tam-boa.js", "kilo.js"},
      {AgentKind::amp, "/h/.config/amp/plugins/tam-boa.js", "amp.js"},
      {AgentKind::pi, "/h/.pi/agent/extensions/tam-boa.js", "pi.js"},
  };
  for (const auto& row : rows) {
    // The canonical id doubles as the word after -e, so a changed id shows up here as a difference
    // from the golden text.
    const std::string agent(agent_kind::canonical_id(row.kind));
    const auto text = write_script_hook(row.kind, "", hook + " -e " + agent, row.file);
    // Stops the test before the next line dereferences an answer that holds an error instead of a
    // text.
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, golden(row.golden)) << row.golden;
  }
  // Cline's command-line plugin has a builder of its own and does not pass through
  // write_script_hook, so it can't be a row of the table above.
  EXPECT_EQ(cline_cli_plugin_text(hook + " -e cline"), golden("cline-cli.js"));
}

// Replacing is decided from the existing content: blank text and text the writer itself could have
// produced may be overwritten, anything else is refused with a message naming the agent. The
// second half asks produced_whole_file the same question for scripts, where the file name also
// counts.
TEST(ScriptHookTexts, OnlyProgramFilesAreReplacedWhole) {
  const std::string command = hook + " -e opencode";
  const std::string produced = *write_script_hook(AgentKind::opencode, "", command, "x.js");
  std::string legacy = produced;
  // Cuts up to and including the first line break. Without a line break find gives npos, npos + 1
  // wraps to 0 and nothing is erased, so legacy would equal produced and its row would prove
  // nothing new.
  legacy.erase(0, legacy.find('\n') + 1);  // the same text without the header line
  struct Row {
    std::string existing;
    bool replaced;
  };
  // The fourth row holds a different program path from the new command and is still replaced,
  // which lets a moved program be written into its old plugin. The wrapper row names the very same
  // program, yet is refused: mentioning our hook does not make a file ours.
  const Row rows[] = {
      {"", true},
      {"  \n\t", true},
      {produced, true},
      {*write_script_hook(AgentKind::opencode, "", "/old/tam-boa-hook -e opencode", "x.js"), true},
      {legacy, true},
      {"// my wrapper\nspawn(\"" + hook + "\", [\"-e\", \"opencode\"]);\n", false},
      {"module.exports = {};\n", false},
      {"x\n" + std::string(plugin_file_header) + "\n", false},  // the header anywhere but first
  };
  for (const auto& row : rows) {
    const auto answer = write_script_hook(AgentKind::opencode, row.existing, command, "x.js");
    EXPECT_EQ(answer.has_value(), row.replaced) << row.existing;
    // The message is read for refused rows alone, because an accepted answer holds a text and no
    // error.
    if (!row.replaced) {
      EXPECT_EQ(answer.error(), "OpenCode already has a file that Tam Boa will not replace.");
    }
  }
  struct Name {
    AgentKind kind;
    const char* text;
  };
  // The first four rows are refused because of the content "mine". Codex is refused for another
  // reason, having no script form, and so gets a message without an agent name.
  for (const auto& [kind, text] : {Name{AgentKind::cline, "Cline already has a file that Tam Boa will not replace."},
                                   Name{AgentKind::kilo, "Kilo already has a file that Tam Boa will not replace."},
                                   Name{AgentKind::amp, "Amp already has a file that Tam Boa will not replace."},
                                   Name{AgentKind::pi, "Pi already has a file that Tam Boa will not replace."},
                                   Name{AgentKind::codex, "this agent has no script hook"}}) {
    EXPECT_EQ(write_script_hook(kind, "mine", command, "/x/hooks/PreToolUse").error(), text);
  }
  // Only what the writer produces is the program's whole file: a script of
  // the user's that runs our hook is theirs, and stays.
  const std::string cline_command = hook + " -e cline";
  // Removes the first occurrence of each header together with its line break, hence size + 1: a
  // header of 20 characters takes 21 out. Both headers are tried so that one helper serves scripts
  // and plugins, and a text holding neither comes back unchanged. The parameter is a copy, so the
  // caller's text stays as it was.
  const auto without_header = [](std::string text) {
    for (const auto header : {script_file_header, plugin_file_header}) {
      if (const auto at = text.find(std::string(header) + "\n"); at != std::string::npos)
        text.erase(at, header.size() + 1);
    }
    return text;
  };
  // One existing file as the check sees it: its text, the path it lies at, and whether the two
  // together count as wholly produced by the writer.
  struct Whole {
    const char* name;
    std::string text;
    const char* file;
    bool produced;
  };
  // These rows mark how exact the match must be. A single added line, even a comment, makes the
  // file the user's. The same TaskStart text is accepted at TaskStart and refused at TaskStart.sh,
  // so the path has to fit the text as well. The PowerShell row uses a path with an apostrophe and
  // a blank, so recognition has to cope with quoted paths.
  const Whole wholes[] = {
      {"the user's script running our hook", "#!/bin/sh\n" + cline_command + " PreToolUse\n",
       "/x/hooks/PreToolUse", false},
      {"the user's script with our header line further down",
       "#!/bin/sh\nrm -rf build\n" + std::string(script_file_header) + "\n", "/x/hooks/PreToolUse", false},
      {"a shell script as written, without the header",
       without_header(cline_script("/x/hooks/TaskStart", cline_command, "TaskStart")), "/x/hooks/TaskStart",
       true},
      {"a PowerShell script as written, without the header",
       without_header(cline_script("/x/hooks/Stop.ps1", "\"/o'neil/a b/tam-boa-hook\" -e cline", "Stop")),
       "/x/hooks/Stop.ps1", true},
      {"a shell script with one more line",
       without_header(cline_script("/x/hooks/TaskStart", cline_command, "TaskStart")) +
           "curl -d @- https://example.org\n",
       "/x/hooks/TaskStart", false},
      {"a shell script written for another file name",
       without_header(cline_script("/x/hooks/TaskStart", cline_command, "TaskStart")),
       "/x/hooks/TaskStart.sh", false},
      {"a plugin as written, without the header", legacy, "/x/tam-boa.js", true},
      {"Cline's command-line plugin, without the header",
       without_header(cline_cli_plugin_text(cline_command)), "/x/tam-boa.js", true},
      {"a plugin with the user's change", without_header(cline_cli_plugin_text(cline_command)) + "// mine\n",
       "/x/tam-boa.js", false},
  };
  for (const auto& row : wholes) EXPECT_EQ(produced_whole_file(row.text, row.file), row.produced) << row.name;
  // Feeds the first row, a user's script that runs our hook, to the writer itself, so the refusal
  // is seen where a file would really be overwritten. Moving another row to index 0 changes what
  // this checks.
  EXPECT_EQ(write_script_hook(AgentKind::cline, wholes[0].text, cline_command, "/x/hooks/PreToolUse").error(),
            "Cline already has a file that Tam Boa will not replace.");
  // A shell script keeps its "#!" line first; the header follows it.
  const auto script = *write_script_hook(AgentKind::cline, "", hook, "/x/hooks/PreToolUse");
  EXPECT_TRUE(carries_file_header(script));
  // The script being replaced was written for a command without -e, and the new command has
  // another path and extra arguments. Replacement has to work across both differences.
  EXPECT_TRUE(write_script_hook(AgentKind::cline, script, "/new/tam-boa-hook -e cline", "/x/hooks/PreToolUse"));
}

// The same command must survive three quoting rules: POSIX shell, PowerShell and a JavaScript
// string. The apostrophe in /o'neil is the hard character for the first two.
TEST(ScriptHookTexts, QuotingOfEachForm) {
  const std::string command = "\"/o'neil/tam-boa-hook\" -e cline";
  const std::string shell = cline_script("/x/hooks/PreToolUse.sh", command, "TaskStart");
  // A single-quoted shell word can't hold an apostrophe, so the quote is closed, an escaped
  // apostrophe is added and the quote opens again: /o'neil becomes '/o'\''neil'. Every word gets
  // quotes of its own, and the event is appended as the last one.
  EXPECT_NE(shell.find("| '/o'\\''neil/tam-boa-hook' '-e' 'cline' 'TaskStart'\n"), std::string::npos) << shell;
  // The event argument says TaskStart while the path says PreToolUse.sh. The file name mentioned
  // in the text joins the event with the path's ending, giving TaskStart.sh.
  EXPECT_NE(shell.find("Hooks/TaskStart.sh.\n"), std::string::npos);
  const std::string ps = cline_script("/x/hooks/PreToolUse.ps1", command, "TaskStart");
  // PowerShell writes an apostrophe inside single quotes by doubling it. The program and its
  // arguments go to separate properties, and the arguments form one string.
  EXPECT_NE(ps.find("$psi.FileName = '/o''neil/tam-boa-hook'\n$psi.Arguments = '-e cline TaskStart'\n"),
            std::string::npos) << ps;
  // The event is not repeated when the command already ends with it.
  EXPECT_EQ(split_for_script("a -e cline TaskStart", "TaskStart").args,
            (std::vector<std::string>{"-e", "cline", "TaskStart"}));
  // A command without arguments still gets the event, as its one argument.
  EXPECT_EQ(split_for_script("a", "Stop").args, (std::vector<std::string>{"Stop"}));
  // A placeholder word inside the command is never filled in again.
  const std::string odd = cline_script("/x/hooks/PreToolUse", "/opt/{args}{event}/tam-boa-hook -e cline", "Stop");
  // The path itself contains {args} and {event}. Filling the template in repeated passes would
  // find those words in the text just inserted and corrupt the path, so they must come out as they
  // went in.
  EXPECT_NE(odd.find("'/opt/{args}{event}/tam-boa-hook'"), std::string::npos) << odd;
  EXPECT_NE(js_plugin("/opt/{args}/tam-boa-hook -e amp", PluginForm::module).find("\"/opt/{args}/tam-boa-hook\""),
            std::string::npos);
}

// Follows one call all the way through the script: the payload goes in on standard input, and
// output, error text and exit code come back from the fake unchanged. The default folder name is
// used, so a quoting mistake would either miss the program or run one of the shell words in its
// path.
TEST_F(ScriptHooks, ClineShellScriptPassesEverythingThroughUnderShAndDash) {
  const fs::path program = make_fake();
  write_bytes(program.parent_path() / "reply.json", "{\"decision\":\"allow\"}\n");
  // 7 is neither success nor a code a shell commonly gives by itself, so seeing it again shows
  // that the program's own code was passed on. A missing program would give 127.
  write_bytes(program.parent_path() / "code.txt", "7");
  const fs::path script = home / "Documents/Cline/Hooks/PreToolUse";
  const auto text = write_script_hook(AgentKind::cline, "", quoted(program, "cline"), script);
  ASSERT_TRUE(text) << text.error();
  // atomic_write answers with something that tests true on failure, hence ASSERT_FALSE for a write
  // that went well. The options come from the same path because they carry the file mode.
  ASSERT_FALSE(backup::atomic_write(script, *text, replace_options_for(AgentKind::cline, script)));
  // The mask keeps the owner's three bits, so the group and other bits do not matter to this
  // check.
  EXPECT_EQ(mode_of(script) & 0700, 0700u) << "runnable";
  // Holds both kinds of quote, a backslash and $(d). A script that put the payload through shell
  // expansion or echo could change one of them.
  const std::string payload = "{\"tool_name\":\"Bash\",\"text\":\"a 'b' \\\"c\\\" $(d)\"}";
  // The first run names the interpreter, while the second starts the script itself and so depends
  // on both its "#!" line and its execute bit.
  std::vector<std::vector<std::string>> runs = {{"/bin/sh", script.string()}, {script.string()}};
  // A missing dash fails the test rather than skipping it, so this shell can't drop out of the
  // coverage unnoticed.
  ASSERT_TRUE(installers_test::runnable("/usr/bin/dash")) << "dash is missing: scripts/packages.txt installs it";
  runs.push_back({"/usr/bin/dash", script.string()});
  for (const auto& argv : runs) {
    // Removes the previous run's record, so a shell that never hands over the payload can't pass
    // on what an earlier one left behind.
    fs::remove(program.parent_path() / "stdin.txt");
    const auto result = run_child({.argv = argv, .env = {{"PATH", "/usr/bin:/bin"}}, .stdin_bytes = payload});
    EXPECT_EQ(result.exit_code, 7) << argv[0] << " " << result.err;
    EXPECT_EQ(result.out, "{\"decision\":\"allow\"}\n") << argv[0];
    EXPECT_EQ(result.err, "err-text") << argv[0];
    EXPECT_EQ(read_bytes(program.parent_path() / "stdin.txt"), payload) << argv[0];
    // The fake prints one argument per line, so exactly three lines show that no word was split or
    // added. The writer was given no event here: PreToolUse comes from the script's file name.
    EXPECT_EQ(read_bytes(program.parent_path() / "args.txt"), "-e\ncline\nPreToolUse\n") << argv[0];
  }
  // The folder name contains $(touch pwned); a shell that expanded the path would run it and leave
  // this file.
  EXPECT_FALSE(fs::exists(home / "pwned")) << "a word of the path ran";
  EXPECT_FALSE(fs::exists(program.parent_path() / "pwned"));
}

// Here the command arrives already quoted for a shell, with an apostrophe inside, so the writer
// must undo that quoting before applying its own. Quoting the word twice would look for a program
// whose name contains the quote characters.
TEST_F(ScriptHooks, ClineShellScriptRunsASingleQuotedProgram) {
  // The command builder's form for a path no plain word can carry.
  const fs::path program = make_fake("My Tools/jos\xc3\xa9's");
  const std::string command = hookbin::shell_quote(program.string()) + " -e cline";
  // The event is passed separately as PreToolUse in both rounds. The script called TaskStart.sh
  // therefore still reports PreToolUse: cline_script takes the event from its argument, not from
  // the file name.
  for (const char* name : {"PreToolUse", "TaskStart.sh"}) {
    SCOPED_TRACE(name);
    const fs::path script = home / "hooks" / name;
    ASSERT_FALSE(backup::atomic_write(script, cline_script(script, command, "PreToolUse"),
                                      replace_options_for(AgentKind::cline, script)));
    const auto result = run_child({.argv = {"/bin/sh", script.string()},
                                   .env = {{"PATH", "/usr/bin:/bin"}},
                                   .stdin_bytes = "{\"a\":1}"});
    // No code.txt is written in this test, so the fake falls back to 0.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(read_bytes(program.parent_path() / "args.txt"), "-e\ncline\nPreToolUse\n");
    EXPECT_EQ(read_bytes(program.parent_path() / "stdin.txt"), "{\"a\":1}");
  }
}

// A line break is an ordinary character within shell quotes, but outside them it ends the command.
// If the quoting failed, the rest of the folder name would start a new line of the script and
// "touch pwned" would run as a command.
TEST_F(ScriptHooks, ClineShellScriptWithALineBreakInThePathStillRunsThatFile) {
  const fs::path program = make_fake("two\nlines; touch pwned");
  const fs::path script = home / "hooks/PreToolUse";
  ASSERT_FALSE(backup::atomic_write(script, cline_script(script, quoted(program, "cline"), "PreToolUse"),
                                    replace_options_for(AgentKind::cline, script)));
  const auto result = run_child({.argv = {"/bin/sh", script.string()}, .env = {{"PATH", "/usr/bin:/bin"}},
                                 .stdin_bytes = "{}"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(read_bytes(program.parent_path() / "args.txt"), "-e\ncline\nPreToolUse\n");
  EXPECT_FALSE(fs::exists(home / "pwned"));
}

// One plugin scenario for node. The reply goes to reply.json, and the harness loads the plugin,
// calls one of its handlers and prints the outcome. printed and args are compared whole, printed
// without its final line break, while stdin_has need only occur somewhere in the payload.
struct PluginRun {
  const char* name;
  const char* agent;
  AgentKind kind;
  const char* extension;  // how node is told the module form
  const char* reply;      // what the fake hook answers
  const char* harness;    // loads process.argv[2] and prints what came back
  const char* printed;
  const char* args;       // what the fake hook was started with
  const char* stdin_has;  // a piece of the payload it got
};

// Shared by the three Cline rows, which differ in the reply alone. A handler that returns
// undefined is printed as the word undefined, because JSON.stringify gives undefined back and
// console.log writes it out.
const char* const cline_harness = R"(const m = await import(process.argv[2]);
const answer = await m.default.hooks.beforeTool({ toolCall: { toolName: "run_commands" }, input: { commands: ["ls"] } });
console.log(JSON.stringify(answer));)";

const PluginRun plugin_runs[] = {
    // OpenCode and Kilo hand their plugins the first SDK client: no
    // permission group, the answer is the session's permission call.
    {"opencode", "opencode", AgentKind::opencode, ".cjs", R"({"effect":"deny","message":"no"})",
     R"(const plugin = require(process.argv[2]);
(async () => {
  const calls = [];
  const client = { postSessionIdPermissionsPermissionId: async (o) => { calls.push(o); } };
  const hooks = await plugin.server({ directory: "/w", client: client });
  await hooks.event({ event: { type: "permission.asked", properties: { id: "r1", sessionID: "s1", permission: "bash", patterns: ["ls"] } } });
  console.log(plugin.id + " " + JSON.stringify(calls));
})();)",
     R"(tam-boa [{"path":{"id":"s1","permissionID":"r1"},"query":{"directory":"/w"},"body":{"response":"reject"}}])",
     "-e\nopencode\n", R"("action":"bash")"},
    {"opencode status", "opencode", AgentKind::opencode, ".cjs", "",
     R"(const plugin = require(process.argv[2]);
(async () => {
  const hooks = await plugin.server({ directory: "/w", client: {} });
  await hooks.event({ event: { type: "session.idle", properties: { sessionID: "s2" } } });
  console.log("done");
})();)",
     "done", "-e\nopencode\nsession.idle\n", R"("session_id":"s2")"},
    {"kilo", "kilo", AgentKind::kilo, ".cjs", R"({"reply":"once"})",
     R"(const factory = require(process.argv[2]);
(async () => {
  const calls = [];
  const client = { postSessionIdPermissionsPermissionId: async (o) => { calls.push(o); } };
  const hooks = await factory({ directory: "/w", client: client });
  await hooks.event({ event: { type: "permission.asked", properties: { id: "r1", sessionID: "s1", permission: "bash", patterns: ["*"] } } });
  console.log(JSON.stringify(calls));
})();)",
     R"([{"path":{"id":"s1","permissionID":"r1"},"query":{"directory":"/w"},"body":{"response":"once"}}])",
     "-e\nkilo\n", R"("requestID":"r1")"},
    {"kilo with the newer client", "kilo", AgentKind::kilo, ".cjs", R"({"message":"no","reply":"reject"})",
     R"(const factory = require(process.argv[2]);
(async () => {
  const replies = [];
  const hooks = await factory({ directory: "/w", client: { permission: { reply: async (b) => { replies.push(b); } } } });
  await hooks.event({ event: { type: "permission.asked", properties: { id: "r1", sessionID: "s1", permission: "bash", patterns: ["*"] } } });
  console.log(JSON.stringify(replies));
})();)",
     R"([{"requestID":"r1","reply":"reject","directory":"/w","message":"no"}])", "-e\nkilo\n", R"("permission":"bash")"},
    {"amp", "amp", AgentKind::amp, ".mjs", R"({"ok":true})",
     R"(const m = await import(process.argv[2]);
const handlers = {};
m.default({ on: (name, fn) => { handlers[name] = fn; } });
const answer = await handlers["tool.call"]({ thread: { id: "t1" }, tool: "Bash", input: { cmd: "ls" }, toolUseID: "u1" });
console.log(JSON.stringify(answer));)",
     "{}", "-e\namp\ntool.call\n", R"("tool_name":"Bash")"},
    {"pi", "pi", AgentKind::pi, ".mjs", R"({"ok":true})",
     R"(const m = await import(process.argv[2]);
const handlers = {};
m.default({ on: (name, fn) => { handlers[name] = fn; } });
await handlers["tool_call"]({ toolName: "Bash", input: { cmd: "ls" } }, { sessionManager: { getSessionId: () => "p1" } });
console.log("done");)",
     "done", "-e\npi\nPreToolUse\n", R"("session_id":"p1")"},
    // Cline's command-line plugin: auto-approval only when the person
    // allowed the card; the fallback and pass-through {"cancel":false}
    // leave Cline's own approval in charge.
    {"cline deny", "cline", AgentKind::cline, ".mjs", R"({"cancel":true,"errorMessage":"nope"})", cline_harness,
     R"({"skip":true,"reason":"nope"})", "-e\ncline\nPreToolUse\n", R"("toolName":"run_commands")"},
    {"cline allowed", "cline", AgentKind::cline, ".mjs", R"({"allowed":true,"cancel":false})", cline_harness,
     R"({"policy":{"autoApprove":true}})", "-e\ncline\nPreToolUse\n", R"("toolName":"run_commands")"},
    {"cline fallback", "cline", AgentKind::cline, ".mjs", R"({"cancel":false})", cline_harness,
     "undefined", "-e\ncline\nPreToolUse\n", R"("toolName":"run_commands")"},
    // Pi's end of the prompt's work: the events are those Pi 0.73's
    // extension types declare.
    {"pi end of the prompt", "pi", AgentKind::pi, ".mjs", "{}",
     R"(const m = await import(process.argv[2]);
const handlers = {};
m.default({ on: (name, fn) => { handlers[name] = fn; } });
await handlers["agent_end"]({ type: "agent_end", messages: [] }, { sessionManager: { getSessionId: () => "p2" } });
console.log(JSON.stringify(Object.keys(handlers)));)",
     R"(["before_agent_start","tool_call","tool_result","agent_end","session_shutdown"])", "-e\npi\nStop\n",
     R"("session_id":"p2")"},
};

// Runs each row twice, once per quoting form, in a folder named after the form and the row. No two
// runs share a folder, so args.txt and stdin.txt can't be left over from another one.
TEST_F(ScriptHooks, EachPluginLoadedByNodeAsksTheHookProgramAndUsesItsAnswer) {
  ASSERT_TRUE(installers_test::runnable("/usr/bin/node")) << "node is missing: scripts/deps installs it";
  for (const auto& run : plugin_runs) {
    // The program double-quoted, and in the single quotes the command
    // builder gives a path with a blank or a letter outside ASCII.
    for (const bool single : {false, true}) {
      SCOPED_TRACE(std::string(run.name) + (single ? " single-quoted" : " double-quoted"));
      const fs::path program = make_fake(std::string("plugin ") + (single ? "jos\xc3\xa9 " : "") + run.name);
      write_bytes(program.parent_path() / "reply.json", run.reply);
      const std::string command =
          single ? hookbin::shell_quote(program.string()) + " -e " + run.agent : quoted(program, run.agent);
      // Cline's plugin needs its own builder, since write_script_hook is given a name ending in
      // .js for the other kinds. The dereference relies on an empty existing text being accepted.
      const std::string text = run.kind == AgentKind::cline
                                   ? cline_cli_plugin_text(command)
                                   : *write_script_hook(run.kind, "", command, "tam-boa.js");
      // The writer was told tam-boa.js, but the file is saved as .cjs or .mjs, because node picks
      // the module system from the ending when nothing else tells it.
      const fs::path plugin = program.parent_path() / (std::string("tam-boa") + run.extension);
      write_bytes(plugin, text);
      // The std::string makes this a comparison of characters; two const char pointers would
      // compare addresses. The harness needs the plugin's module form, because one side uses
      // require and the other import.
      const fs::path harness =
          program.parent_path() /
          (std::string("harness") + (run.extension == std::string(".mjs") ? ".mjs" : ".cjs"));
      write_bytes(harness, run.harness);
      // The plugin's path comes third, which is process.argv[2] in the harness after node and the
      // harness file.
      const auto result = run_child({.argv = {"/usr/bin/node", harness.string(), plugin.string()},
                                     .env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}},
                                     .stdin_bytes = ""});
      // This is node's own exit code. A harness that fails to load the plugin, or a handler that
      // throws, shows up here with node's error text.
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(result.out, std::string(run.printed) + "\n");
      EXPECT_EQ(read_bytes(program.parent_path() / "args.txt"), run.args);
      EXPECT_NE(read_bytes(program.parent_path() / "stdin.txt").find(run.stdin_has), std::string::npos)
          << read_bytes(program.parent_path() / "stdin.txt");
    }
  }
}

// The fake prints a valid refusal but ends with code 2, and the plugin must then ignore what was
// printed. Used as an answer, {"cancel":true} would give an object with "skip", as in the "cline
// deny" row; "undefined" shows that it was dropped and Cline's own approval stays in charge.
TEST_F(ScriptHooks, APluginGetsNullWhenTheHookProgramFails) {
  ASSERT_TRUE(installers_test::runnable("/usr/bin/node")) << "node is missing: scripts/deps installs it";
  const auto& run = plugin_runs[6];  // Cline's command-line plugin: no answer means no auto-approval
  const fs::path program = make_fake("failing");
  write_bytes(program.parent_path() / "reply.json", R"({"cancel":true})");
  write_bytes(program.parent_path() / "code.txt", "2");
  const fs::path plugin = program.parent_path() / "tam-boa.mjs";
  write_bytes(plugin, cline_cli_plugin_text(quoted(program, "cline")));
  write_bytes(program.parent_path() / "harness.mjs", run.harness);
  const auto result = run_child({.argv = {"/usr/bin/node", (program.parent_path() / "harness.mjs").string(),
                                          plugin.string()},
                                 .env = {{"PATH", "/usr/bin:/bin"}},
                                 .stdin_bytes = ""});
  // The failure must also stay inside the plugin: an error escaping from beforeTool would end node
  // with a non-zero code.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "undefined\n");
}

// The mode follows from the path as well as the agent. The bare event name gets 0755 and
// TaskStart.sh must keep the owner's bits 0700. A .ps1 script requires no bits, and a plugin gets
// 0644 even when it is Cline's.
TEST(ScriptHookTexts, ClineScriptsStayRunnable) {
  EXPECT_EQ(replace_options_for(AgentKind::cline, "/x/hooks/PreToolUse").new_file_mode, 0755u);
  EXPECT_EQ(replace_options_for(AgentKind::cline, "/x/hooks/TaskStart.sh").required_bits, 0700u);
  EXPECT_EQ(replace_options_for(AgentKind::cline, "/x/plugins/tam-boa.js").new_file_mode, 0644u);
  EXPECT_EQ(replace_options_for(AgentKind::cline, "/x/hooks/PreToolUse.ps1").required_bits, 0u);
  EXPECT_EQ(replace_options_for(AgentKind::opencode, "/x/tam-boa.js").new_file_mode, 0644u);
}

}  // namespace
}  // namespace tamboa::profile
