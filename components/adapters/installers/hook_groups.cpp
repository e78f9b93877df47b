#include "adapters/installers/hook_groups.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_match.hpp"
#include "platform/text.hpp"

namespace tamboa::profile {
namespace {

using installers::Answer;

constexpr std::string_view not_an_object = "settings file is not a JSON object";
constexpr std::string_view hooks_file_not_an_object = "hooks file is not an object";

// Where an entry keeps the command it stands for, and the members whose
// words are searched for its agent word.
constexpr std::array<const char*, 3> new_command_members = {"command", "exec", "bash"};
constexpr std::array<const char*, 6> existing_command_members = {"command", "commandWindows", "bash",
                                                                 "powershell", "windows", "exec"};
constexpr std::array<const char*, 5> word_members = {"command", "commandWindows", "exec", "bash", "powershell"};

constexpr std::array<std::string_view, 13> copilot_events = {
    "permissionRequest", "preToolUse",  "sessionStart",  "userPromptSubmitted", "postToolUse",
    "postToolUseFailure", "agentStop",  "subagentStart", "subagentStop",        "sessionEnd",
    "errorOccurred",     "preCompact", "notification",
};

struct CursorRow {
  std::string_view event;
  long long timeout;
  bool fail_closed;
};
constexpr std::array<CursorRow, 16> cursor_events = {{
    {"beforeShellExecution", 30, true}, {"beforeMCPExecution", 30, true}, {"preToolUse", 30, false},
    {"beforeSubmitPrompt", 5, false},   {"afterFileEdit", 5, false},      {"afterShellExecution", 5, false},
    {"stop", 5, false},                 {"sessionEnd", 5, false},         {"sessionStart", 5, false},
    {"postToolUse", 5, false},          {"postToolUseFailure", 5, false}, {"subagentStart", 5, false},
    {"subagentStop", 5, false},         {"afterAgentResponse", 5, false}, {"preCompact", 5, false},
    {"afterMCPExecution", 5, false},
}};

constexpr std::array<std::string_view, 10> windsurf_events = {
    "pre_run_command", "pre_write_code",  "pre_mcp_tool_use", "pre_user_prompt",   "pre_read_code",
    "post_read_code",  "post_write_code", "post_run_command", "post_mcp_tool_use", "post_cascade_response",
};

constexpr std::array<std::string_view, 4> antigravity_flat_events = {"SessionStart", "PreInvocation",
                                                                     "PostInvocation", "Stop"};

constexpr std::array<std::string_view, 7> factory_events = {"PreToolUse",   "PostToolUse", "UserPromptSubmit",
                                                            "Notification", "Stop",        "SessionStart",
                                                            "SessionEnd"};

enum class Timing { early, late };
struct ClaudeLikeRow {
  std::string_view event;
  Timing timing;
};
constexpr std::array<ClaudeLikeRow, 10> claude_like_events = {{
    {"PreToolUse", Timing::early},
    {"PermissionRequest", Timing::early},
    {"PostToolUse", Timing::late},
    {"PostToolUseFailure", Timing::late},
    {"UserPromptSubmit", Timing::late},
    {"Notification", Timing::late},
    {"Stop", Timing::late},
    {"StopFailure", Timing::late},
    {"SessionStart", Timing::late},
    {"SessionEnd", Timing::late},
}};

struct ClaudeLikeTimeouts {
  AgentKind kind;
  long long early;
  long long late;
};
constexpr std::array<ClaudeLikeTimeouts, 3> claude_like_kinds = {{
    {AgentKind::qwen, 60000, 5000},
    {AgentKind::qoder, 600, 600},
    {AgentKind::codebuddy, 60, 60},
}};

struct KiroRow {
  std::string_view event;
  long long timeout;
};
constexpr std::array<KiroRow, 6> kiro_events = {{
    {"UserPromptSubmit", 5}, {"PreToolUse", 30}, {"PostToolUse", 5},
    {"Stop", 5},             {"SessionStart", 5}, {"SessionEnd", 5},
}};

const std::string* string_member(const Document& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bool is_object_with_hook_list(const Document& item) {
  if (!item.is_object()) return false;
  const auto hooks = item.find("hooks");
  return hooks != item.end() && hooks->is_array();
}

// The agent word an entry names: the word after the first "-e" when it is
// an agent word, else the first agent word.
std::optional<std::string> agent_word_of(const Document& entry) {
  std::vector<std::string> words;
  for (const char* member : word_members) {
    if (const auto* text = string_member(entry, member)) {
      for (auto& word : split_words(*text)) words.push_back(std::move(word));
    }
  }
  if (const auto args = entry.find("args"); args != entry.end() && args->is_array()) {
    for (const auto& arg : *args) {
      if (arg.is_string()) words.push_back(arg.get<std::string>());
    }
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "-e") {
      if (i + 1 < words.size() && is_agent_word(words[i + 1])) return words[i + 1];
      break;
    }
  }
  for (const auto& word : words) {
    if (is_agent_word(word)) return word;
  }
  return std::nullopt;
}

std::string_view strip_word_ends(std::string_view word) {
  constexpr std::string_view edges = "\"',";
  const auto begin = word.find_first_not_of(edges);
  if (begin == std::string_view::npos) return {};
  const auto end = word.find_last_not_of(edges);
  return word.substr(begin, end - begin + 1);
}

// The first group whose hooks list holds a match gets the entry in place of
// that match; else `new_group` is appended.
void walk_groups(Document& list, const Document& entry, Document new_group) {
  for (auto& item : list) {
    if (!is_object_with_hook_list(item)) continue;
    for (auto& existing : item["hooks"]) {
      if (same_hook_entry(existing, entry)) {
        existing = entry;
        return;
      }
    }
  }
  list.push_back(std::move(new_group));
}

Document group_of(const Document& entry, bool with_matcher) {
  Document group = Document::object();
  group["hooks"] = Document::array({entry});
  if (with_matcher) group["matcher"] = "*";
  return group;
}

// A "version" member must be the integer 1; a missing one is added (after
// "hooks", so a new file shows its members in byte order).
Answer<Document*> hooks_of_version_one(Document& document, std::string_view refusal) {
  if (!document.is_object()) return Answer<Document*>(std::unexpect, std::string(not_an_object));
  const auto version = document.find("version");
  const bool missing = version == document.end();
  if (!missing && (!version->is_number_integer() || *version != 1)) return Answer<Document*>(std::unexpect, std::string(refusal));
  auto hooks = hooks_object(document);
  if (hooks && missing) {
    document["version"] = 1;
    hooks = hooks_object(document);  // the insert may have moved the members
  }
  return hooks;
}

void drop_old_bridge_entries(Document& hooks) {
  for (auto& [name, list] : hooks.items()) {
    if (!list.is_array() || list.empty()) continue;
    for (auto& item : list) {
      if (!item.is_object()) continue;
      const auto inner = item.find("hooks");
      if (inner == item.end() || !inner->is_array() || inner->empty()) continue;
      Document kept = Document::array();
      for (auto& entry : *inner) {
        if (!hook_match::is_old_request_entry(entry)) kept.push_back(std::move(entry));
      }
      *inner = std::move(kept);
    }
    Document kept = Document::array();
    for (auto& item : list) {
      const bool empty_group = item.is_object() && item.contains("hooks") && item["hooks"].is_array() &&
                               item["hooks"].empty();
      if (!empty_group) kept.push_back(std::move(item));
    }
    list = std::move(kept);
  }
}

}  // namespace

Answer<Document*> hooks_object(Document& document) {
  if (!document.is_object()) return Answer<Document*>(std::unexpect, std::string(not_an_object));
  auto& hooks = document["hooks"];
  if (hooks.is_null()) hooks = Document::object();
  if (!hooks.is_object()) {
    return Answer<Document*>(std::unexpect, "the hooks field is not an object, so it was left untouched");
  }
  return Answer<Document*>(&hooks);
}

Answer<Document*> event_list(Document& object, std::string_view key) {
  if (!object.is_object()) return Answer<Document*>(std::unexpect, std::string(not_an_object));
  auto& list = object[std::string(key)];
  if (list.is_null()) list = Document::array();
  if (!list.is_array()) {
    return Answer<Document*>(std::unexpect, "the " + std::string(key) + " field is not a list, so it was left untouched");
  }
  return Answer<Document*>(&list);
}

bool same_hook_entry(const Document& existing, const Document& entry) {
  const Document* command = nullptr;
  if (entry.is_object()) {
    for (const char* member : new_command_members) {
      if (const auto it = entry.find(member); it != entry.end()) {
        command = &*it;
        break;
      }
    }
  }
  if (command && command->is_string() && !command->get_ref<const std::string&>().empty() && existing.is_object()) {
    for (const char* member : existing_command_members) {
      const auto* text = string_member(existing, member);
      if (text && *text == command->get_ref<const std::string&>()) return true;
    }
  }
  const auto agent = agent_word_of(entry);
  if (!agent) return false;
  const std::string text = entry_command_text(existing);
  if (!hook_match::is_own_hook_command(text)) return false;
  const std::string wanted = tamboa::text::ascii_lower(*agent);
  for (const auto& word : split_words(text)) {
    if (tamboa::text::ascii_lower(strip_word_ends(word)) == wanted) return true;
  }
  return false;
}

Failure merge_hook_group(Document& document, std::string_view event, const Document& entry) {
  auto hooks = hooks_object(document);
  if (!hooks) return hooks.error();
  auto list = event_list(**hooks, event);
  if (!list) return list.error();
  walk_groups(**list, entry, group_of(entry, false));
  return std::nullopt;
}

Failure upsert_entry(Document& object, std::string_view event, const Document& entry) {
  auto list = event_list(object, event);
  if (!list) return list.error();
  for (auto& existing : **list) {
    if (same_hook_entry(existing, entry)) {
      existing = entry;
      return std::nullopt;
    }
  }
  (*list)->push_back(entry);
  return std::nullopt;
}

Document copilot_entry(std::string_view command_of_event) {
  Document entry = Document::object();
  if (auto split = install::split_quoted_program(command_of_event)) {
    entry["args"] = split->args;
    entry["exec"] = split->program;
  } else {
    auto words = split_words(command_of_event);
    if (words.empty()) {
      entry["args"] = Document::array();
      entry["exec"] = std::string(command_of_event);
    } else {
      entry["args"] = std::vector<std::string>(words.begin() + 1, words.end());
      entry["exec"] = words.front();
    }
  }
  entry["timeoutSec"] = 30;
  entry["type"] = "command";
  return entry;
}

Document cursor_entry(std::string_view command, std::string_view event, long long timeout, bool fail_closed) {
  Document entry = Document::object();
  entry["command"] = command_with_event(command, event);
  entry["failClosed"] = fail_closed;
  entry["timeout"] = timeout;
  return entry;
}

Document windsurf_entry(std::string_view command, std::string_view event) {
  const std::string text = command_with_event(command, event);
  Document entry = Document::object();
  entry["command"] = text;
  entry["powershell"] = text;
  entry["show_output"] = false;
  return entry;
}

Failure writer_copilot(Document& document, std::string_view command) {
  auto hooks = hooks_of_version_one(document, "Copilot hooks version is not 1, so the file was left untouched.");
  if (!hooks) return hooks.error();
  for (const auto event : copilot_events) {
    if (auto failed = upsert_entry(**hooks, event, copilot_entry(command_with_event(command, event)))) return failed;
  }
  return std::nullopt;
}

Failure writer_cursor(Document& document, std::string_view command) {
  auto hooks = hooks_of_version_one(document, "Cursor hooks version is not 1, so the file was left untouched.");
  if (!hooks) return hooks.error();
  for (const auto& row : cursor_events) {
    if (auto failed = upsert_entry(**hooks, row.event, cursor_entry(command, row.event, row.timeout, row.fail_closed))) {
      return failed;
    }
  }
  return std::nullopt;
}

Failure writer_claude(Document& document, std::string_view command) {
  auto hooks = hooks_object(document);
  if (!hooks) return hooks.error();
  drop_old_bridge_entries(**hooks);
  const Document entry = split_entry(command_with_event(command, "PermissionRequest"), 600);
  auto list = event_list(**hooks, "PermissionRequest");
  if (!list) return list.error();
  walk_groups(**list, entry, group_of(entry, true));
  // Checked on the finished document: a token anywhere refuses the change.
  const std::string whole =
      tamboa::text::ascii_lower(document.dump(-1, ' ', false, Document::error_handler_t::replace));
  if (whole.find("bearer ") != std::string::npos || whole.find("x-tam-boa") != std::string::npos) {
    return "refusing to write a Claude settings file that still contains a bearer token";
  }
  return std::nullopt;
}

Failure writer_windsurf(Document& document, std::string_view command) {
  auto hooks = hooks_object(document);
  if (!hooks) return hooks.error();
  for (const auto event : windsurf_events) {
    if (auto failed = upsert_entry(**hooks, event, windsurf_entry(command, event))) return failed;
  }
  return std::nullopt;
}

Failure writer_antigravity(Document& document, std::string_view command) {
  if (!document.is_object()) return std::string(not_an_object);
  auto& section = document["tam-boa"];
  if (section.is_null()) section = Document::object();
  if (!section.is_object()) return "tam-boa is not an object, so it was left untouched";
  for (const auto& [event, timeout] : {std::pair<std::string_view, long long>{"PreToolUse", 30}, {"PostToolUse", 5}}) {
    const Document entry = plain_entry(command, event, timeout);
    auto list = event_list(section, event);
    if (!list) return list.error();
    walk_groups(**list, entry, group_of(entry, true));
  }
  for (const auto event : antigravity_flat_events) {
    if (auto failed = upsert_entry(section, event, plain_entry(command, event, 5))) return failed;
  }
  return std::nullopt;
}

Failure writer_factory(Document& document, std::string_view command) {
  if (!document.is_object()) return std::string(hooks_file_not_an_object);
  for (const auto event : factory_events) {
    const Document entry = plain_entry(command, event, 60);
    auto list = event_list(document, event);
    if (!list) return list.error();
    walk_groups(**list, entry, group_of(entry, false));
  }
  return std::nullopt;
}

Failure writer_claude_like(Document& document, std::string_view command, long long early_timeout,
                           long long late_timeout) {
  for (const auto& row : claude_like_events) {
    const long long timeout = row.timing == Timing::early ? early_timeout : late_timeout;
    if (auto failed = merge_hook_group(document, row.event, plain_entry(command, row.event, timeout))) return failed;
  }
  return std::nullopt;
}

std::optional<std::pair<long long, long long>> claude_like_timeouts(AgentKind kind) {
  for (const auto& row : claude_like_kinds) {
    if (row.kind == kind) return std::pair{row.early, row.late};
  }
  return std::nullopt;
}

Failure writer_kiro(Document& document, std::string_view command) {
  if (!document.is_object()) return std::string(hooks_file_not_an_object);
  Document old = Document::array();
  if (const auto hooks = document.find("hooks"); hooks != document.end() && !hooks->is_null()) {
    if (!hooks->is_array()) return "Kiro hooks is not a list, so the file was left untouched";
    old = std::move(*hooks);
  }
  Document list = Document::array();
  for (auto& item : old) {
    const auto* name = string_member(item, "name");
    if (!(name && name->starts_with("tam-boa-"))) list.push_back(std::move(item));
  }
  for (const auto& row : kiro_events) {
    Document action = Document::object();
    action["command"] = command_with_event(command, row.event);
    action["type"] = "command";
    Document entry = Document::object();
    entry["action"] = std::move(action);
    entry["name"] = "tam-boa-" + std::string(row.event);
    entry["timeout"] = row.timeout;
    entry["trigger"] = std::string(row.event);
    list.push_back(std::move(entry));
  }
  document["hooks"] = std::move(list);
  document["version"] = "v1";
  return std::nullopt;
}

}  // namespace tamboa::profile
