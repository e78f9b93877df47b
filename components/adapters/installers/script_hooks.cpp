/*
 * Renders hook scripts and plugins from templates, and recognises such files later so that they
 * can be replaced whole. A command line is split into program and arguments, quoted for the target
 * language and put in by `fill`; a plugin then gets its agent's body. Recognition works backwards:
 * program and arguments are read out of the existing text, the file is rendered again, and both
 * must agree byte for byte. Templates, quoting and the parsers here therefore have to change
 * together. Nothing is written to disk here; callers get text, a refusal or replace options.
 */
#include "adapters/installers/script_hooks.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_program.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"

namespace tamboa::profile {
namespace {

namespace fs = std::filesystem;
using installers::Answer;

// The texts as the agents get them; {placeholders} are filled in below.
constexpr std::string_view powershell_form = R"js(# Tam Boa Cline {event} hook.
# The editor runs Documents/Cline/Hooks/{event}.ps1.
# Exit 0 with no JSON leaves Cline's own decision. A lifecycle event answers at once.
$json = [Console]::In.ReadToEnd()
$utf8 = New-Object System.Text.UTF8Encoding $false
$psi = New-Object System.Diagnostics.ProcessStartInfo
$psi.FileName = {exe}
$psi.Arguments = {args}
$psi.RedirectStandardInput = $true
$psi.RedirectStandardOutput = $true
$psi.RedirectStandardError = $true
$psi.UseShellExecute = $false
$psi.CreateNoWindow = $true
$psi.StandardOutputEncoding = $utf8
$psi.StandardErrorEncoding = $utf8
try {
  $proc = [System.Diagnostics.Process]::Start($psi)
} catch {
  [Console]::Error.WriteLine($_.Exception.Message)
  exit 1
}
$bytes = $utf8.GetBytes($json)
$proc.StandardInput.BaseStream.Write($bytes, 0, $bytes.Length)
$proc.StandardInput.Close()
$out = $proc.StandardOutput.ReadToEnd()
$err = $proc.StandardError.ReadToEnd()
$proc.WaitForExit()
if ($out.Length -gt 0) { [Console]::Out.Write($out) }
if ($err.Length -gt 0) { [Console]::Error.Write($err) }
exit $proc.ExitCode
)js";

// `printf '%s'` passes the payload on without reading its backslashes or percent signs as a
// format, and the hook program stands last in the pipe, so its exit status becomes the script's.
// `produced_script` finds the command by the words in front of {exe}, so the two must stay the
// same.
constexpr std::string_view shell_form = R"js(#!/bin/sh
# Tam Boa Cline {event} hook.
# The editor runs Documents/Cline/Hooks/{event}{ext}.
json=$(cat)
printf '%s' "$json" | {exe} {args}
)js";

// `askDorvel` resolves to null when the program cannot be started, exits with a code other than 0,
// or prints nothing or text that is not JSON; the bodies below take null as no decision. The event
// name is added at run time unless it is already the last argument: hookArg "a b" with event
// "Stop" starts the program with a, b, Stop. `settled` lets the first outcome win, since "error"
// and "close" can both arrive for one child. `produced_plugin` reads the two constants back by how
// their lines begin.
constexpr std::string_view plugin_prelude = R"js({header}
const hookExe = {exe};
const hookArg = {args};
function askDorvel(payload, eventName) {
  return new Promise((resolve) => {
    const args = hookArg ? String(hookArg).split(" ").filter(Boolean) : [];
    if (eventName && args[args.length - 1] !== eventName) args.push(String(eventName));
    let child;
    try {
      child = spawn(hookExe, args, { stdio: ["pipe", "pipe", "pipe"], windowsHide: true });
    } catch (error) {
      resolve(null);
      return;
    }
    let out = "";
    let settled = false;
    const finish = (value) => {
      if (settled) return;
      settled = true;
      resolve(value);
    };
    child.on("error", () => finish(null));
    if (child.stdout) {
      child.stdout.setEncoding("utf8");
      child.stdout.on("data", (chunk) => { out += chunk; });
    }
    child.on("close", (code) => {
      if (code !== 0) { finish(null); return; }
      const text = String(out || "").trim();
      if (!text) { finish(null); return; }
      try { finish(JSON.parse(text)); } catch (error) { finish(null); }
    });
    try {
      child.stdin.end(JSON.stringify(payload == null ? {} : payload));
    } catch (error) {
      finish(null);
    }
  });
}
)js";

// `import` is valid only in an ES module, so this goes with the bodies that use `export default`.
// The line break at the end belongs to the text, because the slot in `prelude_of` swallows the one
// after {header}.
constexpr std::string_view module_header = R"js(import { spawn } from "node:child_process";
)js";

// The CommonJS counterpart, for the bodies that assign `module.exports`.
constexpr std::string_view script_header = R"js("use strict";
const { spawn } = require("node:child_process");
)js";

// OpenCode and Kilo hand their plugins the first SDK client, whose
// permission answer is a session call; a client that has the newer
// permission group answers through it.
constexpr std::string_view permission_answer = R"js(async function answerPermission(client, ask, response, directory, message) {
  if (!client) return;
  try {
    if (client.permission && typeof client.permission.reply === "function") {
      const body = { requestID: ask.id, reply: response, directory: directory };
      if (message) body.message = message;
      await client.permission.reply(body);
    } else if (typeof client.postSessionIdPermissionsPermissionId === "function") {
      await client.postSessionIdPermissionsPermissionId({
        path: { id: ask.sessionID, permissionID: ask.id },
        query: { directory: directory },
        body: { response: response }
      });
    }
  } catch (error) {}
}
function permissionAsk(event) {
  const type = event.type || "";
  if (type !== "permission.asked" && type !== "permission.v2.asked") return null;
  const props = event.properties || {};
  const id = props.id || props.requestID;
  if (!id || !props.sessionID) return null;
  return { id: id, sessionID: props.sessionID, props: props };
}
)js";

// Permission questions are looked for first; other events reach the program only when
// `statusNames` lists them, and their reply is ignored. For a question, effect "allow" is answered
// with "once", so it covers that single request, and "deny" with "reject". With a null reply or
// any other effect no answer is sent, which leaves the question open for the user. The question
// goes out without an event name, so the program gets just the arguments of its command.
constexpr std::string_view opencode_body = R"js(const statusNames = {
  "session.created": true,
  "chat.message": true,
  "session.compacted": true,
  "experimental.session.compacting": true,
  "session.idle": true,
  "session.status": true,
  "tool.execute.before": true,
  "tool.execute.after": true
};
function statusPayload(event) {
  const name = event && (event.type || event.name);
  if (!name || !statusNames[name]) return null;
  const props = event.properties || event;
  return {
    hook_event_name: name,
    session_id: props.sessionID || props.sessionId || event.sessionID || event.sessionId || ""
  };
}
async function postStatus(event) {
  const payload = statusPayload(event);
  if (!payload) return;
  await askDorvel(payload, payload.hook_event_name);
}
module.exports = {
  id: "tam-boa",
  server: async function tamBoa(input) {
    return {
      event: async function (envelope) {
        const event = envelope && envelope.event;
        if (!event) return;
        const ask = permissionAsk(event);
        if (!ask) {
          await postStatus(event);
          return;
        }
        const reply = await askDorvel({
          sessionID: ask.sessionID,
          action: ask.props.permission || ask.props.type,
          resources: ask.props.patterns || ask.props.pattern,
          metadata: ask.props.metadata,
          source: "permission.asked"
        });
        if (!reply || (reply.effect !== "allow" && reply.effect !== "deny")) return;
        await answerPermission(input && input.client, ask, reply.effect === "allow" ? "once" : "reject",
          input && input.directory, reply.message);
      }
    };
  }
};
)js";

// Unlike the OpenCode body, this one tests the status events first and expects the answer in
// `reply.reply`, already in the agent's own words: "once", "always" and "reject" are passed on
// unchanged, and "ask", an empty value or an unknown word sends nothing. Without a client there is
// no way to answer, so the program is not even started for the question.
constexpr std::string_view kilo_body = R"js(module.exports = async function tamBoa(input) {
  return {
    event: async function (envelope) {
      const event = envelope && envelope.event;
      if (!event) return;
      const type = event.type || "";
      if (type === "session.created" || type === "chat.message" || type === "session.compacted" || type === "experimental.session.compacting" || type === "session.idle" || type === "session.status" || type === "tool.execute.before" || type === "tool.execute.after") {
        const props = event.properties || {};
        await askDorvel({
          hook_event_name: type,
          session_id: props.sessionID || props.sessionId || ""
        }, type);
        return;
      }
      const ask = permissionAsk(event);
      if (!ask || !input || !input.client) return;
      const reply = await askDorvel({
        requestID: ask.id,
        sessionID: ask.sessionID,
        permission: ask.props.permission,
        patterns: ask.props.patterns,
        directory: input.directory
      });
      if (!reply || reply.reply === "ask" || !reply.reply) return;
      if (reply.reply !== "once" && reply.reply !== "always" && reply.reply !== "reject") return;
      await answerPermission(input.client, ask, reply.reply, input.directory, reply.message);
    }
  };
};
)js";

// Reports only: the handler for "tool.call" waits for the program but returns an empty object
// whatever the reply says. Three events are renamed on the way, such as "agent.end" to "Stop",
// while "tool.call" keeps its name. An object without `on` registers nothing instead of throwing
// while the plugin loads.
constexpr std::string_view amp_body = R"js(export default function tamBoa(amp) {
  const threadId = (event) => event && event.thread && event.thread.id;
  const post = async (payload) => {
    await askDorvel(payload, payload.hook_event_name);
  };
  if (!amp || typeof amp.on !== "function") return;
  amp.on("agent.start", (event) => post({
    hook_event_name: "UserPromptSubmit",
    session_id: threadId(event)
  }));
  amp.on("tool.call", async (event) => {
    await askDorvel({
      hook_event_name: "tool.call",
      session_id: threadId(event),
      tool_name: event && event.tool,
      tool_input: event && event.input,
      tool_use_id: event && event.toolUseID
    }, "tool.call");
    return {};
  });
  amp.on("tool.result", (event) => post({
    hook_event_name: "PostToolUse",
    session_id: threadId(event),
    tool_name: event && event.tool
  }));
  amp.on("agent.end", (event) => post({
    hook_event_name: "Stop",
    session_id: threadId(event)
  }));
}
)js";

// Also reports only, since `post` drops the reply and gives the agent no value back. The session
// id comes from `getSessionId()` if that yields one, then from the `sessionId` property, else it
// is empty. Tool name and input are each looked up under two property names.
constexpr std::string_view pi_body = R"js(export default function tamBoa(pi) {
  const sessionOf = (ctx) => {
    const manager = ctx && ctx.sessionManager;
    if (manager && typeof manager.getSessionId === "function") {
      const id = manager.getSessionId();
      if (id) return String(id);
    }
    if (manager && manager.sessionId) return String(manager.sessionId);
    return "";
  };
  const post = async (name, event, ctx) => {
    await askDorvel({
      hook_event_name: name,
      session_id: sessionOf(ctx),
      cwd: event && event.cwd,
      tool_name: event && (event.toolName || event.name),
      tool_input: event && (event.input || event.args)
    }, name);
  };
  if (!pi || typeof pi.on !== "function") return;
  pi.on("before_agent_start", (event, ctx) => post("UserPromptSubmit", event, ctx));
  pi.on("tool_call", (event, ctx) => post("PreToolUse", event, ctx));
  pi.on("tool_result", (event, ctx) => post("PostToolUse", event, ctx));
  pi.on("agent_end", (event, ctx) => post("Stop", event, ctx));
  pi.on("session_shutdown", (event, ctx) => post("SessionEnd", event, ctx));
}
)js";

// Only `beforeTool` acts on the reply. `cancel` true skips the tool, with a default reason if none
// came; automatic approval needs both `cancel` false and `allowed` true. A reply with `cancel`
// false alone, or no reply, returns undefined and so leaves the decision with Cline.
constexpr std::string_view cline_cli_body = R"js(export default {
  name: "tam-boa",
  manifest: { capabilities: ["hooks"] },
  hooks: {
    async beforeRun() {
      await askDorvel({ hookName: "UserPromptSubmit" }, "UserPromptSubmit");
    },
    async beforeTool(ctx) {
      const toolCall = ctx && ctx.toolCall;
      const reply = await askDorvel({
        hookName: "PreToolUse",
        toolName: toolCall && toolCall.toolName,
        input: ctx && ctx.input
      }, "PreToolUse");
      if (reply && reply.cancel === true) {
        return { skip: true, reason: reply.errorMessage || "Denied in Tam Boa." };
      }
      if (reply && reply.cancel === false && reply.allowed === true) {
        return { policy: { autoApprove: true } };
      }
      return undefined;
    },
    async afterTool(ctx) {
      const toolCall = ctx && ctx.toolCall;
      await askDorvel({
        hookName: "PostToolUse",
        toolName: toolCall && toolCall.toolName,
        input: ctx && ctx.input
      }, "PostToolUse");
    },
    async afterRun() {
      await askDorvel({ hookName: "TaskComplete" }, "TaskComplete");
    }
  }
};
)js";

struct ScriptKind {
  AgentKind kind;
  std::string_view name;  // as the refusal names the agent
  PluginForm form;
  std::string_view body;  // empty: Cline's script
  std::string_view shared = {};  // put before the body
};
// The form must suit the body: `module` for `export default`, `script` for `module.exports`.
// Cline's empty body is a marker that sends `write_script_hook` to the shell or PowerShell text
// and makes `produced_plugin` pass over the row. Keep the array size equal to the number of rows,
// as a larger one would add a blank row that the loops below also visit.
constexpr std::array<ScriptKind, 5> script_kinds = {{
    {AgentKind::cline, "Cline", PluginForm::script, {}},
    {AgentKind::opencode, "OpenCode", PluginForm::script, opencode_body, permission_answer},
    {AgentKind::kilo, "Kilo", PluginForm::script, kilo_body, permission_answer},
    {AgentKind::amp, "Amp", PluginForm::module, amp_body},
    {AgentKind::pi, "Pi", PluginForm::module, pi_body},
}};

// `name` is only a view, so it has to outlive the call to `fill`; the callers use literals. It may
// reach past the closing brace, as "{header}\n" does.
struct Slot {
  std::string_view name;  // "{exe}"
  std::string value;
};

// One pass over the template, so a placeholder word that a filled-in
// value happens to hold is never filled again.
std::string fill(std::string_view form, const std::vector<Slot>& slots) {
  std::string out;
  for (std::size_t pos = 0; pos < form.size();) {
    const Slot* hit = nullptr;
    // A brace that begins no slot is copied like any other character, which is why the templates
    // can hold JavaScript and PowerShell blocks without escaping. With {event} as PreToolUse and
    // {ext} as .sh, "Hooks/{event}{ext}" becomes "Hooks/PreToolUse.sh".
    if (form[pos] == '{') {
      for (const auto& slot : slots) {
        if (form.substr(pos).starts_with(slot.name)) hit = &slot;
      }
    }
    if (hit) {
      out += hit->value;
      pos += hit->name.size();
    } else {
      out += form[pos++];
    }
  }
  return out;
}

// Moves `next` to the start of the following line, or to the end of the text when there is none,
// so a second call reads the second line. A carriage return is dropped, so a header still matches
// in a file with Windows line ends.
std::string first_line(std::string_view text, std::size_t& next) {
  const auto end = text.find('\n', next);
  std::string_view line = text.substr(next, end == std::string_view::npos ? std::string_view::npos : end - next);
  next = end == std::string_view::npos ? text.size() : end + 1;
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

// Takes out the first header line found, wherever it stands, because in a shell script it comes
// after the "#!" line. The result is the text to compare with a file that was written without a
// header.
std::string without_file_header(std::string_view text) {
  for (const auto header : {script_file_header, plugin_file_header}) {
    const std::string line = std::string(header) + "\n";
    if (const auto at = text.find(line); at != std::string_view::npos) {
      return std::string(text.substr(0, at)) + std::string(text.substr(at + line.size()));
    }
  }
  return std::string(text);
}

// The text after the last dot of the name, unless that dot begins it.
std::string_view extension_of(const std::string& name) {
  // "PreToolUse.ps1" gives "ps1"; "PreToolUse" and ".hidden" give nothing. The result points into
  // `name`, so the caller must keep that string alive and not pass a temporary.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return std::string_view(name).substr(dot + 1);
}

// Inside single quotes PowerShell expands nothing, and a quote is written twice: it's becomes
// 'it''s'. `powershell_text` undoes this.
std::string powershell_quote(std::string_view s) {
  std::string out = "'";
  for (const char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string joined(const std::vector<std::string>& words, std::string (*quote)(std::string_view)) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += ' ';
    out += quote(word);
  }
  return out;
}

// The blank line between prelude and body is part of the layout that `produced_plugin` rebuilds; a
// change here needs the same change there.
std::string plugin_text(std::string_view command, PluginForm form, std::string_view body) {
  return js_plugin(command, form) + "\n" + std::string(body);
}

// The script text for a program and its arguments already split.
std::string script_of(const fs::path& file, const ScriptCommand& split, std::string_view event) {
  const std::string name = file.filename().string();
  const std::string_view extension = extension_of(name);
  // Any extension other than "sh" selects PowerShell, and a name without one gets the shell form.
  // `replace_options_for` makes the same distinction for the file mode.
  const bool powershell = !extension.empty() && extension != "sh";
  const std::string header = std::string(script_file_header) + "\n";
  if (powershell) {
    // `ProcessStartInfo.Arguments` is one string, so the arguments are joined first and quoted
    // once as a whole. In the shell form each word is quoted by itself.
    std::string args;
    for (const auto& arg : split.args) args += (args.empty() ? "" : " ") + arg;
    return header + fill(powershell_form, {{"{event}", std::string(event)},
                                           {"{exe}", powershell_quote(split.program)},
                                           {"{args}", powershell_quote(args)}});
  }
  std::string out = fill(shell_form, {{"{event}", std::string(event)},
                                      {"{ext}", extension.empty() ? "" : ".sh"},
                                      {"{exe}", hookbin::shell_quote(split.program)},
                                      {"{args}", joined(split.args, hookbin::shell_quote)}});
  // After the "#!" line, which must stay first.
  out.insert(out.find('\n') + 1, header);
  return out;
}

// The values are written as JSON strings, which are valid JavaScript literals too, so backslashes
// and quotes in a path survive, and `json_string` can read them back.
std::string prelude_of(std::string_view exe, std::string_view args, PluginForm form) {
  return std::string(plugin_file_header) + "\n" +
         fill(plugin_prelude,
              {{"{header}\n", std::string(form == PluginForm::module ? module_header : script_header)},
               {"{exe}", json_text::quote(exe)},
               {"{args}", json_text::quote(args)}});
}

// The text after `lead` on the first line that begins with it.
std::optional<std::string_view> line_after(std::string_view text, std::string_view lead) {
  // The last line counts even without a line break. A carriage return stays in the result, unlike
  // in `first_line`.
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.starts_with(lead)) return line.substr(lead.size());
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// Words in the single quotes of `shell_quote`, one blank between them.
std::optional<std::vector<std::string>> shell_words(std::string_view s) {
  std::vector<std::string> words;
  // Each turn reads one word up to a blank outside quotes and then drops that blank: 'a b' 'c'
  // gives "a b" and "c", and '' gives an empty word. A character outside quotes or a missing
  // closing quote means that the line is not one the writer made, so there is no result.
  while (!s.empty()) {
    std::string word;
    while (!s.empty() && s.front() != ' ') {
      if (s.starts_with("'\\''")) {
        word += '\'';
        s.remove_prefix(4);
      } else if (s.front() == '\'') {
        const auto close = s.find('\'', 1);
        if (close == std::string_view::npos) return std::nullopt;
        word.append(s.substr(1, close - 1));
        s.remove_prefix(close + 1);
      } else {
        return std::nullopt;
      }
    }
    words.push_back(std::move(word));
    if (!s.empty()) s.remove_prefix(1);
  }
  return words;
}

// The inside of `powershell_quote`.
std::optional<std::string> powershell_text(std::string_view s) {
  if (s.size() < 2 || s.front() != '\'' || s.back() != '\'') return std::nullopt;
  std::string out;
  // Runs between the outer quotes and takes a doubled quote as one: 'it''s' gives it's. A single
  // quote inside is refused, and so is a pair whose second half is the closing quote: in 'a'' the
  // quote at index 2 finds its partner at index 3, the last character.
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    out += s[i];
    if (s[i] == '\'') {
      if (s[i + 1] != '\'' || i + 2 >= s.size()) return std::nullopt;
      ++i;
    }
  }
  return out;
}

// Refuses valid JSON of another type, such as a bare number.
std::optional<std::string> json_string(std::string_view literal) {
  const auto value = json_text::parse(literal);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The event word of "# Tam Boa Cline {event} hook.".
std::optional<std::string> script_event(std::string_view text) {
  const auto rest = line_after(text, "# Tam Boa Cline ");
  if (!rest || !rest->ends_with(" hook.")) return std::nullopt;
  // 6 is the length of " hook."; from "# Tam Boa Cline Stop hook." the word "Stop" remains.
  return std::string(rest->substr(0, rest->size() - 6));
}

// A Cline script the writer produced, the program and arguments taken
// from its own command line.
bool produced_script(std::string_view text, const fs::path& file) {
  const auto event = script_event(text);
  if (!event) return false;
  ScriptCommand split;
  // The piped command line occurs only in the shell template, so finding it decides which of the
  // two forms is read back.
  if (const auto piped = line_after(text, "printf '%s' \"$json\" | ")) {
    auto words = shell_words(*piped);
    if (!words || words->empty()) return false;
    split.program = words->front();
    split.args.assign(words->begin() + 1, words->end());
  } else {
    const auto exe = line_after(text, "$psi.FileName = ");
    const auto args = line_after(text, "$psi.Arguments = ");
    if (!exe || !args) return false;
    auto program = powershell_text(text::trim(*exe));
    auto arguments = powershell_text(text::trim(*args));
    if (!program || !arguments) return false;
    split.program = std::move(*program);
    // Joined by single blanks: split that way, the text comes back whole.
    split.args.clear();
    // The `<=` lets an end position equal to the size count once more, which keeps a blank at the
    // end: "a " splits into "a" and an empty word and joins to "a " again. Empty text gives one
    // empty argument, which renders as empty text.
    for (std::size_t at = 0; at <= arguments->size();) {
      const auto blank = arguments->find(' ', at);
      split.args.push_back(
          arguments->substr(at, blank == std::string::npos ? std::string::npos : blank - at));
      if (blank == std::string::npos) break;
      at = blank + 1;
    }
  }
  // Rendering again and comparing is the real test; the parsing above only has to find candidates.
  // One changed byte makes the file the user's own, and so does a name whose extension calls for
  // the other form.
  return text == without_file_header(script_of(file, split, *event));
}

// A plugin file the writer produced for any of the plugin agents.
bool produced_plugin(std::string_view text) {
  const auto exe_literal = line_after(text, "const hookExe = ");
  const auto args_literal = line_after(text, "const hookArg = ");
  if (!exe_literal || !args_literal || !exe_literal->ends_with(';') || !args_literal->ends_with(';'))
    return false;
  // The semicolon checked above is cut off, because the JSON reader would not accept it.
  const auto exe = json_string(exe_literal->substr(0, exe_literal->size() - 1));
  const auto args = json_string(args_literal->substr(0, args_literal->size() - 1));
  if (!exe || !args) return false;
  for (const auto& row : script_kinds) {
    if (row.body.empty()) continue;
    if (text == without_file_header(prelude_of(*exe, *args, row.form) + "\n" + std::string(row.shared) +
                                    std::string(row.body)))
      return true;
  }
  // Cline's plugin body is not in the table, where Cline's row stands for its hook script, so it
  // is compared separately.
  return text == without_file_header(prelude_of(*exe, *args, PluginForm::module) + "\n" +
                                     std::string(cline_cli_body));
}

}  // namespace

// The line must equal the header in full and stand at the top; the same words further down do not
// count. The second line is looked at only after a "#!" line.
bool carries_file_header(std::string_view text) {
  std::size_t next = 0;
  std::string line = first_line(text, next);
  if (line.starts_with("#!")) line = first_line(text, next);
  return line == script_file_header || line == plugin_file_header;
}

// The header decides alone, so a file that carries it counts as the program's even if its body was
// edited. Only files without it have to match a fresh rendering.
bool produced_whole_file(std::string_view text, const fs::path& file) {
  return carries_file_header(text) || produced_script(text, file) || produced_plugin(text);
}

bool replaceable_whole(std::string_view existing, const fs::path& file) {
  return text::is_blank(existing) || produced_whole_file(existing, file);
}

// The unquoted form is used when no quoted program is found: words a and b with event "Stop" give
// program a and arguments b, Stop. A command without words leaves the program empty and the event
// as the only argument. The check for no arguments must come first, since `back()` needs an
// element.
ScriptCommand split_for_script(std::string_view command, std::string_view event) {
  ScriptCommand split;
  if (auto quoted = install::split_quoted_program(command)) {
    split.program = std::move(quoted->program);
    split.args = std::move(quoted->args);
  } else {
    auto words = split_words(command);
    if (!words.empty()) {
      split.program = words.front();
      split.args.assign(words.begin() + 1, words.end());
    }
  }
  if (split.args.empty() || split.args.back() != event) split.args.emplace_back(event);
  return split;
}

std::string cline_script(const fs::path& file, std::string_view command, std::string_view event) {
  return script_of(file, split_for_script(command, event), event);
}

// The event word is not added here, because one plugin serves several events and `askDorvel` adds
// the right one at run time. In an unquoted command all that follows the first blank is kept as it
// is; without a blank the arguments are empty, and the plugin then starts the program with none of
// its own.
std::string js_plugin(std::string_view command, PluginForm form) {
  std::string exe;
  std::string args;
  if (auto quoted = install::split_quoted_program(command)) {
    exe = quoted->program;
    for (const auto& arg : quoted->args) args += (args.empty() ? "" : " ") + arg;
  } else if (const auto blank = command.find(' '); blank != std::string_view::npos) {
    exe = std::string(command.substr(0, blank));
    args = std::string(command.substr(blank + 1));
  } else {
    exe = std::string(command);
  }
  return prelude_of(exe, args, form);
}

std::string cline_cli_plugin_text(std::string_view command) {
  return plugin_text(command, PluginForm::module, cline_cli_body);
}

// `existing` must be the current text of `file`, for it alone decides whether the new text is
// handed out or refused; blank text allows a new file. The path matters too, as its extension
// selects the form of Cline's script.
Answer<std::string> write_script_hook(AgentKind kind, std::string_view existing, std::string_view command,
                                      const fs::path& file) {
  const ScriptKind* row = nullptr;
  for (const auto& candidate : script_kinds) {
    if (candidate.kind == kind) row = &candidate;
  }
  if (row == nullptr) return Answer<std::string>(std::unexpect, "this agent has no script hook");
  std::string produced = row->body.empty() ? cline_script(file, command, "PreToolUse")
                                           : plugin_text(command, row->form, std::string(row->shared) + std::string(row->body));
  if (!replaceable_whole(existing, file)) {
    return Answer<std::string>(std::unexpect, std::string(row->name) + " already has a file that Tam Boa will not replace.");
  }
  return Answer<std::string>(std::move(produced));
}

bool writes_whole_file(AgentKind kind) {
  for (const auto& row : script_kinds) {
    if (row.kind == kind) return true;
  }
  return false;
}

// Plugins and PowerShell files keep the default options, as they are not run through an executable
// bit.
platform::ReplaceOptions replace_options_for(AgentKind kind, const fs::path& file) {
  platform::ReplaceOptions options;
  const std::string name = file.filename().string();
  const std::string_view extension = extension_of(name);
  if (kind == AgentKind::cline && (extension.empty() || extension == "sh")) {
    options.new_file_mode = 0755;
    options.required_bits = 0700;
  }
  return options;
}

}  // namespace tamboa::profile
