/*
 * Builds the new content of an agent's hook file from the hook command and what the file holds
 * now, without writing it. write_for_kind looks up the kind's writer: text writers return finished
 * text made from the existing text, while JSON writers merge hook entries into the caller's
 * document, which is then turned into text. Grok has two forms, a block in config.toml or a JSON
 * file of its own that is rebuilt whole, and plan_grok plans the removal of the second beside the
 * first. The ownership tests decide whether such a file may be replaced or removed.
 */
#include "adapters/installers/agent_plans.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_entries.hpp"
#include "adapters/installers/hook_groups.hpp"
#include "adapters/installers/hook_match.hpp"
#include "adapters/installers/marked_blocks.hpp"
#include "adapters/installers/script_hooks.hpp"
#include "platform/text.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::profile {
namespace {

namespace fs = std::filesystem;
using installers::Answer;
using K = AgentKind;

// The first five writers work on text and the rest go through write_json_kind. A new text writer
// has to be named in reads_as_text and in the first switch of write_for_kind, or it is handled as
// JSON.
enum class Writer {
  script, kimi_block, mistral_block, hermes_block, grok, codex, gemini, devin, copilot, cursor, claude,
  windsurf, antigravity, factory, claude_like, kiro,
};

struct KindRow {
  AgentKind kind;
  Writer writer;
};

// The position of a row is the numeric value of its kind: codex is 0, codex_app is 1. Kinds may
// share a writer, as cursor and cursor_cli do.
constexpr std::array<KindRow, 27> kind_rows = {{
    {K::codex, Writer::codex},          {K::codex_app, Writer::codex},      {K::gemini, Writer::gemini},
    {K::grok, Writer::grok},            {K::copilot, Writer::copilot},      {K::cursor, Writer::cursor},
    {K::cursor_cli, Writer::cursor},    {K::claude, Writer::claude},        {K::claude_ide, Writer::claude},
    {K::claude_desktop, Writer::claude}, {K::vscode, Writer::copilot},      {K::windsurf, Writer::windsurf},
    {K::antigravity, Writer::antigravity}, {K::cline, Writer::script},      {K::opencode, Writer::script},
    {K::kilo, Writer::script},          {K::factory, Writer::factory},      {K::amp, Writer::script},
    {K::qwen, Writer::claude_like},     {K::qoder, Writer::claude_like},    {K::codebuddy, Writer::claude_like},
    {K::devin, Writer::devin},          {K::kimi, Writer::kimi_block},      {K::kiro, Writer::kiro},
    {K::mistral, Writer::mistral_block}, {K::pi, Writer::script},           {K::hermes, Writer::hermes_block},
}};

// Runs at compile time because writer_of indexes the table without comparing kinds. Two swapped
// rows could otherwise hand both kinds the wrong writer without a sign at run time.
constexpr bool writers_in_kind_order() {
  for (std::size_t i = 0; i < kind_rows.size(); ++i) {
    if (static_cast<std::size_t>(kind_rows[i].kind) != i) return false;
  }
  return true;
}
static_assert(writers_in_kind_order(), "one writer row per kind, in kind order");

// After the permission entry, in this order. None is asynchronous: Codex
// drops an asynchronous hook when the run ends first, and the notification
// road is quick enough to wait for.
constexpr std::array<EventTimeout, 11> codex_events = {{
    {"SessionStart", 5}, {"UserPromptSubmit", 5}, {"PreToolUse", 5}, {"PostToolUse", 5},
    {"Stop", 5},         {"SubagentStart", 5},    {"SubagentStop", 5}, {"PreCompact", 5},
    {"PostCompact", 5},  {"Interrupt", 1},        {"SessionEnd", 3},
}};

constexpr std::array<std::string_view, 7> gemini_events = {"SessionStart", "BeforeAgent", "AfterTool", "AfterAgent",
                                                           "SessionEnd",   "Notification", "PreCompress"};

constexpr std::array<EventTimeout, 7> devin_events = {{
    {"PreToolUse", 30}, {"PermissionRequest", 30}, {"PostToolUse", 5}, {"UserPromptSubmit", 5},
    {"Stop", 5},        {"SessionStart", 5},       {"SessionEnd", 5},
}};

// The names has_foreign_command looks for. A command stored under another name is not noticed
// there.
constexpr std::array<std::string_view, 6> command_members = {"bash", "exec", "command", "windows", "powershell",
                                                             "commandWindows"};

constexpr std::string_view not_an_object = "settings file is not a JSON object";
constexpr std::string_view disable_all_warning =
    "disableAllHooks is true. The agent will ignore hooks until that is turned off.";
constexpr std::string_view grok_will_not_replace =
    "Grok hooks/tam-boa.json has a hook Tam Boa will not replace. Nothing was written.";
constexpr std::string_view grok_will_not_remove =
    "Grok hooks/tam-boa.json has a hook Tam Boa will not remove. Nothing was written.";

// A value beyond the last row gets the Codex writer, so the index cannot run past the table.
Writer writer_of(AgentKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kind_rows.size() ? kind_rows[i].writer : Writer::codex;
}

// The failure is looked at first, so a document whose merge stopped halfway is not turned into
// text.
Answer<std::string> from(installers::Failure failed, const Document& document) {
  if (failed) return Answer<std::string>(std::unexpect, *failed);
  return Answer<std::string>(json_file_text(document));
}

// The existing text is only tested, not merged: once it proves to hold nothing but the program's
// hooks, the file is rebuilt from an empty object. Entries for events that grok_hook_events no
// longer lists therefore disappear.
Answer<std::string> grok_own_file(std::string_view command, std::string_view existing) {
  if (!holds_only_own_hooks(existing)) return Answer<std::string>(std::unexpect, std::string(grok_will_not_replace));
  Document document = Document::object();
  document["hooks"] = Document::object();
  for (const auto& row : grok_hook_events()) {
    if (auto failed = merge_hook_group(document, row.event, grok_entry(command, row.event, row.timeout))) {
      return Answer<std::string>(std::unexpect, *failed);
    }
  }
  return Answer<std::string>(json_file_text(document));
}

// Changes the document in place and stops at the first group that cannot be merged. Groups merged
// before that stay in the document, so after a failure the caller must not use it as a finished
// result.
installers::Failure write_json_kind(AgentKind kind, std::string_view command, Document& document) {
  switch (writer_of(kind)) {
    case Writer::codex: {
      if (auto failed = merge_hook_group(document, "PermissionRequest", writer_codex(command))) return failed;
      for (const auto& row : codex_events) {
        if (auto failed = merge_hook_group(document, row.event, codex_entry(command, row.event, row.timeout))) {
          return failed;
        }
      }
      return std::nullopt;
    }
    case Writer::gemini: {
      // Done before the merges so that the document handed back has both the entries and the
      // settings that let them run.
      gemini_enable_hooks(document);
      if (auto failed = merge_hook_group(document, "BeforeTool", writer_gemini(command))) return failed;
      for (const auto event : gemini_events) {
        if (auto failed = merge_hook_group(document, event, gemini_entry(command, event))) return failed;
      }
      return std::nullopt;
    }
    case Writer::devin:
      for (const auto& row : devin_events) {
        if (auto failed = merge_hook_group(document, row.event, plain_entry(command, row.event, row.timeout))) {
          return failed;
        }
      }
      return std::nullopt;
    case Writer::copilot: return writer_copilot(document, command);
    case Writer::cursor: return writer_cursor(document, command);
    case Writer::claude: return writer_claude(document, command);
    case Writer::windsurf: return writer_windsurf(document, command);
    case Writer::antigravity: return writer_antigravity(document, command);
    case Writer::factory: return writer_factory(document, command);
    case Writer::claude_like: {
      // The pair 60 and 5 stands in when claude_like_timeouts has no answer for the kind.
      const auto timeouts = claude_like_timeouts(kind).value_or(std::pair<long long, long long>{60, 5});
      return writer_claude_like(document, command, timeouts.first, timeouts.second);
    }
    case Writer::kiro: return writer_kiro(document, command);
    // The text writers land here; write_for_kind returns for them before it calls this function.
    default: return "this agent has no JSON hook file";
  }
}

// Gemini reads the timeout in milliseconds.
Document gemini_entry_of(std::string_view command, std::string_view event, long long timeout) {
  Document entry = Document::object();
  entry["command"] = command_with_event(command, event);
  // The same text that gemini_enable_hooks takes out of hooksConfig.disabled, so the two have to
  // change together.
  entry["name"] = "Tam Boa";
  entry["timeout"] = timeout;
  entry["type"] = "command";
  return entry;
}

// Accepts either a bare hook entry or a group with a "hooks" list in which every entry is the
// program's. One foreign entry beside an own one makes the whole group foreign.
bool own_entry_or_own_group(const Document& item) {
  if (hook_match::is_own_hook_entry(item)) return true;
  if (!item.is_object()) return false;
  const auto hooks = item.find("hooks");
  // An empty list is refused here, because the loop below would otherwise accept a group that
  // proves nothing about its owner.
  if (hooks == item.end() || !hooks->is_array() || hooks->empty()) return false;
  for (const auto& entry : *hooks) {
    if (!hook_match::is_own_hook_entry(entry)) return false;
  }
  return true;
}

}  // namespace

bool reads_as_text(AgentKind kind) {
  switch (writer_of(kind)) {
    case Writer::script:
    case Writer::kimi_block:
    case Writer::mistral_block:
    case Writer::hermes_block:
    case Writer::grok: return true;
    default: return false;
  }
}

// Text kinds return from the switch before the document is looked at. JSON kinds fall through, and
// their existing text is not used since the parsed document already carries it.
Answer<std::string> write_for_kind(AgentKind kind, std::string_view command, std::string_view existing,
                                   Document& document, std::vector<std::string>& warnings, const fs::path& file) {
  switch (writer_of(kind)) {
    case Writer::script: return write_script_hook(kind, existing, command, file);
    case Writer::kimi_block: return kimi_block(existing, command);
    case Writer::mistral_block: return mistral_block(existing, command);
    case Writer::hermes_block: return hermes_block(existing, command);
    case Writer::grok:
      // The name is compared exactly: config.toml gets a marked block among the user's other
      // settings, while another file name is treated as Grok's separate hook file and replaced
      // whole.
      if (file.filename() == "config.toml") return grok_block(existing, command);
      return grok_own_file(command, existing);
    default: break;
  }
  if (!document.is_object()) return Answer<std::string>(std::unexpect, std::string(not_an_object));
  // Only the boolean true counts, not the string "true". The warning does not stop the write, and
  // the flag itself is left as the user set it.
  if (const auto flag = document.find("disableAllHooks"); flag != document.end() && flag->is_boolean() && flag->get<bool>()) {
    warnings.emplace_back(disable_all_warning);
  }
  return from(write_json_kind(kind, command, document), document);
}

// Gives one of three answers: no value when there is nothing to remove, a change for the file
// beside config.toml, or an error that should stop the caller's plan.
Answer<std::optional<FileChange>> plan_grok(const fs::path& config_toml) {
  using R = Answer<std::optional<FileChange>>;
  if (!config_toml.has_parent_path()) return R(std::nullopt);
  const fs::path other = config_toml.parent_path() / "hooks" / "tam-boa.json";
  std::error_code ec;
  if (!fs::exists(other, ec)) return R(std::nullopt);
  const auto read = platform::read_regular_file(other.string(), {.limit = agent_file_limit, .follow_link = true});
  if (read.error != 0) return R(std::unexpect, std::error_code(read.error, std::generic_category()).message());
  // A file without a sign of the program's command belongs to somebody else and is left in place,
  // with no error.
  if (!hook_match::is_own_hook_command(read.bytes)) return R(std::nullopt);
  const auto parsed = parse_document(text::trim(read.bytes));
  // The text names the program's command but cannot be parsed, so foreign hooks in it cannot be
  // ruled out and removal is refused.
  if (!parsed) return R(std::unexpect, std::string(grok_will_not_remove));
  bool foreign = false;
  if (const auto* hooks = hooks_member(*parsed)) {
    walk_hook_entries(*hooks, [&](const Document& entry, const HookEntryPlace&) {
      const std::string command = entry_command_text(entry);
      // The flag is set anew for each entry, so the walk has to end at the first foreign one; a
      // later own entry would reset it to false. Entries without command text do not count as
      // foreign.
      foreign = !command.empty() && !hook_match::is_own_hook_command(command);
      return foreign;
    });
  }
  if (foreign) return R(std::unexpect, std::string(grok_will_not_remove));
  // The empty text marks the removal of the file.
  return R(FileChange{other, ""});
}

// Strict on purpose of replacement: a single top-level member besides "hooks" makes the answer
// false, so {"hooks":{},"version":1} is refused while {"hooks":{}} and {} pass. An event with an
// empty list passes too, but a value that is not a list does not.
bool holds_only_own_hooks(std::string_view whole) {
  const std::string_view t = text::trim(whole);
  if (t.empty()) return true;
  const auto parsed = parse_document(t);
  // Text that does not parse can still be the program's, so the command test is applied to the
  // whole of it.
  if (!parsed) return hook_match::is_own_hook_command(t);
  if (!parsed->is_object()) return false;
  for (const auto& [name, value] : parsed->items()) {
    if (name != "hooks") return false;
  }
  const auto hooks = parsed->find("hooks");
  if (hooks == parsed->end()) return true;
  if (!hooks->is_object()) return false;
  for (const auto& [event, list] : hooks->items()) {
    if (!list.is_array()) return false;
    for (const auto& item : list) {
      if (!own_entry_or_own_group(item)) return false;
    }
  }
  return true;
}

// Searches depth first and stops at the first hit. Scalars reached outside a command member give
// false, so {"name":"x"} is clean of commands while {"hooks":[{"bash":"x"}]} is reported if "x" is
// not the program's.
bool has_foreign_command(const Document& value) {
  if (value.is_object()) {
    // Member names in byte order, as the depth-first search is defined.
    std::vector<std::pair<std::string, const Document*>> members;
    for (const auto& [name, member] : value.items()) members.emplace_back(name, &member);
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, member] : members) {
      const bool command_member =
          std::find(command_members.begin(), command_members.end(), name) != command_members.end();
      // A command member that is an object or a list is not judged here but searched by the
      // recursive call below.
      if (command_member && member->is_string()) {
        const auto& text_value = member->get_ref<const std::string&>();
        if (!text::is_blank(text_value) && !hook_match::is_own_hook_command(text_value)) return true;
      }
      if (has_foreign_command(*member)) return true;
    }
    return false;
  }
  if (value.is_array()) {
    for (const auto& element : value) {
      if (has_foreign_command(element)) return true;
    }
  }
  return false;
}

// Works on a hooksConfig that is already there and creates nothing: a missing object, "enabled" or
// "disabled" stays missing.
void gemini_enable_hooks(Document& document) {
  if (!document.is_object()) return;
  const auto config = document.find("hooksConfig");
  if (config == document.end() || !config->is_object()) return;
  if (const auto enabled = config->find("enabled"); enabled != config->end() && enabled->is_boolean() &&
                                                    !enabled->get<bool>()) {
    *enabled = true;
  }
  if (const auto disabled = config->find("disabled"); disabled != config->end() && disabled->is_array() &&
                                                      !disabled->empty()) {
    Document kept = Document::array();
    for (auto& name : *disabled) {
      // Names other than the program's keep their order, and elements that are not strings are
      // kept: ["a","Tam Boa",1] becomes ["a",1]. The test comes before the move, so a name is read
      // while it is still intact.
      if (!(name.is_string() && name.get_ref<const std::string&>() == "Tam Boa")) kept.push_back(std::move(name));
    }
    *disabled = std::move(kept);
  }
}

Document writer_codex(std::string_view command) { return codex_entry(command, "PermissionRequest", 600); }

// Both command members get the same text, event included, so a change to the command has to reach
// the two together.
Document codex_entry(std::string_view command, std::string_view event, long long timeout) {
  const std::string text = command_with_event(command, event);
  Document entry = Document::object();
  entry["command"] = text;
  entry["commandWindows"] = text;
  entry["timeout"] = timeout;
  entry["type"] = "command";
  return entry;
}

// 60000 milliseconds is 60 seconds for BeforeTool, against 5 seconds for the events that go
// through gemini_entry.
Document writer_gemini(std::string_view command) { return gemini_entry_of(command, "BeforeTool", 60000); }

Document gemini_entry(std::string_view command, std::string_view event) {
  return gemini_entry_of(command, event, 5000);
}

Document grok_entry(std::string_view command, std::string_view event, long long timeout) {
  Document entry = Document::object();
  entry["command"] = command_with_event(command, event);
  // The test sees the command as passed in, before the event is added. Only a bare program gets
  // the env member; for other commands the entry has none.
  if (is_bare_program(command)) {
    Document env = Document::object();
    env["TAM_BOA_HOOK"] = "grok";
    entry["env"] = std::move(env);
  }
  entry["timeout"] = timeout;
  entry["type"] = "command";
  return entry;
}

}  // namespace tamboa::profile
